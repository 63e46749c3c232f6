#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "output/written_file.h"
#include "search/search_unit.h"
#include "search/totals.h"

namespace quarl {

class Console;
class DosTextReader;
class TickClock;

// How a run that reached the scan stands at its end.
struct RunResult {
  const Settings& settings;
  const Toggles& toggles;    // as the keys left them
  const SearchUnits& units;  // as the case key left them
  const Totals& totals;
  bool stopped_by_key = false;  // a stop key with the display on (B=1 in the footer)
};

// Ends a run that reached the scan, once: the summary on the screen unless quiet, the footer
// in the written file when one is open (the totals, then the version line with the elapsed
// time when the clock can be read, then a LF), every file closed, the exit area cleared.
// Returns the exit code: 0, or 8 with a message when a write to the file failed.
int finish_run(const RunResult& result, WrittenFile& file, DosTextReader& input,
               const TickClock& clock, Console& con);

// Flushes and closes the input file and the written file; safe to call again.
void close_files(WrittenFile& file, DosTextReader& input);

}  // namespace quarl
