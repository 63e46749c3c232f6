#pragma once

namespace quarl {

class Console;
class StandardOutput;
struct RunState;

// Walks the arguments after the program's name once and turns every switch into settings of
// rs; then opens the capture file when /K survived the walk, and sets exclusion-only mode when
// /N came without /S. A bad command line ends the program (RunEnd) with its message on out:
// code 1 for too few arguments, '?', an illegal switch or a unit over 79 characters; 2 for an
// argument without '/' or '-'; 3 for no /I; 4 for neither /S nor /N. The values stay pointers
// into argv.
void parse_args(RunState& rs, Console& con, StandardOutput& out, int argc, char** argv);

}  // namespace quarl
