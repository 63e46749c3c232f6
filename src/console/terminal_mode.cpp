#include "console/terminal_mode.h"

#include <cerrno>
#include <cstring>

namespace quarl {
namespace {

int set_settings(int fd, const struct termios& settings) {
  int result;
  do {
    result = ::tcsetattr(fd, TCSANOW, &settings);
  } while (result != 0 && errno == EINTR);
  return result;
}

}  // namespace

struct termios key_reading_settings(const struct termios& from) {
  struct termios to = from;
  // Keys one at a time as they are typed, not a line at a time after Enter.
  to.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  // The program shows what it wants shown: typed keys are not echoed.
  to.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  // Ctrl-V and Ctrl-O would be taken by the terminal driver instead of reaching the program.
  to.c_lflag &= ~static_cast<tcflag_t>(IEXTEN);
  // Ctrl-S and Ctrl-Q are keys, not a pause and resume of the output.
  to.c_iflag &= ~static_cast<tcflag_t>(IXON);
  // Enter gives CR (13) as on the PC, not a CR turned into LF.
  to.c_iflag &= ~static_cast<tcflag_t>(ICRNL);
  // ISIG stays on: Ctrl-C must arrive as SIGINT, which stops a run as Esc does and still
  // writes its footer, and Ctrl-Z as SIGTSTP, so that job control works (its handler puts
  // these settings back before the process stops).
  // A read returns at once with whatever is there: the console waits in poll, never in read.
  to.c_cc[VMIN] = 0;
  to.c_cc[VTIME] = 0;
  return to;
}

bool TerminalMode::enter() {
  if (entered_) return true;
  struct termios now;
  std::memset(&now, 0, sizeof now);  // so that whole structures compare equal, padding too
  if (::tcgetattr(fd_, &now) != 0) return false;
  if (set_settings(fd_, key_reading_settings(now)) != 0) return false;
  saved_ = now;
  entered_ = true;
  return true;
}

void TerminalMode::restore() {
  if (!entered_) return;
  set_settings(fd_, saved_);
  entered_ = false;
}

}  // namespace quarl
