#pragma once

#include <optional>

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "frame/input_files.h"
#include "frame/scan_loop.h"
#include "output/written_file.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "platform/tick_clock.h"
#include "search/search.h"
#include "search/totals.h"

namespace quarl {

class Console;

// Everything one run holds, each piece owned by the part that changes it: the settings by the
// command line, the toggles by the keys, the searches (made once the files are open, one for
// each case and whole-word setting; the C and W keys swap in the one in force) by themselves, the
// totals by the scan and its sink (afresh for each file of a run over several, whose loop counts
// over all of them), the input files by their listing, the written file by the output.
struct Run {
  Settings settings;
  Toggles toggles;
  std::optional<RunSearches> searches;
  Totals totals;  // of the input, or of the file being read
  DosTextReader input;
  // A run over several files (a folder, a wildcard path): their listing, and what the run
  // counted over all of them.
  std::optional<InputFiles> files;
  bool listed_any = false;  // the listing gave a first path
  RunTotals run_totals;
  std::optional<StandardOutput> errors;  // in a quiet run, where its failures are named
  WrittenFile file;
  TickClock clock;  // the elapsed time counts from the start of the run
};

// The main sequence, once, on a fresh run: the command line, the capture file of /K, the
// checks, the input, output and append files, the units, the initial screen, the scan and its
// end; returns the exit code of the road it took, leaving the run as it stands then.
int run_main_sequence(Run& run, Console& con, StandardOutput& out, int argc, char** argv,
                      ScanPath path);

// Runs the program once over the argument vector (argv[0] is the program's name) on the given
// console and standard output, and returns the exit code. Whatever road the run takes, every
// file is flushed and closed, standard output is flushed, and the console then shows its final
// screen (the headless console writes it to standard output as the very last thing).
int run_quarl(int argc, char** argv, Console& con, StandardOutput& out,
              ScanPath path = ScanPath::fast);

}  // namespace quarl
