#pragma once

#include "cmdline/toggles.h"
#include "display/key_handler.h"
#include "output/written_file.h"
#include "search/search.h"

namespace quarl {

class Console;
class DosTextReader;
class ResultPane;

// The keys of a scan with the display on, each acted on in the moment it is taken (during the
// scan, after a line's compare copy is made and before its decision, or at the pager's prompt):
// at the first K press outside output mode the capture file is opened, before its indicator is
// drawn; the key's toggle is flipped and shown; after C or W the search made for the toggles as
// they now stand is swapped in, so that the line being handled is decided with it, its compare
// copy staying as it was made.
class RunKeys {
 public:
  RunKeys(Console& con, Toggles& toggles, bool output_mode, RunSearches& searches,
          WrittenFile& file, DosTextReader& input)
      : handler_(con, toggles, output_mode),
        toggles_(toggles),
        searches_(searches),
        file_(file),
        input_(input),
        con_(con) {}
  RunKeys(const RunKeys&) = delete;
  RunKeys& operator=(const RunKeys&) = delete;

  // Reads one key (waiting for one when none is waiting) and does what it asks; returns it, for
  // what is left to the caller: a stop, or the end of a wait at the pager's prompt.
  TakenKey take_key();
  // Takes keys at the prompt the pane has just written (see ResultPane::Shown::prompt) until one
  // ends the wait (true: the pane's next page is due) or stops the run (false); after each that
  // keeps the prompt waiting, the pane's cursor goes back after the prompt.
  [[nodiscard]] bool wait_at_prompt(ResultPane& pane);

 private:
  KeyHandler handler_;
  const Toggles& toggles_;
  RunSearches& searches_;
  WrittenFile& file_;
  DosTextReader& input_;
  Console& con_;
};

}  // namespace quarl
