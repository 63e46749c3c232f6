// Console::write_lines: lines written one after the other, each from the window's left edge and
// below a line of its number where numbering is asked for; in a window that holds its writes,
// the lines that scroll away are neither traced nor kept.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "console/console.h"
#include "platform/assertion.h"
#include "platform/plain_line.h"

namespace quarl {

namespace {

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

// The line feeds of text, as far as most of them.
std::int64_t count_line_feeds(std::string_view text, std::int64_t most) {
  std::int64_t count = 0;
  const char* at = text.data();
  const char* const end = text.data() + text.size();
  while (count < most &&
         (at = static_cast<const char*>(std::memchr(at, '\n', end - at))) != nullptr) {
    ++count;
    ++at;
  }
  return count;
}

// A place among the blocks of lines: a block, an offset in its lines, and the number of the line
// that begins there.
struct LinePlace {
  std::size_t block;
  std::size_t offset;
  std::int64_t number;
  bool before(const LinePlace& other) const {
    return block < other.block || (block == other.block && offset < other.offset);
  }
};

// A line of the blocks, with its LF, and its number.
struct NumberedLine {
  std::string_view text;
  std::int64_t number;
};

// The lines of blocks one after the other, from a place among them on.
class LineCursor {
 public:
  LineCursor(std::span<const LineBlock> blocks, LinePlace from) : blocks_(blocks), at_(from) {}

  // True while the next line begins before place.
  bool before(const LinePlace& place) {
    skip_ended_blocks();
    return at_.before(place);
  }
  // The next line; there must be one.
  NumberedLine next() {
    skip_ended_blocks();
    QUARL_ASSERT(at_.block < blocks_.size(), "LineCursor::next: a line after the last");
    const std::string_view lines = blocks_[at_.block].lines;
    const void* lf = std::memchr(lines.data() + at_.offset, '\n', lines.size() - at_.offset);
    QUARL_ASSERT(lf != nullptr, "Console::write_lines: lines are whole lines, each ending in LF");
    const auto end = static_cast<std::size_t>(static_cast<const char*>(lf) - lines.data()) + 1;
    const NumberedLine line{lines.substr(at_.offset, end - at_.offset), at_.number++};
    at_.offset = end;
    return line;
  }

 private:
  void skip_ended_blocks() {
    while (at_.block < blocks_.size() && at_.offset == blocks_[at_.block].lines.size()) {
      ++at_.block;
      at_ = {at_.block, 0, at_.block < blocks_.size() ? blocks_[at_.block].first_number : 0};
    }
  }

  std::span<const LineBlock> blocks_;
  LinePlace at_;
};

// The text of a line-number line: before, the number in decimal, after.
class NumberLineText {
 public:
  NumberLineText(const LineNumbering& numbering, std::int64_t number) {
    QUARL_ASSERT(numbering.before.size() + numbering.after.size() + digits_room <= text_.size(),
                 "Console::write_lines: a line-number line of a few words");
    char* at = text_.data();
    at = std::copy(numbering.before.begin(), numbering.before.end(), at);
    at = std::to_chars(at, at + digits_room, number).ptr;
    at = std::copy(numbering.after.begin(), numbering.after.end(), at);
    size_ = static_cast<std::size_t>(at - text_.data());
  }
  std::string_view text() const { return {text_.data(), size_}; }

 private:
  static constexpr std::size_t digits_room = 20;
  std::array<char, 128> text_;
  std::size_t size_;
};

}  // namespace

// The last lines of a write_lines, which will stand in the window: where the first of them
// begins, how many they are, the rows they take, and each line with its number and the traces
// of it and of its line-number line, the last's first.
struct Console::StandingLines {
  LinePlace first;
  int count = 0;
  int rows = 0;
  std::array<NumberedLine, screen_rows> lines;
  std::array<WriteTrace, screen_rows> traces;
  std::array<WriteTrace, screen_rows> number_line_traces;
};

// Of many lines written into a window that holds its writes, the last ones are traced once, to
// tell those that will stand (find_lines_standing), and the lines before them pass unseen where
// they may (pass_lines_scrolling_away).
void Console::write_lines(std::span<const LineBlock> blocks, const LineNumbering* numbering) {
  StandingLines standing;
  standing.first = {blocks.size(), 0, 0};
  if (drawing_ == Drawing::lazy && window_.full_width())
    find_lines_standing(blocks, numbering, standing);
  if (!pass_lines_scrolling_away(blocks, numbering, standing)) {
    const LinePlace start{0, 0, blocks.empty() ? 0 : blocks[0].first_number};
    for (LineCursor lines(blocks, start); lines.before(standing.first);) {
      const NumberedLine line = lines.next();
      write_line(line.text, line.number, numbering, nullptr);
    }
  }
  while (standing.count-- > 0) {
    const NumberedLine& line = standing.lines[standing.count];
    write_line(line.text, line.number, numbering, &standing);
  }
}

void Console::write_lines(std::string_view lines) {
  const LineBlock block{lines, 0, 0, false};
  write_lines(std::span(&block, 1), nullptr);
}

// One line, below its line-number line where there is numbering; standing, when not null,
// holds the traces of both, at its count.
void Console::write_line(std::string_view line, std::int64_t number, const LineNumbering* numbering,
                         const StandingLines* standing) {
  if (numbering != nullptr)
    write_number_line(
        *numbering, number,
        standing != nullptr ? &standing->number_line_traces[standing->count] : nullptr);
  write_from_left_edge(line, standing != nullptr ? &standing->traces[standing->count] : nullptr);
}

void Console::write_number_line(const LineNumbering& numbering, std::int64_t number,
                                const WriteTrace* known) {
  set_colour(numbering.colour);
  write_from_left_edge(NumberLineText(numbering, number).text(), known);
  set_colour(numbering.line_colour);
}

// In one write: the CR only moves the cursor to the left edge. known, when not null, is the
// trace of bytes from there.
void Console::write_from_left_edge(std::string_view bytes, const WriteTrace* known) {
  if (!display_) device_.stream("\r");
  used_ = true;
  cursor_.x = 1;
  write(bytes, known);
}

// Counted from the last back, the lines that will stand in the window once all are written:
// those after which the rest take fewer rows than the window has. Each is traced from the left
// edge, and so is its line-number line, until the lines traced take as many rows as the window has
// (the first of them stands, none before it does) or there are no more.
void Console::find_lines_standing(std::span<const LineBlock> blocks, const LineNumbering* numbering,
                                  StandingLines& standing) const {
  for (std::size_t block = blocks.size(); block-- > 0;) {
    const std::string_view lines = blocks[block].lines;
    QUARL_ASSERT(lines.empty() || lines.back() == '\n',
                 "Console::write_lines: lines are whole lines, each ending in LF");
    std::int64_t number = blocks[block].last_number;
    for (std::size_t end = lines.size(); end > 0; --number) {
      if (standing.rows >= window_.height()) return;
      const std::size_t start = start_of_line_ending_at(lines, end);
      const std::string_view line = lines.substr(start, end - start);
      standing.lines[standing.count] = {line, number};
      WriteTrace& trace = standing.traces[standing.count];
      trace = trace_write(line, 1, window_.width(), charset_);
      standing.rows += trace.rows;
      if (numbering != nullptr) {
        WriteTrace& number_line = standing.number_line_traces[standing.count];
        number_line =
            trace_write(NumberLineText(*numbering, number).text(), 1, window_.width(), charset_);
        standing.rows += number_line.rows;
      }
      ++standing.count;
      standing.first = {block, start, number};
      end = start;
    }
  }
}

// The lines before those that stand scroll away unseen when they are enough to bring the cursor
// to the window's bottom row (each takes a row at least): the lines that stand then scroll the
// window by its height at least, and all it showed before them goes. They are then neither
// traced nor kept, their line-number lines not even made; only their bells are left, rung now,
// and the window's writes are held from there. False, having written nothing, when they are too
// few for that, or the console draws each write at once, or writes still go to the device's
// stream.
bool Console::pass_lines_scrolling_away(std::span<const LineBlock> blocks,
                                        const LineNumbering* numbering,
                                        const StandingLines& standing) {
  if (drawing_ != Drawing::lazy || !display_ || !window_.full_width()) return false;
  if (standing.rows < window_.height()) return false;
  const int number_line_bells =
      numbering != nullptr ? count_bells(numbering->before) + count_bells(numbering->after) : 0;
  // Each passed line counts once its LF is found, up to the rows the cursor needs, or all of
  // them where their line-number lines ring.
  const std::int64_t wanted = number_line_bells > 0 ? INT64_MAX : window_.height() - cursor_.y;
  std::int64_t lines = 0;
  std::int64_t bells = 0;
  for (std::size_t block = 0; block <= standing.first.block && block < blocks.size(); ++block) {
    const std::string_view passed = block < standing.first.block
                                        ? blocks[block].lines
                                        : blocks[block].lines.substr(0, standing.first.offset);
    lines += count_line_feeds(passed, wanted - lines);
    QUARL_ASSERT(!blocks[block].without_bells || count_bells(passed) == 0,
                 "Console::write_lines: lines without bells hold no BEL");
    if (!blocks[block].without_bells) bells += count_bells(passed);
  }
  if (lines < window_.height() - cursor_.y) return false;
  used_ = true;
  for (bells += lines * number_line_bells; bells > 0; --bells)
    device_.bell();
  if (held_.holding() && held_.window() != window_) draw_writes_held();
  if (!held_.holding()) held_.start(window_, charset_);
  held_.scroll_all_away();
  cursor_ = {1, window_.height()};
  return true;
}

}  // namespace quarl
