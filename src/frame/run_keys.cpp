#include "frame/run_keys.h"

#include "display/result_pane.h"
#include "output/capture_file.h"

namespace quarl {

TakenKey RunKeys::take_key() {
  const TakenKey taken = handler_.read_key();
  // A failed opening is reported where the key was taken, and clears the rest of that row: the
  // indicator comes after it.
  if (taken.effect == KeyEffect::open_capture) open_capture_file(file_, input_, con_);
  handler_.flip_toggle(taken);
  if (taken.effect == KeyEffect::new_search) searches_.swap_in_for(toggles_);
  return taken;
}

bool RunKeys::wait_at_prompt(ResultPane& pane) {
  for (;;) {
    const TakenKey taken = take_key();
    if (taken.stops()) return false;
    if (!taken.keeps_prompt_waiting()) return true;
    pane.return_to_prompt();
  }
}

}  // namespace quarl
