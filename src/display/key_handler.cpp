#include "display/key_handler.h"

#include "console/console.h"
#include "display/status_area.h"
#include "platform/control_bytes.h"
#include "platform/fold.h"

namespace quarl {
namespace {

void toggle(Console& con, bool& flag, const IndicatorSlot& slot) {
  flag = !flag;
  draw_slot(con, slot, flag);
}

std::uint8_t read_folded_key(Console& con) {
  return fold_byte(static_cast<std::uint8_t>(con.read_key()));
}

}  // namespace

// In output mode K holds back (or lets through again) the match records of the output file.
void KeyHandler::toggle_output_hold() {
  toggle(con_, toggles_.output_suspended, output_hold_slot);
}

// The first K press requests the capture file and opens it; a failed opening is reported and
// not tried again, while the key and its indicator go on working.
void KeyHandler::toggle_capture() {
  if (!toggles_.capture_requested) {
    toggles_.capture_requested = true;
    effects_.capture_requested();
  }
  toggle(con_, toggles_.capturing, capture_slot);
}

TakenKey KeyHandler::handle_key() {
  TakenKey taken{read_folded_key(con_), false};
  switch (taken.key) {
    case 'K':
      if (output_mode_) {
        toggle_output_hold();
      } else {
        toggle_capture();
      }
      return taken;
    case 'Q':
    case 'X':
    case control::escape:
      taken.stops = true;
      return taken;
    default:
      break;
  }
  for (const ToggleKey& toggle_key : toggle_keys) {
    if (taken.key != static_cast<std::uint8_t>(toggle_key.key)) continue;
    toggle(con_, toggles_.*toggle_key.flag, toggle_key.slot);
    if (toggle_key.flag == &Toggles::case_sensitive) effects_.case_changed();
  }
  return taken;
}

}  // namespace quarl
