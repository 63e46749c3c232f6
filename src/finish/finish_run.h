#pragma once

namespace quarl {

class Console;
struct RunState;

// Ends a run that reached the scan: writes the footer to the output, append or capture file
// when one of them is open (the totals, then the version line with the elapsed time when the
// clock can be read, then a LF), closes every file and ends the program with code 0, or with
// code 8 and a message when a write to that file failed.
[[noreturn]] void finish_run(RunState& rs, Console& con);

// Flushes and closes the input file and the file being written; safe to call again.
void close_files(RunState& rs);

}  // namespace quarl
