#pragma once

namespace quarl {

struct RunState;

// True when the compare line holds the exclusion unit in its underscore form (nsrch) or its
// blank form (np), anywhere, also inside a word. An empty exclusion unit is in every line.
bool holds_exclusion_unit(const RunState& rs);

}  // namespace quarl
