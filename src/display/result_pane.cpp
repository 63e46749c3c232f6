#include "display/result_pane.h"

#include <charconv>
#include <cstring>

#include "console/console.h"
#include "display/key_handler.h"
#include "display/screen_layout.h"
#include "platform/assertion.h"
#include "platform/plain_line.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

bool keeps_prompt_waiting(std::uint8_t key) {
  return key == 'L' || key == 'C' || key == 'W' || key == 'K';
}

// The lines of runs one after the other, from the first.
class RunLines {
 public:
  explicit RunLines(const LineRuns& runs) : runs_(runs), line_number_(runs[0].first_line_number) {}

  // The next line and its number; false after the last.
  bool next(std::int64_t& line_number, std::string_view& line) {
    while (run_ < runs_.size() && offset_ == runs_[run_].lines.size()) {
      if (++run_ < runs_.size()) line_number_ = runs_[run_].first_line_number;
      offset_ = 0;
    }
    if (run_ == runs_.size()) return false;
    const std::string_view lines = runs_[run_].lines;
    const std::size_t lf = lines.find('\n', offset_);
    QUARL_ASSERT(lf != std::string_view::npos, "a run of lines ends with an LF");
    const std::size_t end = lf + 1;
    line = lines.substr(offset_, end - offset_);
    line_number = line_number_++;
    offset_ = end;
    return true;
  }

 private:
  const LineRuns& runs_;
  std::size_t run_ = 0;
  std::size_t offset_ = 0;
  std::int64_t line_number_;
};

}  // namespace

void ResultPane::write_line(std::string_view line) {
  // The console sees a line as a read stores it: a CR of its line end dropped.
  const PlainLine shown = PlainLine::of(line);
  if (!shown.ends_with_cr_lf()) return con_.write(line);
  con_.write(shown.text);
  con_.write("\n");
}

// "\r@line: %ld\n\r" with the number; its digits are made by hand, as every line shown with line
// numbers comes this way.
void ResultPane::write_line_number_line(std::int64_t line_number) {
  constexpr std::string_view before = "\r@line: ";
  char text[before.size() + 20 + 2];
  std::memcpy(text, before.data(), before.size());
  char* const end = std::to_chars(text + before.size(), text + sizeof text - 2, line_number).ptr;
  end[0] = '\n';
  end[1] = '\r';
  con_.set_colour(blue);
  con_.write(std::string_view(text, static_cast<std::size_t>(end + 2 - text)));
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

// Without line numbers, every line but the last goes from the left edge as it is: a CR before
// its LF moves the cursor only along the row, which the next line leaves at once by its own CR.
// The last is drawn as show_match draws it, so that the cursor stays where it would.
void ResultPane::show_matches(const LineRuns& runs) {
  if (runs.empty()) return;
  QUARL_ASSERT(!toggles_.paging, "ResultPane::show_matches: with the pager off, no line waits");
  return_to_cursor();
  if (toggles_.line_numbers) {
    RunLines lines(runs);
    std::int64_t line_number = 0;
    std::string_view line;
    while (lines.next(line_number, line))
      draw_line(line_number, line, true);
  } else {
    for (std::size_t run = 0; run + 1 < runs.size(); ++run)
      con_.write_lines(runs[run].lines);
    const std::string_view last = runs.back().lines;
    const std::size_t start = start_of_line_ending_at(last, last.size());
    con_.write_lines(last.substr(0, start));
    draw_line(runs.back().last_line_number, last.substr(start), false);
  }
  save_cursor();
  select_status_area(con_);
}

}  // namespace quarl
