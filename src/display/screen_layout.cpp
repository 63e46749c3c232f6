#include "display/screen_layout.h"

#include "cmdline/notice.h"
#include "cmdline/version.h"
#include "console/console.h"
#include "display/status_area.h"
#include "frame/run_state.h"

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

void draw_piece(Console& con, const char* name, const char* value_format, const char* value) {
  con.setcolour(white);
  con.conwrite(name);
  con.setcolour(light_grey);
  con.conprint(value_format, text_or_empty(value));
}

// The switches of the run with their values, the units as prepared (folded unless /C). A row
// longer than 80 columns goes on over the rows below, as the whole screen is the window.
void draw_command_row(const RunState& rs, Console& con) {
  con.movecursor(1, 2);
  draw_piece(con, "\r/I", "%s", rs.ip);
  if (rs.sp1) draw_piece(con, " /S1", "\"%s\"", rs.sp1);
  if (rs.srch2) draw_piece(con, " /S2", "\"%s\"", rs.sp2);
  if (rs.neg) draw_piece(con, " /N", "\"%s\"", rs.nsrch);
  if (rs.ofile) draw_piece(con, " /O", "%s", rs.op);
  if (rs.afile) draw_piece(con, " /A", "%s", rs.op);
}

void draw_status_label(Console& con) {
  con.setcolour(red);
  con.conwrite("\rline:");
  con.cleareol();
  con.setcolour(light_grey);
}

void draw_initial_indicators(const RunState& rs, Console& con) {
  if (rs.kfile) draw_slot(con, capture_slot, true);
  if (rs.pause) draw_slot(con, pause_slot, true);
  if (rs.Case) draw_slot(con, case_slot, true);
  if (rs.lnum) draw_slot(con, lnum_slot, true);
  if (rs.whole) draw_slot(con, whole_slot, true);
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

void draw_initial_screen(const RunState& rs, Console& con) {
  con.take_screen();
  con.clearwindow();
  draw_rule_row(con);
  draw_title_row(con);
  draw_command_row(rs, con);
  con.setcolour(light_grey);
  select_status_area(con);
  draw_status_label(con);
  draw_initial_indicators(rs, con);
}

}  // namespace quarl
