#include "display/result_pane.h"

#include <array>
#include <cstring>
#include <span>

#include "console/console.h"
#include "display/screen_layout.h"
#include "platform/assertion.h"
#include "platform/plain_line.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

// The line-number line above a line, "\r@line: %ld\n\r" in blue, then light grey for the line.
constexpr LineNumbering line_numbering{"@line: ", "\n\r", blue, light_grey};

// A line shown without its line feed leaves the cursor on its own last row (an empty one, of a
// line that began with a NUL, leaves nothing on it).
bool leaves_row_open(std::string_view line) {
  return !line.empty() && line.back() != '\n';
}

}  // namespace

void ResultPane::write_line(std::string_view line) {
  // The console sees a line as a read stores it: a CR of its line end dropped.
  const PlainLine shown = PlainLine::of(line);
  if (!shown.ends_with_cr_lf()) return con_.write(line);
  con_.write(shown.text);
  con_.write("\n");
}

// "\r@line: %ld\n\r" with the number in blue, the line above a line shown with line numbers on,
// and light grey after it: the console's line-number line (see LineNumbering).
void ResultPane::write_line_number_line(std::int64_t line_number) {
  con_.write_number_line(line_numbering, line_number);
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

// The prompt, after an empty row when gap is set (what stood above it ends in a line feed; the
// prompt after a line without one is written over the start of that line's last row); the
// cursor stays after it.
void ResultPane::write_prompt(bool gap) {
  if (gap) con_.write("\r\n");
  con_.set_colour(green);
  con_.write("\r- more - ");
  save_cursor();
}

// A page after a prompt: the pane cleared, and the heading of the file whose line comes first.
void ResultPane::begin_page() {
  return_to_cursor();
  con_.clear_window();
  row_open_ = false;
  if (!heading_.empty()) draw_heading();
}

// The next page begins with the line that stood above the prompt, below its line-number line
// when line numbers are on (read again, as the keys at the prompt may have changed them).
void ResultPane::next_page(std::int64_t line_number, std::string_view line) {
  begin_page();
  if (toggles_.line_numbers) write_line_number_line(line_number);
  con_.set_colour(light_grey);
  write_line(line);
  row_open_ = leaves_row_open(line);
  save_cursor();
  select_status_area(con_);
}

// A heading or a failure comes on a row of its own, below a line that left its row open.
void ResultPane::start_row() {
  if (row_open_) con_.write("\n");
  row_open_ = false;
}

// From the cursor, in magenta, then the colour in effect before it again; as the line-number
// line, it leaves the cursor at the start of the row below.
void ResultPane::draw_heading() {
  const int colour = con_.colour();
  start_row();
  con_.set_colour(magenta);
  con_.write("\r");
  con_.write_glyphs(heading_);
  con_.write("\n\r");
  con_.set_colour(colour);
  heading_due_ = false;
}

void ResultPane::write_failure(std::string_view name, std::string_view reason) {
  const int colour = con_.colour();
  start_row();
  con_.set_colour(red);
  con_.write("\r");
  con_.write_glyphs(name);
  con_.write(": ");
  con_.write_glyphs(reason);
  con_.write("\n\r");
  con_.set_colour(colour);
}

// The file's heading above its first line shown, from where the pane's output stands.
void ResultPane::head_file_if_due() {
  if (!heading_due_) return;
  return_to_cursor();
  draw_heading();
  save_cursor();
}

void ResultPane::set_heading(std::string_view name) {
  heading_ = name;
  heading_due_ = !name.empty();
}

ResultPane::Shown ResultPane::show_failure(std::string_view name, std::string_view reason) {
  return_to_cursor();
  write_failure(name, reason);
  save_cursor();
  if (cursor_y_ > last_row_before_prompt && toggles_.paging) {
    write_prompt(true);
    return Shown::prompt;
  }
  select_status_area(con_);
  return Shown::line;
}

void ResultPane::next_page_with_failure(std::string_view name, std::string_view reason) {
  begin_page();
  write_failure(name, reason);
  save_cursor();
  select_status_area(con_);
}

ResultPane::Shown ResultPane::show_match(std::int64_t line_number, std::string_view line) {
  head_file_if_due();
  row_open_ = leaves_row_open(line);
  return_to_cursor();
  draw_line(line_number, line, toggles_.line_numbers);
  save_cursor();
  if (cursor_y_ > last_row_before_prompt && toggles_.paging) {
    write_prompt(std::memchr(line.data(), '\n', line.size()) != nullptr);
    return Shown::prompt;
  }
  select_status_area(con_);
  return Shown::line;
}

// Every line but the last goes from the left edge as it is, all in one write (below its
// line-number line when line numbers are on): a CR before its LF moves the cursor only along
// the row, which the next line leaves at once by its own CR. The last is drawn as show_match
// draws it, so that the cursor stays where it would.
void ResultPane::show_matches(const LineRuns& runs) {
  if (runs.empty()) return;
  QUARL_ASSERT(!toggles_.paging, "ResultPane::show_matches: with the pager off, no line waits");
  head_file_if_due();
  row_open_ = false;  // every line of a run ends in a line feed
  return_to_cursor();
  std::array<LineBlock, LineRuns::capacity> blocks;  // those of the runs set below, no more
  for (std::size_t run = 0; run < runs.size(); ++run)
    blocks[run] = {runs[run].lines, runs[run].first_line_number, runs[run].last_line_number,
                   runs.without_bells()};
  LineBlock& last_run = blocks[runs.size() - 1];
  const std::string_view last_line =
      last_run.lines.substr(start_of_line_ending_at(last_run.lines, last_run.lines.size()));
  last_run.lines.remove_suffix(last_line.size());
  --last_run.last_number;
  con_.write_lines(std::span(blocks.data(), runs.size()),
                   toggles_.line_numbers ? &line_numbering : nullptr);
  draw_line(runs.back().last_line_number, last_line, toggles_.line_numbers);
  save_cursor();
  select_status_area(con_);
}

}  // namespace quarl
