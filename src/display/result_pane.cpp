#include "display/result_pane.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "display/key_handler.h"
#include "display/screen_layout.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

constexpr int pane_rows = pane_bottom - pane_top + 1;

bool keeps_prompt_waiting(std::uint8_t key) {
  return key == 'L' || key == 'C' || key == 'W' || key == 'K';
}

// A line given ends with CR LF where it is a plain line's raw bytes; the console is to see it as
// a read stores it, the CR dropped.
bool ends_with_cr_lf(std::string_view line) {
  return line.size() >= 2 && line[line.size() - 2] == '\r' && line.back() == '\n';
}

}  // namespace

void ResultPane::write_line(std::string_view line) {
  if (!ends_with_cr_lf(line)) return con_.write(line);
  con_.write(line.substr(0, line.size() - 2));
  con_.write("\n");
}

void ResultPane::write_line_number_line(std::int64_t line_number) {
  con_.set_colour(blue);
  con_.print("\r@line: %ld\n\r", static_cast<long>(line_number));
}

void ResultPane::save_cursor() {
  cursor_x_ = con_.cursor_column();
  cursor_y_ = con_.cursor_row();
}

void ResultPane::return_to_cursor() {
  select_result_pane(con_);
  con_.move_cursor(cursor_x_, cursor_y_);
}

// From the cursor: the line-number line (which ends at column 1 of the row below it) in blue,
// then the line in light grey from the left edge; without line numbers the line comes from the
// left edge in the colour in effect.
void ResultPane::draw_line(std::int64_t line_number, std::string_view line, bool numbered) {
  if (numbered) {
    write_line_number_line(line_number);
    con_.set_colour(light_grey);
  }
  con_.write("\r");
  write_line(line);
}

bool ResultPane::wait_at_prompt(std::int64_t line_number, std::string_view line) {
  // A line that ends in a line feed gets an empty row between it and the prompt; the prompt
  // after a line without one is written over the start of that line's last row.
  if (std::memchr(line.data(), '\n', line.size()) != nullptr) con_.write("\r\n");
  con_.set_colour(green);
  con_.write("\r- more - ");
  save_cursor();
  for (;;) {
    const TakenKey taken = keys_.handle_key();
    if (taken.stops) return false;
    return_to_cursor();
    if (!keeps_prompt_waiting(taken.key)) break;
  }

  // The next page begins with the line that stood above the prompt.
  con_.clear_window();
  if (toggles_.line_numbers) write_line_number_line(line_number);
  con_.set_colour(light_grey);
  write_line(line);
  save_cursor();
  return true;
}

// The line's place is worked out from the text alone: the line-number line takes one row, the
// line's own rows are what write would make of it from the left edge. The bytes are copied as a
// read stores them (a CR before the LF dropped), since the caller's buffer holds the next line
// soon.
bool ResultPane::hold(std::int64_t line_number, std::string_view given) {
  if (held_count_ == held_lines_capacity) return false;
  const bool cr_lf = ends_with_cr_lf(given);
  const std::size_t size = given.size() - (cr_lf ? 1 : 0);
  if (held_bytes_used_ + size > held_bytes_capacity) {
    // The bytes of lines no longer held go; what is still held moves to the front.
    const std::size_t from = held_count_ > 0 ? held_lines_[held_first_].offset : held_bytes_used_;
    std::memmove(held_bytes_.data(), held_bytes_.data() + from, held_bytes_used_ - from);
    held_bytes_used_ -= from;
    for (std::size_t i = 0; i < held_count_; ++i)
      held_lines_[(held_first_ + i) % held_lines_capacity].offset -=
          static_cast<std::uint32_t>(from);
    if (held_bytes_used_ + size > held_bytes_capacity) return false;
  }
  if (held_count_ == 0 && !skipped_) {  // the first line held since the pane was drawn
    row_ = cursor_y_;
    column_ = cursor_x_;
  }
  char* const held = held_bytes_.data() + held_bytes_used_;
  std::memcpy(held, given.data(), size);
  if (cr_lf) held[size - 1] = '\n';  // over the CR
  const std::string_view line(held, size);
  const bool numbered = toggles_.line_numbers;
  const WriteTrace trace = trace_write(line, 1, screen_columns, con_.charset());
  row_ += (numbered ? 1 : 0) + trace.rows;
  column_ = trace.column;
  held_lines_[(held_first_ + held_count_) % held_lines_capacity] =
      HeldLine{line_number,
               static_cast<std::uint32_t>(held_bytes_used_),
               static_cast<std::uint32_t>(line.size()),
               row_,
               column_,
               static_cast<std::uint8_t>(con_.colour()),
               numbered};
  ++held_count_;
  held_bytes_used_ += line.size();
  con_.ring(trace.bells);
  drop_lines_scrolled_off();
  con_.defer(*this, pane_top, pane_bottom);
  return true;
}

// A line moves the cursor only down, so the rows it draws on run from where it began to where
// it ended. Once the pane has scrolled past its last row (the held lines after it go further
// down), nothing it drew or blanked can be seen again: it needs no drawing, only the scroll.
void ResultPane::drop_lines_scrolled_off() {
  const std::int64_t scrolled = std::max<std::int64_t>(0, row_ - pane_rows);
  while (held_count_ > 0 && held_lines_[held_first_].end_row <= scrolled) {
    const HeldLine& line = held_lines_[held_first_];
    skipped_ = true;
    skipped_to_row_ = line.end_row;
    skipped_to_column_ = line.end_column;
    held_first_ = (held_first_ + 1) % held_lines_capacity;
    --held_count_;
  }
}

// The rows the skipped lines drew on, and the rows the scroll blanks, are all above what the
// held lines leave on the pane, so the blanks' colour is never seen.
void ResultPane::draw_deferred() {
  return_to_cursor();
  if (skipped_) {
    const std::int64_t scrolled = std::max<std::int64_t>(0, skipped_to_row_ - pane_rows);
    con_.scroll_window(static_cast<int>(std::min<std::int64_t>(scrolled, pane_rows)));
    con_.move_cursor(skipped_to_column_, static_cast<int>(skipped_to_row_ - scrolled));
  }
  for (std::size_t i = 0; i < held_count_; ++i) {
    const HeldLine& line = held_lines_[(held_first_ + i) % held_lines_capacity];
    con_.set_colour(line.colour);
    draw_line(line.line_number, std::string_view(held_bytes_.data() + line.offset, line.length),
              line.numbered);
  }
  save_cursor();
  held_first_ = 0;
  held_count_ = 0;
  held_bytes_used_ = 0;
  skipped_ = false;
}

bool ResultPane::show_match(std::int64_t line_number, std::string_view line) {
  // Held back only without the pager, whose prompt may come after any line and is to find the
  // pane drawn.
  if (deferring_ && !toggles_.paging && con_.showing_display()) {
    if (!hold(line_number, line)) {
      con_.draw_held();  // which makes room for any line
      (void)hold(line_number, line);
    }
    if (toggles_.line_numbers) con_.set_colour(light_grey);
    select_status_area(con_);
    return true;
  }
  con_.draw_held();  // lines held before the pager came on, so that the cursor saved is theirs
  return_to_cursor();
  draw_line(line_number, line, toggles_.line_numbers);
  save_cursor();
  if (cursor_y_ > last_row_before_prompt && toggles_.paging) {
    if (!wait_at_prompt(line_number, line)) return false;
  }
  select_status_area(con_);
  return true;
}

}  // namespace quarl
