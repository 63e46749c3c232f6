#pragma once

namespace quarl {

class Console;
struct RunState;

// Shows the current line in the result pane (screen rows 6 to 24), below its line-number line
// when line numbers are on, from where the pane's output stood (curx, cury). When the line
// leaves the cursor below the pane's row 16 and paging is on, it writes the pager prompt
// "- more - " in green and waits: L, C, W and K act and the wait goes on; any other key ends
// it (a stop key ends the run), and the pane is cleared and begins again with the same line.
// Called with the status area active; returns with it active again.
void showmatch(RunState& rs, Console& con);

}  // namespace quarl
