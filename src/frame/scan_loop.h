#pragma once

namespace quarl {

class Console;
struct RunState;

// Fills cline from line: a copy folded to upper case unless Case, with every underscore a
// blank when uline is on.
void make_compare_copy(RunState& rs);

// Reads the input to its end, one line (or 511-byte piece) at a time: counts it, makes its
// compare copy, takes at most one waiting key, and hands it to matchline. Returns when the
// input holds no further line; a stop key ends the run inside it.
void scan(RunState& rs, Console& con);

}  // namespace quarl
