#pragma once

namespace quarl {

class Console;
struct RunState;

// The match mode of a run, 0 to 6, fixed by negsrch, srch2, alt1 and alt2:
//   0  exclusion only: neither form of the exclusion unit occurs
//   1  one unit with an underscore: its blank form, then its underscore form
//   2  one unit without an underscore
//   3  two units, neither with an underscore
//   4  two units, both with an underscore: each by its underscore form, then its blank form
//   5  two units, only the first with an underscore: blank form first, as in mode 1
//   6  two units, only the second with an underscore: underscore form first, as in mode 4
int match_mode(const RunState& rs);

// Decides whether cline holds the units in the run's mode. The first form of a unit that
// occurs gives the position of its first occurrence in hit1 (hit2 for unit 2); unit 2 is
// looked for only once unit 1 was found, and the two may stand in either order, overlap or
// coincide. A matching line goes to acceptline with the mode number, once.
void matchline(RunState& rs, Console& con);

}  // namespace quarl
