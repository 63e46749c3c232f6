#pragma once

namespace quarl {

class Console;
class StandardOutput;

// Runs the program once over the argument vector (argv[0] is the program's name) on the given
// console and standard output, and returns the exit code. Whatever road the run takes, every
// file is flushed and closed, standard output is flushed, and the console then shows its final
// screen (the headless console writes it to standard output as the very last thing).
// The scan takes plain lines in bulk (fast) or every line through the per-line steps (plain),
// with the same results; tests hold the two against each other.
enum class ScanPath { fast, plain };
int run_quarl(int argc, char** argv, Console& con, StandardOutput& out,
              ScanPath path = ScanPath::fast);

}  // namespace quarl
