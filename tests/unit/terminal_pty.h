#pragma once

// A pseudo-terminal for the terminal tests: the master side stands for the user (what is typed
// is written to it, what is shown is read from it), the slave side for the program's terminal.

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "support/waits.h"

namespace quarl::terminal_test {

class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) {
      ADD_FAILURE() << "no pseudo-terminal: " << std::strerror(errno);
      return;
    }
    slave_name_ = ::ptsname(master_);
    slave_ = ::open(slave_name_.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave_ < 0) ADD_FAILURE() << "cannot open " << slave_name_;
    set_size(80, 25);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;
  ~Pty() {
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
  }

  // The user's side goes away, as when a terminal window is closed: the slave side is hung up.
  void hang_up() {
    if (master_ >= 0) ::close(master_);
    master_ = -1;
  }

  int master() const { return master_; }
  int slave() const { return slave_; }
  const std::string& slave_name() const { return slave_name_; }

  void set_size(int columns, int rows) const {
    struct winsize size {};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    ::ioctl(master_, TIOCSWINSZ, &size);
  }

  // Output is passed on as written: no LF turned into CR LF.
  void raw_output() const {
    struct termios settings = slave_settings();
    settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    ::tcsetattr(slave_, TCSANOW, &settings);
  }

  // What the user types.
  void type(std::string_view bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // What the user types, once the program's side can read it (the terminal hands typed bytes
  // on a moment later, from a worker of the kernel's; a poll of the other side waits for that
  // hand-over); for a slave in non-canonical mode.
  void type_and_wait(std::string_view bytes) const {
    type(bytes);
    struct pollfd p = {slave_, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, static_cast<int>(test_waits::hang_timeout.count())), 1);
  }

  // Everything the program has shown so far: read until nothing more comes for a short while.
  // The first poll waits for the hand-over of every byte written before (see type_and_wait),
  // so that nothing written is missed however busy the machine; the short while only ends
  // the reading.
  std::string shown(int quiet_ms = 50) const { return read_side(master_, quiet_ms); }
  // What the program could read now on its side (bytes typed before are handed over first, as
  // for shown).
  std::string readable_on_slave(int quiet_ms = 50) const { return read_side(slave_, quiet_ms); }

  // The slave's settings, the whole structure zeroed first so that two compare byte for byte.
  struct termios slave_settings() const {
    struct termios settings;
    std::memset(&settings, 0, sizeof settings);
    ::tcgetattr(slave_, &settings);
    return settings;
  }

 private:
  static std::string read_side(int fd, int quiet_ms) {
    std::string got;
    char buffer[4096];
    for (;;) {
      struct pollfd p = {fd, POLLIN, 0};
      if (::poll(&p, 1, quiet_ms) <= 0 || (p.revents & POLLIN) == 0) break;
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n <= 0) break;
      got.append(buffer, static_cast<std::size_t>(n));
    }
    return got;
  }

  int master_ = -1;
  int slave_ = -1;
  std::string slave_name_;
};

inline bool same_settings(const struct termios& a, const struct termios& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace quarl::terminal_test
