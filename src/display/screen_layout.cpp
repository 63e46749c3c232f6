#include "display/screen_layout.h"

#include "cmdline/notice.h"
#include "cmdline/version.h"
#include "console/console.h"
#include "display/status_area.h"

namespace quarl {
namespace {

constexpr unsigned char double_line = 0xCD;

void draw_rule_row(Console& con) {
  con.movecursor(1, rule_row);
  con.setcolour(blue);
  for (int column = 1; column <= screen_columns; ++column)
    con.conwrite(std::string_view(reinterpret_cast<const char*>(&double_line), 1));
}

// The notice's first part carries the blank that parts it from the second.
void draw_title_row(Console& con) {
  con.movecursor(1, 1);
  con.setcolour(red);
  con.conwrite("\rQuarl/Tamzo v");
  con.conwrite(program_version);
  con.conwrite(" ");
  con.setcolour(cyan);
  con.conwrite(notice_first);
  con.conwrite(" ");
  con.setcolour(light_grey);
  con.conwrite(notice_second);
  con.conwrite("\n\r");
}

// A switch's name in white, then its value in light grey, between quotes for a unit.
void draw_piece(Console& con, std::string_view name, std::string_view value, bool quoted) {
  con.setcolour(white);
  con.conwrite(name);
  con.setcolour(light_grey);
  if (quoted) con.conwrite("\"");
  con.conwrite(value);
  if (quoted) con.conwrite("\"");
}

// The switches of the run with their values, the units as prepared (folded unless /C). A row
// longer than 80 columns goes on over the rows below, as the whole screen is the window.
void draw_command_row(Console& con, const Settings& settings, const SearchUnits& units) {
  const std::string_view output_name = text_or_empty(settings.output_name);
  con.movecursor(1, 2);
  draw_piece(con, "\r/I", text_or_empty(settings.input_name), false);
  if (units.first.present()) draw_piece(con, " /S1", units.first.shown(), true);
  if (units.second.present()) draw_piece(con, " /S2", units.second.shown(), true);
  if (units.exclusion.present()) draw_piece(con, " /N", units.exclusion.shown(), true);
  if (settings.create_output) draw_piece(con, " /O", output_name, false);
  if (settings.append_output) draw_piece(con, " /A", output_name, false);
}

void draw_status_label(Console& con) {
  con.setcolour(red);
  con.conwrite("\rline:");
  con.cleareol();
  con.setcolour(light_grey);
}

void draw_initial_indicators(Console& con, const Toggles& toggles) {
  if (toggles.capture_requested) draw_slot(con, capture_slot, true);
  for (const ToggleKey& toggle : toggle_keys)
    if (toggles.*toggle.flag) draw_slot(con, toggle.slot, true);
}

}  // namespace

void select_status_area(Console& con) {
  con.setwindow(1, status_top, screen_columns, status_bottom);
}

void select_result_pane(Console& con) {
  con.setwindow(1, pane_top, screen_columns, pane_bottom);
}

void select_exit_area(Console& con) {
  con.setwindow(1, exit_top, screen_columns, exit_bottom);
}

void draw_initial_screen(Console& con, const Settings& settings, const SearchUnits& units,
                         const Toggles& toggles) {
  con.take_screen();
  con.clearwindow();
  draw_rule_row(con);
  draw_title_row(con);
  draw_command_row(con, settings, units);
  con.setcolour(light_grey);
  select_status_area(con);
  draw_status_label(con);
  draw_initial_indicators(con, toggles);
}

}  // namespace quarl
