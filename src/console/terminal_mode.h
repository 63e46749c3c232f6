#pragma once

#include <termios.h>

namespace quarl {

// The terminal settings the console reads keys in, made from the settings in force.
struct termios key_reading_settings(const struct termios& from);

// True when two terminal settings are the same in every field a program may change: the
// modes, the line discipline, the control characters and the speeds.
bool same_terminal_settings(const struct termios& a, const struct termios& b);

// Puts a terminal into the key-reading settings and back, as it was: the settings are read
// anew at each entry and written back unchanged at restore. Both use TCSANOW, never TCSAFLUSH,
// so that keys typed before or during the change stay queued. The terminal is shared with the
// other programs of the job (a pager after the program in a pipe): restore writes the saved
// settings back only while the key-reading ones are still in force, never over settings that
// another program made meanwhile (and will put back itself).
class TerminalMode {
 public:
  explicit TerminalMode(int fd) : fd_(fd) {}
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  ~TerminalMode() { restore(); }

  // Saves the settings in force and applies the key-reading ones; true when they are in force
  // now (also when they already were).
  bool enter();
  // Writes the saved settings back, when enter put others in force and they are still the
  // terminal's; either way the entry is over.
  void restore();
  // The saved settings were written back by someone else (the stop signal's handler).
  void forget_entry() { entered_ = false; }

  bool entered() const { return entered_; }
  // The settings enter found, and those it put in force as the terminal reports them
  // (meaningful while entered()).
  const struct termios& saved() const { return saved_; }
  const struct termios& applied() const { return applied_; }

 private:
  int fd_;
  bool entered_ = false;
  struct termios saved_ {};
  struct termios applied_ {};
};

}  // namespace quarl
