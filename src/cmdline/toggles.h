#pragma once

#include "cmdline/settings.h"

namespace quarl {

// The settings that keys flip during the scan. They start as the command line set them; each
// record, drawing and decision follows their values at the moment it is made.
struct Toggles {
  bool case_sensitive = false;     // C: units and lines are compared as they are
  bool paging = false;             // P: the result pane waits at "- more -" when full
  bool line_numbers = false;       // L: each match is labelled with its line number
  bool whole_words = false;        // W: a unit counts only where it stands as a word
  bool capture_requested = false;  // /K, or the first K press outside output mode
  bool capturing = false;          // K: matched lines are copied to the capture file
  bool output_suspended = false;   // K in output mode: match records are held back
};

// The toggles at the start of the scan; a quiet run never pages.
inline Toggles starting_toggles(const Settings& settings) {
  Toggles toggles;
  toggles.case_sensitive = settings.case_sensitive;
  toggles.paging = settings.paging && !settings.quiet;
  toggles.line_numbers = settings.line_numbers;
  toggles.whole_words = settings.whole_words;
  toggles.capture_requested = settings.capture;
  toggles.capturing = settings.capture;
  return toggles;
}

}  // namespace quarl
