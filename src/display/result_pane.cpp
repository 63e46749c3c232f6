#include "display/result_pane.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "display/screen_layout.h"
#include "platform/assertion.h"
#include "platform/plain_line.h"

namespace quarl {
namespace {

// The pager stops once the output has passed this row of the pane.
constexpr int last_row_before_prompt = 16;

// A line shown without its line feed leaves the cursor on its own last row (an empty one, of a
// line that began with a NUL, leaves nothing on it).
bool leaves_row_open(std::string_view line) {
  return !line.empty() && line.back() != '\n';
}

// The offset in lines of the start of the line that ends at end (one past its LF).
std::size_t start_of_line_before(std::string_view lines, std::size_t end) {
  const void* lf = end > 1 ? ::memrchr(lines.data(), '\n', end - 1) : nullptr;
  return lf == nullptr ? 0
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - lines.data()) + 1;
}

// The BEL bytes of text, each of which rings where the text is written.
int count_bells(std::string_view text) {
  int bells = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while ((at = static_cast<const char*>(std::memchr(at, '\a', end - at))) != nullptr) {
    ++bells;
    ++at;
  }
  return bells;
}

// The lines of runs one after the other, from a line's start on: run run, offset offset in its
// bytes (the end of its bytes stands for the start of the next run), numbered line_number.
class RunLines {
 public:
  RunLines(const LineRuns& runs, std::size_t run, std::size_t offset, std::int64_t line_number)
      : runs_(runs), run_(run), offset_(offset), line_number_(line_number) {}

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
  std::size_t run_;
  std::size_t offset_;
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
  con_.draw_held();
  return_to_cursor();
  draw_heading();
  save_cursor();
}

void ResultPane::set_heading(std::string_view name) {
  heading_ = name;
  heading_due_ = !name.empty();
}

ResultPane::Shown ResultPane::show_failure(std::string_view name, std::string_view reason) {
  con_.draw_held();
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

// Where a line given takes the cursor when the pane draws it from the left edge, as a read
// stores it (a CR before the LF dropped).
WriteTrace ResultPane::trace_shown_line(std::string_view line) const {
  const bool cr_lf = PlainLine::of(line).ends_with_cr_lf();
  WriteTrace trace = trace_write(cr_lf ? line.substr(0, line.size() - 2) : line, 1, screen_columns,
                                 con_.charset());
  if (cr_lf) ++trace.rows;  // the LF: one row down, the column stays
  return trace;
}

// The rows of the pane a line takes, its line-number line among them.
int ResultPane::rows_taken(const WriteTrace& trace) const {
  return trace.rows + (toggles_.line_numbers ? 1 : 0);
}

// The first line held since the pane was drawn goes where the pane's output stands.
void ResultPane::start_holding() {
  if (held_count_ > 0 || skipped_) return;
  row_ = cursor_y_;
  column_ = cursor_x_;
}

// The line's place is worked out from the text alone (trace, see trace_shown_line): the
// line-number line takes one row, the line's own rows are what write would make of it from the
// left edge. The bytes are copied as a read stores them (a CR before the LF dropped), since the
// caller's buffer holds the next line soon.
bool ResultPane::hold(std::int64_t line_number, std::string_view given, const WriteTrace& trace) {
  if (held_count_ == held_lines_capacity) return false;
  const bool cr_lf = PlainLine::of(given).ends_with_cr_lf();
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
  start_holding();
  char* const held = held_bytes_.data() + held_bytes_used_;
  std::memcpy(held, given.data(), size);
  if (cr_lf) held[size - 1] = '\n';  // over the CR
  const std::string_view line(held, size);
  const bool numbered = toggles_.line_numbers;
  row_ += rows_taken(trace);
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

// Holds a line given, drawing what is held first when there is no room for it (which makes
// room for any line), and takes the colour the next line is given in.
void ResultPane::hold_or_draw(std::int64_t line_number, std::string_view given,
                              const WriteTrace& trace) {
  if (!hold(line_number, given, trace)) {
    con_.draw_held();
    (void)hold(line_number, given, trace);
  }
  if (toggles_.line_numbers) con_.set_colour(light_grey);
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

// Held back only without the pager, whose prompt may come after any line and is to find the
// pane drawn.
bool ResultPane::holds_back() const {
  return deferring_ && !toggles_.paging && con_.showing_display();
}

ResultPane::Shown ResultPane::show_match(std::int64_t line_number, std::string_view line) {
  head_file_if_due();
  row_open_ = leaves_row_open(line);
  if (holds_back()) {
    hold_or_draw(line_number, line, trace_shown_line(line));
    select_status_area(con_);
    return Shown::line;
  }
  con_.draw_held();  // lines held before the pager came on, so that the cursor saved is theirs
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

void ResultPane::show_matches(const LineRuns& runs) {
  if (runs.empty()) return;
  head_file_if_due();
  row_open_ = false;  // every line of a run ends in a line feed
  if (!holds_back()) {
    RunLines lines(runs, 0, 0, runs[0].first_line_number);
    std::int64_t line_number = 0;
    std::string_view line;
    while (lines.next(line_number, line)) {
      const Shown shown = show_match(line_number, line);
      QUARL_ASSERT(shown == Shown::line, "lines in bulk are shown with the pager off");
    }
    return;
  }
  const StayingLines staying = lines_staying(runs);
  pass_lines_before(runs, staying);
  RunLines lines(runs, staying.run, staying.offset, staying.line_number);
  std::int64_t line_number = 0;
  std::string_view line;
  for (std::size_t i = staying.count; i-- > 0 && lines.next(line_number, line);)
    hold_or_draw(line_number, line, staying.traces[i]);
  select_status_area(con_);
}

// Counted from the last line back: a line stays on the pane while the lines after it take fewer
// rows than the pane has (see drop_lines_scrolled_off).
ResultPane::StayingLines ResultPane::lines_staying(const LineRuns& runs) const {
  StayingLines staying{0, 0, runs[0].first_line_number, 1, 0, {}};
  std::int64_t rows_after = 0;
  for (std::size_t run = runs.size(); run-- > 0;) {
    const std::string_view lines = runs[run].lines;
    std::int64_t line_number = runs[run].first_line_number + runs[run].count;
    std::size_t end = lines.size();
    while (end > 0) {
      const std::size_t start = start_of_line_before(lines, end);
      const WriteTrace trace = trace_shown_line(lines.substr(start, end - start));
      if (rows_after >= pane_rows) {
        staying.run = run;
        staying.offset = end;
        staying.line_number = line_number;
        staying.column_before = trace.column;
        return staying;
      }
      staying.traces[staying.count++] = trace;
      rows_after += rows_taken(trace);
      end = start;
      --line_number;
    }
  }
  return staying;
}

// The lines before staying scroll off the pane before anyone can see them, as do the lines held
// before them, which all end above them: none is held, the pane is to be scrolled past them
// (see draw_deferred), and their bells ring now. Where the scroll ends counts only while it
// leaves some of the pane as it stood drawn: from twice the pane's rows on, the lines' fewest
// rows stand for their own.
void ResultPane::pass_lines_before(const LineRuns& runs, const StayingLines& staying) {
  std::int64_t passed = 0;
  int bells = 0;
  for (std::size_t run = 0; run < staying.run; ++run) {
    passed += runs[run].count;
    bells += count_bells(runs[run].lines);
  }
  passed += staying.line_number - runs[staying.run].first_line_number;
  bells += count_bells(runs[staying.run].lines.substr(0, staying.offset));
  if (passed == 0) return;

  start_holding();
  const std::int64_t fewest_rows = toggles_.line_numbers ? 2 : 1;
  if (row_ + passed * fewest_rows >= 2 * pane_rows) {
    row_ += passed * fewest_rows;
  } else {
    RunLines lines(runs, 0, 0, runs[0].first_line_number);
    std::int64_t line_number = 0;
    std::string_view line;
    for (std::int64_t i = 0; i < passed && lines.next(line_number, line); ++i)
      row_ += rows_taken(trace_shown_line(line));
  }
  column_ = staying.column_before;
  skipped_ = true;
  skipped_to_row_ = row_;
  skipped_to_column_ = column_;
  held_first_ = 0;
  held_count_ = 0;
  held_bytes_used_ = 0;
  con_.ring(bells);
  con_.defer(*this, pane_top, pane_bottom);
}

}  // namespace quarl
