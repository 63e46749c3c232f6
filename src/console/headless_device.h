#pragma once

#include <limits>
#include <string>

#include "console/console.h"
#include "platform/control_bytes.h"

namespace quarl {

class StandardOutput;

// The console when no terminal can be had (cron, CI, setsid): the grid stays in memory, no
// key is ever waiting, and a wait for a key ends at once with a key that means nothing. When
// the program ends after it used the console, the grid goes to standard output as text.
class HeadlessDevice : public ConsoleDevice {
 public:
  // The code a wait for a key returns: Enter, which no key handler acts on.
  static constexpr int no_meaning_key = control::carriage_return;

  // Takes the memory of the final screen's text now: it is written also when memory ran out.
  explicit HeadlessDevice(StandardOutput& out);

  bool key_waiting(const ScreenView&) override { return false; }
  int read_key(const ScreenView&) override { return no_meaning_key; }
  void finish(const ScreenView& screen, bool used) override;
  long polls_without_key() override { return std::numeric_limits<long>::max(); }

 private:
  StandardOutput& out_;
  std::string dump_;
};

}  // namespace quarl
