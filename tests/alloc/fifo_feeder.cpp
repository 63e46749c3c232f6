/*
 * Fills a FIFO from a forked child, whose open for writing blocks until a reader opens the other
 * end. The constructor makes the FIFO and forks; the child reports through its exit status, which
 * wrote_everything collects, or else the destructor kills and reaps it.
 */
#include "fifo_feeder.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace quarl::alloc_test {
namespace {

// In the child: only calls that are safe after fork.
[[noreturn]] void feed(const char* path, std::string_view bytes) {
  const int fd = ::open(path, O_WRONLY);
  if (fd < 0) ::_exit(2);
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t done = ::write(fd, at, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) ::_exit(1);
    at += done;
    left -= static_cast<std::size_t>(done);
  }
  ::close(fd);
  ::_exit(0);
}

}  // namespace

FifoFeeder::FifoFeeder(const std::string& path, std::string_view bytes) {
  if (::mkfifo(path.c_str(), 0600) != 0) return;
  child_ = ::fork();
  if (child_ == 0) feed(path.c_str(), bytes);
}

FifoFeeder::~FifoFeeder() {
  if (child_ <= 0) return;
  ::kill(child_, SIGKILL);
  ::waitpid(child_, nullptr, 0);
}

bool FifoFeeder::wrote_everything() {
  if (child_ <= 0) return false;
  int status = 0;
  const pid_t ended = ::waitpid(child_, &status, 0);
  // Forgets the reaped child, so that the destructor cannot signal a process id that may have been
  // reused.
  child_ = -1;
  return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace quarl::alloc_test
