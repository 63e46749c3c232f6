#include "platform/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/stop_signal.h"

namespace quarl {

int open_file(const char* path, int flags, struct stat& info) {
  int fd;
  // Opening a FIFO waits for its other end, as long as it takes; a stop signal ends the wait.
  do {
    fd = ::open(path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR && stop_signal() == 0);
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quarl
