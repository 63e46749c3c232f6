#pragma once

#include <signal.h>
#include <termios.h>

#include <string_view>

namespace quarl {

// Job control for the program's own terminal: Ctrl-Z (SIGTSTP) puts the terminal's settings
// back and moves the cursor below the display before the process stops; SIGCONT and a window
// resize (SIGWINCH) are noted for the console to take the terminal back and draw it anew; and
// Ctrl-\ (SIGQUIT) puts the settings back before the process ends as that signal ends it.
// The handlers do only async-signal-safe work: tcgetattr, tcsetattr, write, sigaction, raise,
// and flags. The console's side (the settings published as it takes and leaves them, the news
// taken) is TerminalJobControl (terminal_job_control.h).

// Installs the handlers (without SA_RESTART, so that a wait for a key is interrupted).
void install_terminal_signal_handlers();

// What the handlers put back: the settings to write on fd (saved), while the settings the
// console put in force (applied) are still the terminal's, not changed since by another
// program; nothing (both nullptr) while the terminal is in its own settings.
void publish_terminal_settings(int fd, const struct termios* saved, const struct termios* applied);
// The bytes written on that fd after the settings, before the process stops (at most 63).
void publish_terminal_leave_bytes(std::string_view bytes);

// Each true once after the event.
bool take_continued_signal();  // SIGCONT: the process went on after a stop
bool take_resized_signal();    // SIGWINCH: the window has a new size
// True once after a stop handler ended the entry of the published settings: it wrote them back,
// or left those another program had made.
bool take_settings_restored_by_stop();

// Blocks the signals above (and the stop signals) while the published state changes, so that
// no handler sees it half-written; the previous mask comes back with the object.
class TerminalSignalsBlocked {
 public:
  TerminalSignalsBlocked();
  ~TerminalSignalsBlocked();
  TerminalSignalsBlocked(const TerminalSignalsBlocked&) = delete;
  TerminalSignalsBlocked& operator=(const TerminalSignalsBlocked&) = delete;
  // The mask in force before: for a wait that lets the signals in (ppoll).
  const sigset_t& previous() const { return previous_; }

 private:
  sigset_t previous_;
};

// Blocks SIGTTOU while it lives: a process that blocks it may write on its terminal from the
// background, also on a terminal set to `stty tostop`, which would stop it there. The previous
// mask comes back with the object.
class BackgroundOutputAllowed {
 public:
  BackgroundOutputAllowed();
  ~BackgroundOutputAllowed();
  BackgroundOutputAllowed(const BackgroundOutputAllowed&) = delete;
  BackgroundOutputAllowed& operator=(const BackgroundOutputAllowed&) = delete;

 private:
  sigset_t previous_;
};

}  // namespace quarl
