#pragma once

namespace quarl {

struct RunState;

// Makes the blank form of each search unit (p1, p2: every underscore a blank, the case as
// typed), counts their underscores (usc1, usc2), makes the exclusion unit's underscore form in
// nsrch and its blank form in np itself, and sets uline when a search unit holds more than one
// underscore. Runs once, before the files are opened.
void prepforms(RunState& rs);

// Fills the working units su1 and su2 (the blank form where there is one, else the unit),
// saves every form before folding, then folds su1, su2, sp1, sp2, nsrch and np unless Case.
// Runs once, after the files are opened.
void prepunits(RunState& rs);

// After the case key flipped Case: the six working texts become what prepunits would have
// made under the new value (restored from the saved copies, or folded).
void recase(RunState& rs);

}  // namespace quarl
