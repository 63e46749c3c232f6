#include "input_fifo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "tmux_session.h"

namespace quarl::e2e {

InputFifo::InputFifo(const std::filesystem::path& path) : path_(path) {
  if (::mkfifo(path.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << path;
  ::signal(SIGPIPE, SIG_IGN);  // a write after the reader has gone fails instead of killing
}

bool InputFifo::open_when_read() {
  return wait_until(
             [&] {
               fd_ = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
               return fd_ >= 0;
             },
             TmuxSession::default_timeout) &&
         ::fcntl(fd_, F_SETFL, 0) == 0;  // writes wait for room from now on
}

void InputFifo::write(std::string_view bytes) {
  ASSERT_EQ(::write(fd_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool InputFifo::try_write(std::string_view bytes) {
  return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
}

bool InputFifo::feed_lines_until(const std::function<bool()>& done) {
  return wait_until(
      [&] {
        const ssize_t ignored = ::write(fd_, "one more hit\r\n", 14);
        (void)ignored;
        return done();
      },
      TmuxSession::default_timeout);
}

bool InputFifo::wait_until_drained_by(pid_t reader) {
  return wait_until(
      [&] {
        int unread = -1;
        return ::ioctl(fd_, FIONREAD, &unread) == 0 && unread == 0 && waits_in_read(reader);
      },
      TmuxSession::default_timeout);
}

bool process_ended(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return true;
  const std::size_t name_end = line.rfind(')');
  return name_end != std::string::npos && line.compare(name_end + 1, 3, " Z ") == 0;
}

bool InputFifo::waits_in_read(pid_t reader) const {
  const WaitingCall call = waiting_call(reader);
  // The run's wait for input is the one ppoll of two entries (the second the terminal, or none);
  // its waits for keys watch the terminal alone. Its first argument is the list of descriptors,
  // which cannot be read from here; the third is the time to wait, none (0) when no drawing is
  // due before something comes.
  if (call.number == SYS_ppoll) return call.arguments[1] == 2 && call.arguments[2] == 0;
  if (call.number != SYS_read) return false;
  // The descriptor's file is the FIFO (std::filesystem::equivalent does not compare FIFOs).
  const std::string fd_path =
      "/proc/" + std::to_string(reader) + "/fd/" + std::to_string(call.arguments[0]);
  struct stat read_file {};
  struct stat fifo {};
  return ::stat(fd_path.c_str(), &read_file) == 0 && ::stat(path_.c_str(), &fifo) == 0 &&
         read_file.st_dev == fifo.st_dev && read_file.st_ino == fifo.st_ino;
}

void InputFifo::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

}  // namespace quarl::e2e
