#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"
#include "display/status_area.h"

namespace quarl {

class Console;

// What a key asks of the run besides flipping its toggle and showing it.
enum class KeyEffect {
  none,          // nothing more (or no key of the run's: every code but the keys below)
  open_capture,  // the capture file is to be opened, before the toggle flips (a failed opening
                 // is reported at the cursor, where the indicator is not drawn yet)
  new_search,    // the search made for the case and whole-word setting of the toggles as they
                 // stand after the flip is to be swapped in
  stop,          // the run ends (Q, X, Esc)
};

// The runs a key acts in one way: K holds back the output file in output mode (/O or /A), and
// works the capture file in the other runs.
enum class KeyRuns { all, output, other };

// A key that flips a toggle and shows it in an indicator slot of the status area: the toggle,
// the slot, what more it asks of the run, and whether the pager's prompt goes on waiting after
// it (it ends the wait otherwise, as every key that flips nothing does).
struct ToggleKey {
  char key;  // upper case
  KeyRuns runs;
  bool Toggles::*flag;
  IndicatorSlot slot;
  KeyEffect effect;
  bool keeps_prompt_waiting;
};

// The toggle keys, in the order of their slots. K opens the capture file at its first press
// only: later presses flip capture writing alone.
inline constexpr ToggleKey toggle_keys[] = {
    {'K', KeyRuns::output, &Toggles::output_suspended, output_hold_slot, KeyEffect::none, true},
    {'K', KeyRuns::other, &Toggles::capturing, capture_slot, KeyEffect::open_capture, true},
    {'P', KeyRuns::all, &Toggles::paging, {19, "/P", white}, KeyEffect::none, false},
    {'C', KeyRuns::all, &Toggles::case_sensitive, {22, "/C", white}, KeyEffect::new_search, true},
    {'L', KeyRuns::all, &Toggles::line_numbers, {25, "/L", white}, KeyEffect::none, true},
    {'W', KeyRuns::all, &Toggles::whole_words, {28, "/W", white}, KeyEffect::new_search, true},
};

// True when the toggle key acts so in a run that is (or is not) in output mode.
constexpr bool acts_in(const ToggleKey& toggle_key, bool output_mode) {
  return toggle_key.runs == KeyRuns::all || (toggle_key.runs == KeyRuns::output) == output_mode;
}

// The codes of the keys that stop a run, with the display on and in a quiet run: Q and X in
// either case, and Esc.
inline constexpr std::string_view stop_key_codes = "QqXx\x1b";

// True for the code of a stop key.
constexpr bool is_stop_key(std::uint8_t code) {
  return code != 0 && stop_key_codes.find(static_cast<char>(code)) != std::string_view::npos;
}

// What a key read asks: the toggle it flips (null for none) and what more it asks of the run.
struct TakenKey {
  const ToggleKey* toggle = nullptr;
  KeyEffect effect = KeyEffect::none;

  bool stops() const { return effect == KeyEffect::stop; }
  bool keeps_prompt_waiting() const { return toggle != nullptr && toggle->keeps_prompt_waiting; }
};

// The keys that steer a scan with the display on: what each asks (read_key), and the toggle it
// flips with its indicator (flip_toggle); the run acts on the rest (see TakenKey::effect).
class KeyHandler {
 public:
  KeyHandler(Console& con, Toggles& toggles, bool output_mode)
      : con_(con), toggles_(toggles), output_mode_(output_mode) {}

  // Reads one key (waiting for one when none is waiting) and tells what it asks, changing
  // nothing: K holds back or lets through the output file in output mode, otherwise it turns
  // capture writing on or off, opening the capture file at its first press; P, C, L and W flip
  // paging, case-sensitivity, line numbers and whole words, C and W changing the search. Q, X
  // and Esc stop the run. Every other code, the 0 that leads an extended key among them, asks
  // nothing.
  TakenKey read_key();
  // Flips the toggle of a key read (nothing for a key without one) and draws its indicator,
  // which leaves the status area active; the first K press outside output mode marks the
  // capture file requested, so that later presses do not ask for it again.
  void flip_toggle(const TakenKey& taken);

 private:
  Console& con_;
  Toggles& toggles_;
  bool output_mode_;
};

}  // namespace quarl
