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
  const Totals& totals;      // of the input, or in a run over several files of the file read last
  bool stopped_by_key = false;  // a stop key with the display on (B=1 in the footer)
  // A run over several files: its figures over all of them. Its footers are written already, and
  // each file that failed was named when it did.
  const RunTotals* run_totals = nullptr;
};

// Ends a run that reached the scan, once: the summary on the screen unless quiet (in a run over
// several files the matches of all of them, and its files), the footer in the written file when
// one is open (the totals, then the version line with the elapsed time when the clock can be
// read, then a LF; but for a run over several files, which wrote its own), every file closed,
// the exit area cleared. Returns the exit code: 0; 9 with a message when a read of the input
// failed; in a run over several files 9 when a file's reading failed, else 5 when a file or
// folder could not be opened; 8 with a message when a write to the file failed, whatever else.
int finish_run(const RunResult& result, WrittenFile& file, DosTextReader& input,
               const TickClock& clock, Console& con);

// Flushes and closes the input file and the written file; safe to call again.
void close_files(WrittenFile& file, DosTextReader& input);

}  // namespace quarl
