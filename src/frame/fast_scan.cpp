#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "display/status_area.h"
#include "frame/run_state.h"
#include "frame/scan_loop.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"
#include "search/matchline.h"

namespace quarl {
namespace {

bool output_mode(const RunState& rs) {
  return rs.ofile || rs.afile;
}

// How many copies acceptline writes of each accepted line.
int copies_of_each_match(const RunState& rs) {
  return (rs.kon ? 1 : 0) + (!rs.ohold && output_mode(rs) ? 1 : 0);
}

// Lines accepted in bulk must leave the records acceptline writes for a quiet run: the line
// alone, once, with no line-number record.
bool bulk_acceptance_fits(const RunState& rs) {
  return rs.q && !rs.lnum && copies_of_each_match(rs) == 1;
}

}  // namespace

bool FastScan::ready() {
  if (rs_.plain_scan) return false;
  const int mode = match_mode(rs_);
  accepting_ = mode == 0;
  if (accepting_ && !bulk_acceptance_fits(rs_)) return false;
  // A case key prepares the units afresh; the pattern follows.
  if (mode != built_for_mode_ || rs_.Case != built_for_case_) {
    built_for_mode_ = mode;
    built_for_case_ = rs_.Case;
    searched_to_ = 0;
    // The exclusion unit, or unit 1, in the forms that matchline looks for: a line without
    // them is accepted in the first case, and cannot match in the other.
    usable_ = accepting_
                  ? pattern_.prepare(rs_.nsrch, text_or_empty(rs_.np), rs_.npl, rs_.Case, rs_.uline)
                  : pattern_.prepare(rs_.su1, rs_.alt1 ? text_or_empty(rs_.sp1) : nullptr, rs_.sul1,
                                     rs_.Case, rs_.uline);
  }
  return usable_;
}

void FastScan::take_lines(Console& con) {
  if (!ready()) return;
  const LineKernels& kernels = line_kernels();
  // One buffer at a time, so that a stop signal is seen within one buffer's lines.
  while (stop_signal() == 0) {
    const long quiet_polls = con.device().polls_without_key();
    if (quiet_polls <= 0) return;
    const std::string_view text = rs_.infp.buffered_lines();
    if (text.empty()) return;
    const PlainLineRules rules{quiet_polls, accepting_};
    const PlainLines plain =
        kernels.take_plain_lines(text.data(), lines_before_next_hit(text), rules);
    if (plain.lines == 0) return;  // the next line is one for the per-line steps
    const std::string_view taken = text.substr(0, plain.bytes);
    count_lines(con, taken, plain.lines);
    rs_.infp.skip_buffered(plain.bytes);
    // A line that follows in the buffer goes through the per-line steps next, which draw the
    // line counter for it at once. Where the input may end instead (or the buffer is refilled),
    // the counter is drawn here, and the last line taken must be in line and cline.
    if (!rs_.infp.line_follows_in_buffer()) {
      if (!rs_.q) show_line_counter(rs_, con);
      keep_as_last_line_read(taken);
    }
    if (plain.bytes < text.size()) return;
  }
}

// The bytes of the lines before the line where the unit next holds, or all of text.
std::size_t FastScan::lines_before_next_hit(std::string_view text) {
  const std::uint64_t here = rs_.infp.position();
  const std::size_t from =
      searched_to_ > here ? std::min<std::uint64_t>(searched_to_ - here, text.size()) : 0;
  const std::size_t hit = from + pattern_.find(text.data() + from, text.size() - from);
  searched_to_ = here + hit;
  if (hit == text.size()) return hit;
  const void* lf = ::memrchr(text.data(), '\n', hit);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : 0;
}

// What the per-line steps do for each of count lines without a match or a key: count it,
// poll for a key (which none is); in a quiet exclusion-only run also accept it. The line
// counter only grows, so the screen shows what drawing every number would once a later number
// is drawn.
void FastScan::count_lines(Console& con, std::string_view lines, std::int64_t count) {
  con.device().skip_polls(count);
  if (accepting_) accept_lines(lines, count);
  rs_.lineno += count;
}

// acceptline for plain lines in a quiet exclusion-only run, whose records are the lines as
// read: plain lines end with CR LF, so their raw bytes are the records as written.
void FastScan::accept_lines(std::string_view lines, std::int64_t count) {
  if (!rs_.gotfirst) {
    rs_.first = rs_.lineno + 1;
    rs_.gotfirst = 1;
  }
  rs_.outfp.write_dos_text(lines);
  rs_.matches += count;
  rs_.last = rs_.lineno + count;
}

// Before the buffer is refilled (or found at the end of the input), the last line taken goes
// to line and cline, where the per-line steps would have left it.
void FastScan::keep_as_last_line_read(std::string_view lines) {
  const char* const end = lines.data() + lines.size() - 1;  // its LF
  const void* lf_before = ::memrchr(lines.data(), '\n', lines.size() - 1);
  const char* start = lf_before ? static_cast<const char*>(lf_before) + 1 : lines.data();
  std::size_t length = static_cast<std::size_t>(end - start);
  if (length > 0 && start[length - 1] == '\r') --length;
  std::memcpy(rs_.line, start, length);
  rs_.line[length] = '\n';
  rs_.line[length + 1] = '\0';
  rs_.line_length = strnlen(rs_.line, length + 1);  // a NUL ends the line's text
  make_compare_copy(rs_);
}

}  // namespace quarl
