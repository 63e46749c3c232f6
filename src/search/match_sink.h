#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/assertion.h"

namespace quarl {

// Whether the scan goes on after an accepted line.
enum class SinkAnswer { go_on, stop };

// Accepted plain lines taken in bulk, oldest first, as runs of lines whose bytes stand in a
// row: each run's raw bytes (plain lines: no NUL, no CR but one just before an LF, each ending
// in LF or CR LF), how many lines it holds, the number of its first and of its last. The lines
// of a run are in a row in the input too (numbered one after the other), unless the runs are
// made for a sink that needs no line's number but the first and last (a run without line
// numbers, where none is written or shown): lines whose bytes follow each other (records made one
// after the other) then join a run whatever lines stood between them. The runs may be known to
// hold no BEL (their lines were looked through where their records were made). The bytes need to
// live only while the runs are handed over; at most capacity runs are held.
class LineRuns {
 public:
  struct Run {
    std::int64_t first_line_number;
    std::int64_t count;
    std::string_view lines;
    std::int64_t last_line_number;
    // The lines are numbered one after the other: first_line_number + count - 1 is the last.
    bool in_a_row() const { return last_line_number == first_line_number + count - 1; }
  };
  static constexpr std::size_t capacity = 512;

  // Runs whose lines must be in a row (the default), or that may join lines with others between
  // them (see above).
  explicit LineRuns(bool lines_in_a_row = true) : lines_in_a_row_(lines_in_a_row) {}
  void set_lines_in_a_row(bool in_a_row) {
    QUARL_ASSERT(size_ == 0, "the runs' kind is set while none is held");
    lines_in_a_row_ = in_a_row;
  }

  // Adds count lines, the first numbered first_line_number: to the last run when their bytes
  // follow it (and, where the lines are to be in a row, their numbers), else as a run of their
  // own (there must be room for one). without_bells: the lines are known to hold no BEL.
  void add(std::int64_t first_line_number, std::int64_t count, std::string_view lines,
           bool without_bells = false) {
    note_bells(without_bells);
    QUARL_ASSERT(count > 0 && !lines.empty() && lines.back() == '\n',
                 "LineRuns::add: lines are whole lines, each ending in LF");
    const std::int64_t last_line_number = first_line_number + count - 1;
    if (size_ > 0) {
      Run& last = runs_[size_ - 1];
      if (last.lines.data() + last.lines.size() == lines.data() &&
          (!lines_in_a_row_ || last.last_line_number + 1 == first_line_number)) {
        last.count += count;
        last.lines = std::string_view(last.lines.data(), last.lines.size() + lines.size());
        last.last_line_number = last_line_number;
        return;
      }
    }
    QUARL_ASSERT(size_ < capacity, "LineRuns::add: a new run when the runs are full()");
    runs_[size_++] = Run{first_line_number, count, lines, last_line_number};
  }
  // Adds a run of count lines not in a row, numbered from first_line_number to last_line_number
  // (for runs that need not be in a row; there must be room for one).
  void add_apart(std::int64_t first_line_number, std::int64_t count, std::string_view lines,
                 std::int64_t last_line_number, bool without_bells) {
    QUARL_ASSERT(!lines_in_a_row_ && size_ < capacity,
                 "LineRuns::add_apart: runs not in a row, and room for one more");
    QUARL_ASSERT(count > 0 && !lines.empty() && lines.back() == '\n',
                 "LineRuns::add_apart: lines are whole lines, each ending in LF");
    note_bells(without_bells);
    runs_[size_++] = Run{first_line_number, count, lines, last_line_number};
  }
  void clear() { size_ = 0; }
  // Every run held is known to hold no BEL.
  bool without_bells() const { return without_bells_; }
  bool full() const { return size_ == capacity; }
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const Run& operator[](std::size_t index) const {
    QUARL_ASSERT(index < size_, "LineRuns: a run past the last");
    return runs_[index];
  }
  const Run& back() const {
    QUARL_ASSERT(size_ > 0, "LineRuns::back: no run");
    return runs_[size_ - 1];
  }

 private:
  void note_bells(bool without_bells) {
    without_bells_ = (size_ == 0 || without_bells_) && without_bells;
  }

  std::array<Run, capacity> runs_{};
  std::size_t size_ = 0;
  bool lines_in_a_row_ = true;
  bool without_bells_ = false;
};

// Where finding a line meets reporting it. Both ways of scanning (the per-line steps and the
// bulk path) hand every accepted line here, and only here is it decided what an accepted line
// does: its records, its place on the screen, the counts of matches and first and last line.
class MatchSink {
 public:
  virtual ~MatchSink() = default;

  // One accepted line, as read: its bytes up to its first NUL, with its LF when it had one; or
  // a plain line's raw bytes, whose LF may have a CR just before it, which belongs to the line
  // end (the line's records end in CR LF either way, and the CR is not shown). The bytes need
  // to live only for the call. stop when a key at the pager's prompt stopped the run, which
  // then leaves this line uncounted.
  virtual SinkAnswer matched(std::int64_t line_number, std::string_view line) = 0;

  // Accepted plain lines taken in bulk (see LineRuns): the effects of a call of matched for each
  // line in turn, where no key can act between them and none of them waits: in a quiet run,
  // where nothing is shown, and with the display on while the pager is off.
  virtual void matched_runs(const LineRuns& runs) = 0;

  // The input is to wait for more: what the accepted lines so far left in files goes there
  // now, whole lines of it, for the next program of a pipe (or someone watching the file).
  virtual void input_waits() = 0;
};

}  // namespace quarl
