#include "display/key_handler.h"

#include "console/console.h"
#include "platform/fold.h"

namespace quarl {
namespace {

// The toggle key of a folded code in a run in output mode or not; null for none.
const ToggleKey* toggle_key_of(std::uint8_t key, bool output_mode) {
  for (const ToggleKey& toggle_key : toggle_keys) {
    if (key == static_cast<std::uint8_t>(toggle_key.key) && acts_in(toggle_key, output_mode))
      return &toggle_key;
  }
  return nullptr;
}

}  // namespace

TakenKey KeyHandler::read_key() {
  const std::uint8_t key = fold_byte(static_cast<std::uint8_t>(con_.read_key()));
  TakenKey taken;
  if (is_stop_key(key)) {
    taken.effect = KeyEffect::stop;
    return taken;
  }
  taken.toggle = toggle_key_of(key, output_mode_);
  if (taken.toggle == nullptr) return taken;
  taken.effect = taken.toggle->effect;
  // The capture file is requested once a run: /K, or the first K press.
  if (taken.effect == KeyEffect::open_capture && toggles_.capture_requested)
    taken.effect = KeyEffect::none;
  return taken;
}

void KeyHandler::flip_toggle(const TakenKey& taken) {
  if (taken.toggle == nullptr) return;
  if (taken.effect == KeyEffect::open_capture) toggles_.capture_requested = true;
  bool& flag = toggles_.*taken.toggle->flag;
  flag = !flag;
  draw_slot(con_, taken.toggle->slot, flag);
}

}  // namespace quarl
