#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "display/status_area.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {

bool FastScan::ready() {
  if (!enabled_) return false;
  const SearchUnits& units = parts_.units;
  accepting_ = units.kind == SearchKind::exclusion_only;
  if (accepting_ && !parts_.sink.takes_raw_runs()) return false;
  // The case key makes the units afresh; the pattern follows.
  const bool case_sensitive = parts_.toggles.case_sensitive;
  if (!built_ || case_sensitive != built_for_case_) {
    built_ = true;
    built_for_case_ = case_sensitive;
    searched_to_ = 0;
    // The exclusion unit, or unit 1, in the forms that matchline looks for: a line without
    // them is accepted in the first case, and cannot match in the other.
    usable_ = pattern_.prepare(accepting_ ? units.exclusion : units.first, case_sensitive,
                               units.blank_line_underscores);
  }
  return usable_;
}

void FastScan::take_lines() {
  if (!ready()) return;
  const LineKernels& kernels = line_kernels();
  DosTextReader& input = parts_.input;
  // One buffer at a time, so that a stop signal is seen within one buffer's lines.
  while (stop_signal() == 0) {
    const long quiet_polls = parts_.con.device().polls_without_key();
    if (quiet_polls <= 0) return;
    const std::string_view text = input.buffered_lines();
    if (text.empty()) return;
    const PlainLineRules rules{quiet_polls, accepting_};
    const PlainLines plain =
        kernels.take_plain_lines(text.data(), lines_before_next_hit(text), rules);
    if (plain.lines == 0) return;  // the next line is one for the per-line steps
    const std::string_view taken = text.substr(0, plain.bytes);
    count_lines(taken, plain.lines);
    input.skip_buffered(plain.bytes);
    // A line that follows in the buffer goes through the per-line steps next, which draw the
    // line counter for it at once. Where the input may end instead (or the buffer is refilled),
    // the counter is drawn here, and the last line taken must be the current line.
    if (!input.line_follows_in_buffer()) {
      if (!parts_.quiet) show_line_counter(parts_.con, parts_.totals.lines_read);
      keep_as_last_line_read(taken);
    }
    if (plain.bytes < text.size()) return;
  }
}

// The bytes of the lines before the line where the unit next holds, or all of text.
std::size_t FastScan::lines_before_next_hit(std::string_view text) {
  const std::uint64_t here = parts_.input.position();
  const std::size_t from =
      searched_to_ > here ? std::min<std::uint64_t>(searched_to_ - here, text.size()) : 0;
  const std::size_t hit = from + pattern_.find(text.data() + from, text.size() - from);
  searched_to_ = here + hit;
  if (hit == text.size()) return hit;
  const void* lf = ::memrchr(text.data(), '\n', hit);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : 0;
}

// What the per-line steps do for each of count lines without a match or a key: count it,
// poll for a key (which none is); in an exclusion-only run also hand it to the sink. The line
// counter only grows, so the screen shows what drawing every number would once a later number
// is drawn.
void FastScan::count_lines(std::string_view lines, std::int64_t count) {
  parts_.con.device().skip_polls(count);
  Totals& totals = parts_.totals;
  // A sink that takes raw runs has no pager, so it never stops in the middle of one.
  if (accepting_) parts_.sink.matched_run(totals.lines_read + 1, count, lines);
  totals.lines_read += count;
}

// Before the buffer is refilled (or found at the end of the input), the last line taken becomes
// the current line, where the per-line steps would have left it.
void FastScan::keep_as_last_line_read(std::string_view lines) {
  const char* const end = lines.data() + lines.size() - 1;  // its LF
  const void* lf_before = ::memrchr(lines.data(), '\n', lines.size() - 1);
  const char* start = lf_before ? static_cast<const char*>(lf_before) + 1 : lines.data();
  std::size_t length = static_cast<std::size_t>(end - start);
  if (length > 0 && start[length - 1] == '\r') --length;
  CurrentLine& line = parts_.line;
  std::memcpy(line.text, start, length);
  line.text[length] = '\n';
  line.text[length + 1] = '\0';
  line.length = strnlen(line.text, length + 1);  // a NUL ends the line's text
  line.make_compare_copy(parts_.toggles.case_sensitive, parts_.units.blank_line_underscores);
}

}  // namespace quarl
