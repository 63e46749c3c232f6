#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"

namespace quarl {

class Console;

// What a key asks of the rest of the run beyond the toggles and their indicators. The key
// handler calls these at the moment the key takes effect, so their effects come in the order
// of the keys.
class KeyEffects {
 public:
  virtual ~KeyEffects() = default;
  // The C key flipped case-sensitivity: the search is to be made afresh for the new setting.
  virtual void case_changed() = 0;
  // The first K press outside output mode requested the capture file: it is to be opened now
  // (which may report a failure on the console and wait for a key there).
  virtual void capture_requested() = 0;
};

// The codes of the keys that stop a run, with the display on and in a quiet run: Q and X in
// either case, and Esc.
inline constexpr std::string_view stop_key_codes = "QqXx\x1b";

// A key read and acted on: the key folded to upper case, and whether it stops the run.
struct TakenKey {
  std::uint8_t key = 0;
  bool stops = false;
};

// The keys that steer a scan with the display on.
class KeyHandler {
 public:
  KeyHandler(Console& con, Toggles& toggles, bool output_mode, KeyEffects& effects)
      : con_(con), toggles_(toggles), output_mode_(output_mode), effects_(effects) {}

  // Reads one key (waiting for one when none is waiting) and acts on it: K suspends or resumes
  // the output file in output mode, otherwise it requests the capture file at its first press
  // and turns capture writing on or off; P, C, L and W flip paging, case-sensitivity, line
  // numbers and whole words. Each toggle redraws its indicator and leaves the status area
  // active. Q, X and Esc stop the run. Every other code, the 0 that leads an extended key among
  // them, does nothing.
  TakenKey handle_key();

 private:
  void toggle_output_hold();
  void toggle_capture();

  Console& con_;
  Toggles& toggles_;
  bool output_mode_;
  KeyEffects& effects_;
};

}  // namespace quarl
