#pragma once

namespace quarl {

class Console;
class StandardOutput;

// Runs the program once over the argument vector (argv[0] is the program's name) on the given
// console and standard output, and returns the exit code. Whatever road the run takes, every
// file is flushed and closed, standard output is flushed, and the console then shows its final
// screen (the headless console writes it to standard output as the very last thing).
int run_quarl(int argc, char** argv, Console& con, StandardOutput& out);

}  // namespace quarl
