#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "search/search_unit.h"

namespace quarl {

class Console;

// The display's areas, in screen rows: title row 1, command row 2, status area 3 and 4, rule
// row 5, result pane 6 to 24, and the exit area 24 and 25 that is cleared at the end.
inline constexpr int status_top = 3;
inline constexpr int status_bottom = 4;
inline constexpr int rule_row = 5;
inline constexpr int pane_top = 6;
inline constexpr int pane_bottom = 24;
inline constexpr int exit_top = 24;
inline constexpr int exit_bottom = 25;

// The colours the display uses, as PC text colour numbers.
inline constexpr int blue = 1;
inline constexpr int green = 2;
inline constexpr int cyan = 3;
inline constexpr int red = 4;
inline constexpr int magenta = 5;
inline constexpr int light_grey = 7;
inline constexpr int light_cyan = 11;
inline constexpr int white = 15;

// Each makes its area the active window, with the cursor at its top-left.
void select_status_area(Console& con);
void select_result_pane(Console& con);
void select_exit_area(Console& con);

// The initial drawing of a run with the display: the display takes the screen and clears it,
// then come the rule row, the title row, the command row and status-area row 1 with the line
// counter's label and the indicators of the toggles that are on. The command row shows the
// units as prepared (folded unless /C). Leaves the status area as the active window and light
// grey in effect.
void draw_initial_screen(Console& con, const Settings& settings, const SearchUnits& units,
                         const Toggles& toggles);

}  // namespace quarl
