#pragma once

namespace quarl {

class Console;
struct RunState;

// Reads one key (waiting for one when none is waiting), stores it folded to upper case in key,
// and acts on it: K suspends or resumes the output file in output mode, otherwise it opens the
// capture file at its first press and turns capture writing on or off; P, C, L and W flip
// paging, case-sensitivity (the units are prepared again at once), line numbers and whole
// words; each toggle redraws its indicator and leaves the status area active. Q, X and Esc
// stop the scan and end the run with its summary. Every other code, the 0 that leads an
// extended key among them, does nothing.
void dokey(RunState& rs, Console& con);

}  // namespace quarl
