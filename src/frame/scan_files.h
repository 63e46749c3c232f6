#pragma once

#include "frame/input_files.h"
#include "frame/run.h"
#include "frame/scan_loop.h"

namespace quarl {

class Console;
class ScanSetup;
class StandardOutput;

// How a run over several files ended.
struct FilesEnd {
  ScanEnd end = ScanEnd::input_ended;
  // The listing could not have the memory it needed between two files: the run ended there.
  bool out_of_memory = false;
};

// Scans the files of a run over several files (run.files) in turn, from next on (the first,
// opened before the screen was drawn), with the scan's parts made once for all of them. Each
// file's totals, line counter and First field start afresh, its first line in the pane comes
// under its name, and the toggles, the capture file and the pane's cursor go on from file to
// file. A file's footer (I= its name) follows its records at once when a line of it was accepted
// or a key stopped the run in it; a file without either writes nothing, unless it is the last
// read and no file wrote a footer: then it writes what a run over it alone would (with no file
// read at all, a footer for the value with nothing read). A file or folder that fails is named in
// the pane, or on errors (standard error) in a quiet run, and counted, and the run goes on. A stop
// key, at the pager's prompt too, or a stop signal ends the run; later files are not read. A path
// that gives no line (a failure, a file passed over, an empty file) is polled for a key once, as
// a line is; a key that stops the run before any file was read makes the value's footer B=1.
FilesEnd scan_files(Run& run, InputFiles::Next next, ScanSetup& setup, Console& con,
                    StandardOutput* errors, ScanPath path);

}  // namespace quarl
