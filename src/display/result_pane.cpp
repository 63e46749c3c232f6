#include "display/result_pane.h"

#include <array>
#include <cstring>
#include <span>

#include "console/console.h"
#include "display/key_handler.h"
#include "display/screen_layout.h"
#include "platform/assertion.h"
#include "platform/plain_line.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

// The line-number line above a line, "\r@line: %ld\n\r" in blue, then light grey for the line.
constexpr LineHeadings line_number_headings{"@line: ", "\n\r", blue, light_grey};

bool keeps_prompt_waiting(std::uint8_t key) {
  return key == 'L' || key == 'C' || key == 'W' || key == 'K';
}

}  // namespace

void ResultPane::write_line(std::string_view line) {
  // The console sees a line as a read stores it: a CR of its line end dropped.
  const PlainLine shown = PlainLine::of(line);
  if (!shown.ends_with_cr_lf()) return con_.write(line);
  con_.write(shown.text);
  con_.write("\n");
}

// "\r@line: %ld\n\r" with the number in blue, the line that heads a line with line numbers on,
// and light grey after it: a heading of the console's (see LineHeadings).
void ResultPane::write_line_number_line(std::int64_t line_number) {
  con_.write_heading(line_number_headings, line_number);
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
// left edge in the colour in effect, as a read stores it (a CR of its line end dropped).
void ResultPane::draw_line(std::int64_t line_number, std::string_view line, bool numbered) {
  if (numbered) write_line_number_line(line_number);
  const PlainLine shown = PlainLine::of(line);
  if (!shown.ends_with_cr_lf()) return con_.write_from_left_edge(line);
  con_.write_from_left_edge(shown.text);
  con_.write("\n");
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

bool ResultPane::show_match(std::int64_t line_number, std::string_view line) {
  return_to_cursor();
  draw_line(line_number, line, toggles_.line_numbers);
  save_cursor();
  if (cursor_y_ > last_row_before_prompt && toggles_.paging) {
    if (!wait_at_prompt(line_number, line)) return false;
  }
  select_status_area(con_);
  return true;
}

// Every line but the last goes from the left edge as it is, all in one write (below its
// line-number line when line numbers are on): a CR before its LF moves the cursor only along
// the row, which the next line leaves at once by its own CR. The last is drawn as show_match
// draws it, so that the cursor stays where it would.
void ResultPane::show_matches(const LineRuns& runs) {
  if (runs.empty()) return;
  QUARL_ASSERT(!toggles_.paging, "ResultPane::show_matches: with the pager off, no line waits");
  return_to_cursor();
  std::array<LineBlock, LineRuns::capacity> blocks;
  for (std::size_t run = 0; run < runs.size(); ++run)
    blocks[run] = {runs[run].lines, runs[run].first_line_number, runs[run].last_line_number};
  LineBlock& last_run = blocks[runs.size() - 1];
  const std::string_view last_line =
      last_run.lines.substr(start_of_line_ending_at(last_run.lines, last_run.lines.size()));
  last_run.lines.remove_suffix(last_line.size());
  --last_run.last_number;
  con_.write_lines(std::span(blocks.data(), runs.size()),
                   toggles_.line_numbers ? &line_number_headings : nullptr);
  draw_line(runs.back().last_line_number, last_line, toggles_.line_numbers);
  save_cursor();
  select_status_area(con_);
}

}  // namespace quarl
