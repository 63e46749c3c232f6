#include "display/result_pane.h"

#include <cstring>
#include <string_view>

#include "console/console.h"
#include "display/dokey.h"
#include "display/screen_layout.h"
#include "frame/run_state.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

std::string_view current_line(const RunState& rs) {
  return {rs.line, rs.line_length};
}

void write_line_number_line(const RunState& rs, Console& con) {
  con.setcolour(blue);
  con.conprint("\r@line: %ld\n\r", static_cast<long>(rs.lineno));
}

// Every change of window puts the cursor at the window's top-left, so the pane's position is
// kept in the run state after every write into the pane.
void save_pane_cursor(RunState& rs, Console& con) {
  rs.curx = static_cast<std::int8_t>(con.cursorcol());
  rs.cury = static_cast<std::int8_t>(con.cursorrow());
}

void return_to_pane_cursor(const RunState& rs, Console& con) {
  select_result_pane(con);
  con.movecursor(rs.curx, rs.cury);
}

bool keeps_prompt_waiting(std::uint8_t key) {
  return key == 'L' || key == 'C' || key == 'W' || key == 'K';
}

void wait_at_prompt(RunState& rs, Console& con) {
  // A line that ends in a line feed gets an empty row between it and the prompt; the prompt
  // after a line without one is written over the start of that line's last row.
  if (std::memchr(rs.cline, '\n', rs.line_length) != nullptr) con.conwrite("\r\n");
  con.setcolour(green);
  con.conwrite("\r- more - ");
  save_pane_cursor(rs, con);
  do {
    dokey(rs, con);
    return_to_pane_cursor(rs, con);
  } while (keeps_prompt_waiting(rs.key));

  // The next page begins with the line that stood above the prompt.
  con.clearwindow();
  if (rs.lnum) write_line_number_line(rs, con);
  con.setcolour(light_grey);
  con.conwrite(current_line(rs));
  save_pane_cursor(rs, con);
}

}  // namespace

void showmatch(RunState& rs, Console& con) {
  // At the start curx and cury are 0: the move is ignored and the first line goes to the
  // pane's top-left corner.
  return_to_pane_cursor(rs, con);
  if (rs.lnum) {
    write_line_number_line(rs, con);
    con.setcolour(light_grey);
  }
  con.conwrite("\r");
  con.conwrite(current_line(rs));
  save_pane_cursor(rs, con);
  if (rs.cury > last_row_before_prompt && rs.pause) wait_at_prompt(rs, con);
  select_status_area(con);
}

}  // namespace quarl
