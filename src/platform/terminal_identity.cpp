#include "platform/terminal_identity.h"

#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarl {

std::uint64_t terminal_number(int fd) {
  if (fd < 0 || ::isatty(fd) != 1) return 0;
  // Opened as /dev/tty, a terminal has that name's device number, the same for every terminal:
  // the terminal itself is asked which one it is.
  unsigned int number = 0;
  if (::ioctl(fd, TIOCGDEV, &number) == 0 && number != 0) return number;
  // A kernel that cannot tell: the number of the file opened, marked so that it never equals
  // one the terminal told.
  struct stat info {};
  if (::fstat(fd, &info) != 0) return 0;
  return (std::uint64_t{1} << 63) | static_cast<std::uint64_t>(info.st_rdev);
}

}  // namespace quarl
