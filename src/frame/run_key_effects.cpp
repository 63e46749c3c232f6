/*
 * Applies two key presses to the run, reading the case toggle as it stands.
 */
#include "frame/run_key_effects.h"

#include "output/capture_file.h"

namespace quarl {

void RunKeyEffects::case_changed() {
  search_.change_case(toggles_.case_sensitive);
}

void RunKeyEffects::capture_requested() {
  open_capture_file(file_, input_, con_);
}

}  // namespace quarl
