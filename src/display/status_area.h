#pragma once

#include <cstdint>
#include <string_view>

#include "display/screen_layout.h"
#include "search/totals.h"

namespace quarl {

class Console;

// An indicator slot on status-area row 1: where it stands and what it shows when on (the toggle
// keys' slots are in key_handler.h, these two of K's among them).
struct IndicatorSlot {
  int column;
  const char* text;
  int colour;
};

inline constexpr IndicatorSlot capture_slot{16, "/K", white};  // capture writing on
inline constexpr IndicatorSlot output_hold_slot{16, "-k",
                                                light_cyan};  // output file suspended, same place

// Draws a slot in the status area (which it makes the active window): its text in its colour
// when on, then light grey again; two blanks in the colour in effect when off.
void draw_slot(Console& con, const IndicatorSlot& slot, bool on);

// The line counter at column 6 of status-area row 1 (the active window). The count only
// grows, so each number covers the digits of the one before.
void show_line_counter(Console& con, std::int64_t lines_read);

// The First field at column 32 of status-area row 1 (the active window), in the colour in
// effect: drawn once, at the first accepted match.
void show_first_field(Console& con, std::int64_t first_match);

// A file of a run over several files begins, in the status area (made the active window): the line
// counter and its First and Last fields are blanked on row 1, and row 2 shows "file:" in red, then
// the file's number among those listed, " of " the count of them once it is known, two blanks and
// as much of the end of its name as fits before the last column (so that nothing scrolls), every
// byte of it as its glyph.
void show_file_line(Console& con, std::int64_t number, std::int64_t listed, std::string_view name);

// Blanks status-area row 2 (the active window), where a run over several files shows the file
// being read, before the summary.
void clear_file_line(Console& con);

// The files of a run over several files, at the end, from column 61 of status-area row 2 (the
// active window): "Files=" the files read, then " Skip=" the files passed over and " Fail=" the
// files and folders that failed, each only when there were any; never past column 79. A text
// too long for that begins further left, as far as one blank after the elapsed time shown
// (elapsed_length characters from column 35; 0 when none is shown); a count is never cut: when
// even that is too short, " Skip=" is left out, and then " Fail=".
void show_files_summary(Console& con, const RunTotals& run_totals, std::size_t elapsed_length);

// The summary at the end of the run: the match count line on status-area row 2 (its label in
// the colour in effect, the count white, " Brk" white when the scan was stopped by a key), and
// the Last field on row 1 when a match was accepted (last_match is not 0). Leaves the status
// area active.
void show_summary(Console& con, std::int64_t matches, std::int64_t last_match, bool stopped_by_key);

// The elapsed time at column 35 of status-area row 2, with no line end, so nothing scrolls.
void show_elapsed(Console& con, const char* time_text);

// Clears screen rows 24 and 25; the cursor stands at the start of row 24 afterwards.
void clear_exit_area(Console& con);
// After clear_exit_area, for a report of more rows than the exit area's two: the window reaches
// up over the result pane, with the cursor where the exit area begins, so that the report's rows
// scroll the pane's last lines up rather than each other away.
void widen_exit_area(Console& con);

}  // namespace quarl
