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

bool get_settings(int fd, struct termios& settings) {
  std::memset(&settings, 0, sizeof settings);  // so that whole structures compare equal
  return ::tcgetattr(fd, &settings) == 0;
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
  // A read waits for one byte, as every reader of a terminal without lines expects: these
  // settings are the terminal's, not the program's, and a read that returned at once with
  // nothing would tell another reader (a pager after the program in a pipe) that its input has
  // ended. The console itself never waits in read: it reads only what poll has found, through a
  // descriptor that it makes non-blocking.
  to.c_cc[VMIN] = 1;
  to.c_cc[VTIME] = 0;
  return to;
}

bool same_terminal_settings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && a.c_line == b.c_line &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 && cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

bool TerminalMode::enter() {
  if (entered_) return true;
  struct termios now;
  if (!get_settings(fd_, now)) return false;
  if (set_settings(fd_, key_reading_settings(now)) != 0) return false;
  // The driver may keep some fields as they were: what counts is what it reports now.
  if (!get_settings(fd_, applied_)) applied_ = key_reading_settings(now);
  saved_ = now;
  entered_ = true;
  return true;
}

void TerminalMode::restore() {
  if (!entered_) return;
  entered_ = false;
  struct termios now;
  if (get_settings(fd_, now) && !same_terminal_settings(now, applied_)) return;
  set_settings(fd_, saved_);
}

}  // namespace quarl
