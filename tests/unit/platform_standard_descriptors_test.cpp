// The standard descriptors that are closed when the program starts get a file of their own: no
// file opened later takes their numbers. Standard input so given reads as empty; writes to
// standard output or standard error so given fail as on the closed descriptor. An open one is
// left as it is.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <gtest/gtest.h>

#include "platform/standard_descriptors.h"

namespace quarl {
namespace {

// What the child found, as its exit status: 0 when all was as it should be.
int check_in_child(bool keep_output) {
  ::close(STDIN_FILENO);
  ::close(STDERR_FILENO);
  if (!keep_output) ::close(STDOUT_FILENO);
  open_closed_standard_descriptors();
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0) return 10 + fd;
  }
  char byte;
  if (::read(STDIN_FILENO, &byte, 1) != 0) return 20;
  if (::write(STDERR_FILENO, "x", 1) != -1 || errno != EBADF) return 21;
  if (keep_output) {
    if (::write(STDOUT_FILENO, "kept", 4) != 4) return 22;
  } else if (::write(STDOUT_FILENO, "x", 1) != -1 || errno != EBADF) {
    return 23;
  }
  const int next = ::open("/dev/null", O_RDONLY);
  if (next <= STDERR_FILENO) return 24;
  return 0;
}

TEST(StandardDescriptors, ClosedOnesAreGivenAFileOfTheirOwn) {
  for (const bool keep_output : {false, true}) {
    SCOPED_TRACE(keep_output ? "standard output open" : "all three closed");
    int output[2];
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::dup2(output[1], STDOUT_FILENO);
      ::close(output[0]);
      ::close(output[1]);
      ::_exit(check_in_child(keep_output));
    }
    ::close(output[1]);
    std::string written;
    char buffer[16];
    for (ssize_t got; (got = ::read(output[0], buffer, sizeof buffer)) > 0;)
      written.append(buffer, static_cast<std::size_t>(got));
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(written, keep_output ? "kept" : "");
  }
}

}  // namespace
}  // namespace quarl
