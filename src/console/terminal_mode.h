#pragma once

#include <termios.h>

namespace quarl {

// The terminal settings the console reads keys in, made from the settings in force.
struct termios key_reading_settings(const struct termios& from);

// Puts a terminal into the key-reading settings and back, exactly as it was: the settings are
// read anew at each entry and written back unchanged at restore. Both use TCSANOW, never
// TCSAFLUSH, so that keys typed before or during the change stay queued.
class TerminalMode {
 public:
  explicit TerminalMode(int fd) : fd_(fd) {}
  TerminalMode(const TerminalMode&) = delete;
  TerminalMode& operator=(const TerminalMode&) = delete;
  ~TerminalMode() { restore(); }

  // Saves the settings in force and applies the key-reading ones; true when they are in force
  // now (also when they already were).
  bool enter();
  // Writes the saved settings back, when enter put others in force.
  void restore();
  // The saved settings were written back by someone else (the stop signal's handler).
  void forget_entry() { entered_ = false; }

  bool entered() const { return entered_; }
  // The settings enter found (meaningful while entered()).
  const struct termios& saved() const { return saved_; }

 private:
  int fd_;
  bool entered_ = false;
  struct termios saved_ {};
};

}  // namespace quarl
