#include "display/screen_layout.h"

#include "cmdline/notice.h"
#include "cmdline/version.h"
#include "console/console.h"
#include "display/key_handler.h"
#include "display/status_area.h"

namespace quarl {
namespace {

constexpr unsigned char double_line = 0xCD;

void draw_rule_row(Console& con) {
  con.move_cursor(1, rule_row);
  con.set_colour(blue);
  for (int column = 1; column <= screen_columns; ++column)
    con.write(std::string_view(reinterpret_cast<const char*>(&double_line), 1));
}

// The notice's first part carries the blank that parts it from the second.
void draw_title_row(Console& con) {
  con.move_cursor(1, 1);
  con.set_colour(red);
  con.write("\rQuarl/Tamzo v");
  con.write(program_version);
  con.write(" ");
  con.set_colour(cyan);
  con.write(notice_first);
  con.write(" ");
  con.set_colour(light_grey);
  con.write(notice_second);
  con.write("\n\r");
}

// A switch's name in white, then its value in light grey, between quotes for a unit.
void draw_piece(Console& con, std::string_view name, std::string_view value, bool quoted) {
  con.set_colour(white);
  con.write(name);
  con.set_colour(light_grey);
  if (quoted) con.write("\"");
  con.write(value);
  if (quoted) con.write("\"");
}

// The switches of the run with their values, the units as prepared (folded unless /C). A row
// longer than 80 columns goes on over the rows below, as the whole screen is the window.
void draw_command_row(Console& con, const Settings& settings, const SearchUnits& units) {
  const std::string_view output_name = text_or_empty(settings.output_name);
  con.move_cursor(1, 2);
  draw_piece(con, "\r/I", text_or_empty(settings.input_name), false);
  if (units.first.present()) draw_piece(con, " /S1", units.first.shown(), true);
  if (units.second.present()) draw_piece(con, " /S2", units.second.shown(), true);
  if (units.exclusion.present()) draw_piece(con, " /N", units.exclusion.shown(), true);
  if (settings.create_output) draw_piece(con, " /O", output_name, false);
  if (settings.append_output) draw_piece(con, " /A", output_name, false);
}

void draw_status_label(Console& con) {
  con.set_colour(red);
  con.write("\rline:");
  con.clear_to_line_end();
  con.set_colour(light_grey);
}

void draw_initial_indicators(Console& con, const Toggles& toggles, bool output_mode) {
  for (const ToggleKey& toggle : toggle_keys)
    if (acts_in(toggle, output_mode) && toggles.*toggle.flag) draw_slot(con, toggle.slot, true);
}

}  // namespace

void select_status_area(Console& con) {
  con.set_window(1, status_top, screen_columns, status_bottom);
}

void select_result_pane(Console& con) {
  con.set_window(1, pane_top, screen_columns, pane_bottom);
}

void select_exit_area(Console& con) {
  con.set_window(1, exit_top, screen_columns, exit_bottom);
}

void draw_initial_screen(Console& con, const Settings& settings, const SearchUnits& units,
                         const Toggles& toggles) {
  con.take_screen();
  // The whole screen is the window at the start of a run; a drawing made again (for another
  // character set) comes from the status area.
  con.set_window(1, 1, screen_columns, screen_rows);
  con.clear_window();
  draw_rule_row(con);
  draw_title_row(con);
  draw_command_row(con, settings, units);
  con.set_colour(light_grey);
  select_status_area(con);
  draw_status_label(con);
  draw_initial_indicators(con, toggles, settings.output_mode());
}

}  // namespace quarl
