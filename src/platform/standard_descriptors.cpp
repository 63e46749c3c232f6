#include "platform/standard_descriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace quarl {

void open_closed_standard_descriptors() {
  for (int standard = STDIN_FILENO; standard <= STDERR_FILENO; ++standard) {
    if (::fcntl(standard, F_GETFD) >= 0 || errno != EBADF) continue;
    // The lowest free number is the one closed, as the lower ones are open by now.
    const int opened = ::open("/dev/null", O_RDONLY | O_NOCTTY);
    if (opened < 0) return;  // no /dev/null (a bare chroot): nothing better can be done
    if (opened != standard) {
      ::dup2(opened, standard);
      ::close(opened);
    }
  }
}

}  // namespace quarl
