#pragma once

namespace quarl {

class Console;
struct RunState;

// True when the occurrence of length bytes at index at of the compare line stands as a whole
// word: the bytes just before and just after it are not letters or digits (the start and the
// end of the line count as boundaries), whatever the unit's own first and last bytes are.
bool stands_as_word(const RunState& rs, int at, int length);

// Takes a line that matchline found in mode func (0 to 6): rejects it, leaving no trace, when
// /W is on and a recorded occurrence is not a whole word, or when it holds the exclusion unit;
// otherwise records the first match, writes the line-number record and the match record to
// outfp as output mode or capture writing ask, and counts the match in matches and last.
void acceptline(RunState& rs, Console& con, int func);

}  // namespace quarl
