#pragma once

#include <sys/types.h>

#include <string_view>

#include "console/terminal_mode.h"

namespace quarl {

// What job control's signals brought since the last look (see terminal_signals.h).
struct TerminalNews {
  // The process went on after a stop (SIGCONT): the terminal is to be taken back.
  bool continued = false;
  // The window has a new size (SIGWINCH).
  bool resized = false;
};

// The terminal as the device shares it with the shell's other jobs and the other programs of its
// own job (a pager after it in a pipe): its descriptor non-blocking while this object lives, its
// key-reading settings taken when keys are first read and put back on every way out, whether the
// process is in the terminal's foreground, and what the stop, continue and resize signals brought.
// On the program's own terminal (own_terminal) the stop and quit handlers, installed by the
// caller (install_terminal_signal_handlers), are told what a stop must put back; on any other
// (a test's) they are left alone and no news comes.
class TerminalJobControl {
 public:
  // fd stays the caller's to close; its file status flags come back with the object.
  TerminalJobControl(int fd, bool own_terminal);
  ~TerminalJobControl();
  TerminalJobControl(const TerminalJobControl&) = delete;
  TerminalJobControl& operator=(const TerminalJobControl&) = delete;

  // A terminal that is not the controlling one has no foreground: it is always ours.
  bool in_foreground();
  // Puts the terminal in the key-reading settings (see TerminalMode), with no handler seeing the
  // change half made; true when they are in force (also when they already were).
  bool enter_key_mode();
  // Puts back the settings enter_key_mode found, over its own only.
  void leave_key_mode();
  // The bytes a stop writes after the settings, to put the cursor below the display (at most
  // 63); empty for none.
  void publish_leave_bytes(std::string_view bytes);
  // The news since the last call. After a stop whose handler put the settings back the entry is
  // over: the settings are taken anew when keys are next read.
  TerminalNews take_news();

  long system_calls() const { return system_calls_; }

 private:
  int fd_;
  bool own_terminal_;
  TerminalMode mode_;
  pid_t own_group_;
  int descriptor_flags_;  // the file status flags fd had, put back at the end
  long system_calls_ = 0;
};

}  // namespace quarl
