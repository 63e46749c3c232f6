#include "display/result_pane.h"

#include <cstring>

#include "console/console.h"
#include "display/dokey.h"
#include "display/screen_layout.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

bool keeps_prompt_waiting(std::uint8_t key) {
  return key == 'L' || key == 'C' || key == 'W' || key == 'K';
}

}  // namespace

void ResultPane::write_line_number_line(std::int64_t line_number) {
  con_.setcolour(blue);
  con_.conprint("\r@line: %ld\n\r", static_cast<long>(line_number));
}

void ResultPane::save_cursor() {
  cursor_x_ = con_.cursorcol();
  cursor_y_ = con_.cursorrow();
}

void ResultPane::return_to_cursor() {
  select_result_pane(con_);
  con_.movecursor(cursor_x_, cursor_y_);
}

bool ResultPane::wait_at_prompt(std::int64_t line_number, std::string_view line) {
  // A line that ends in a line feed gets an empty row between it and the prompt; the prompt
  // after a line without one is written over the start of that line's last row.
  if (std::memchr(line.data(), '\n', line.size()) != nullptr) con_.conwrite("\r\n");
  con_.setcolour(green);
  con_.conwrite("\r- more - ");
  save_cursor();
  for (;;) {
    const TakenKey taken = keys_.dokey();
    if (taken.stops) return false;
    return_to_cursor();
    if (!keeps_prompt_waiting(taken.key)) break;
  }

  // The next page begins with the line that stood above the prompt.
  con_.clearwindow();
  if (toggles_.line_numbers) write_line_number_line(line_number);
  con_.setcolour(light_grey);
  con_.conwrite(line);
  save_cursor();
  return true;
}

bool ResultPane::showmatch(std::int64_t line_number, std::string_view line) {
  return_to_cursor();
  if (toggles_.line_numbers) {
    write_line_number_line(line_number);
    con_.setcolour(light_grey);
  }
  con_.conwrite("\r");
  con_.conwrite(line);
  save_cursor();
  if (cursor_y_ > last_row_before_prompt && toggles_.paging) {
    if (!wait_at_prompt(line_number, line)) return false;
  }
  select_status_area(con_);
  return true;
}

}  // namespace quarl
