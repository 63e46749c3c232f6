#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "frame/line_steps.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {

// Accepted lines in a row that are only written, handed to the sink as one raw run.
class FastScan::RawRun {
 public:
  RawRun(std::string_view text, LineSteps& steps) : text_(text), steps_(steps) {}
  ~RawRun() { hand_over(); }

  // Adds the lines of text[at, at + bytes), the first numbered first_line_number.
  void add(std::size_t at, std::size_t bytes, std::int64_t lines, std::int64_t first_line_number) {
    if (count_ > 0 && at != end_) hand_over();
    if (count_ == 0) {
      begin_ = at;
      first_line_number_ = first_line_number;
    }
    end_ = at + bytes;
    count_ += lines;
  }
  void hand_over() {
    if (count_ == 0) return;
    steps_.hand_run_to_sink(first_line_number_, count_, text_.substr(begin_, end_ - begin_));
    count_ = 0;
  }

 private:
  std::string_view text_;
  LineSteps& steps_;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t count_ = 0;
  std::int64_t first_line_number_ = 0;
};

FastScan::FastScan(const ScanParts& parts, LineSteps& steps, bool enabled)
    : parts_(parts),
      steps_(steps),
      enabled_(enabled),
      exclusion_only_(parts.search.units().kind == SearchKind::exclusion_only),
      generation_(parts.search.generation()) {}

bool FastScan::ready() {
  if (!enabled_) return false;
  // With the display on, each line of an exclusion-only run is a match to show: none for bulk.
  if (exclusion_only_ && !parts_.settings.quiet) return false;
  // The case key made the search afresh: where the sieve stopped no longer holds.
  const Search& search = parts_.search;
  if (search.generation() != generation_) {
    generation_ = search.generation();
    searched_to_ = 0;
  }
  return search.sieve() != nullptr;
}

// One buffer at a time, so that a stop signal is seen within one buffer's lines.
FastAnswer FastScan::take_batch() {
  if (!ready() || stop_signal() != 0) return FastAnswer::per_line;
  // The buffer first: a refill may wait for input, and a key typed meanwhile must be seen at
  // the next line's poll.
  const std::string_view text = parts_.input.buffered_lines();
  if (text.empty()) return FastAnswer::per_line;
  const long polls = parts_.con.device().polls_without_key();
  if (polls <= 0) return FastAnswer::per_line;
  text_offset_ = parts_.input.position();
  skipped_ = 0;
  return take_from(text, polls);
}

// Takes lines from the start of text while each is certain to find no key at its poll: the
// lines before the next place where the sieve passes, then that place's line when it is plain.
FastAnswer FastScan::take_from(std::string_view text, long polls) {
  const LineKernels& kernels = line_kernels();
  // A quiet run shows nothing: accepted lines go to the sink as raw runs.
  const bool shows_nothing = parts_.settings.quiet;
  RawRun run(text, steps_);
  std::size_t at = 0;
  while (at < text.size() && polls > 0) {
    // The lines before the place where the sieve passes, and that place's line, in one pass of
    // the kernel: when it takes them all, the last is plain by the rules of the lines before.
    const std::size_t hit_line = lines_before_next_hit(text, at);
    const std::size_t end = hit_line < text.size() ? line_end(text, hit_line) : text.size();
    const PlainLines plain = kernels.take_plain_lines(text.data() + at, end - at,
                                                      PlainLineRules{polls, exclusion_only_});
    const bool through_hit_line = hit_line < text.size() && at + plain.bytes == end;
    const std::int64_t lines_before = plain.lines - (through_hit_line ? 1 : 0);
    const std::size_t bytes_before = through_hit_line ? hit_line - at : plain.bytes;
    if (lines_before > 0) {
      if (exclusion_only_) run.add(at, bytes_before, lines_before, parts_.totals.lines_read + 1);
      count_lines_not_shown(lines_before, at + bytes_before);
      polls -= lines_before;
    }
    at += bytes_before;
    if (!through_hit_line) break;  // a line for the per-line steps, a key's poll, or all taken

    // The line where the sieve passed: it holds the exclusion unit in an exclusion-only run,
    // else it is decided where it stands.
    const std::string_view line = text.substr(hit_line, end - hit_line);
    if (!exclusion_only_ && (!parts_.search.decides_plain_lines() || holds_nul(line))) break;
    const bool accepted = !exclusion_only_ && accepts_plain_line(line);
    const std::size_t line_at = at;
    at += line.size();
    --polls;
    if (!accepted) {
      run.hand_over();
      count_lines_not_shown(1, at);
      continue;
    }
    steps_.count_without_key(1);
    if (shows_nothing) {
      run.add(line_at, line.size(), 1, parts_.totals.lines_read);
      continue;
    }
    run.hand_over();
    const bool pages = parts_.toggles.paging;
    if (show_plain_line(line, at, pages) == SinkAnswer::stop) return FastAnswer::stop;
    // Keys at the pager's prompt may have changed the search or limited the input: the batch
    // starts afresh, with the buffer and the search as they are now. Without paging no key is
    // read while a line is shown.
    if (pages) return FastAnswer::go_on;
  }
  run.hand_over();
  skip_to(at);
  return at == text.size() ? FastAnswer::go_on : FastAnswer::per_line;
}

// The offset in text of the start of the line where the sieve next passes from at on, or the
// end of text.
std::size_t FastScan::lines_before_next_hit(std::string_view text, std::size_t at) {
  const std::uint64_t here = text_offset_ + at;
  const std::size_t rest = text.size() - at;
  const std::size_t from =
      searched_to_ > here
          ? static_cast<std::size_t>(std::min<std::uint64_t>(searched_to_ - here, rest))
          : 0;
  const std::size_t hit = from + parts_.search.sieve()->find(text.data() + at + from, rest - from);
  searched_to_ = here + hit;
  if (hit == rest) return text.size();
  const void* lf = ::memrchr(text.data() + at, '\n', hit);
  return lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1 : at;
}

// One past the LF that ends the line starting at from; the buffered lines end with an LF.
std::size_t FastScan::line_end(std::string_view text, std::size_t from) {
  const void* lf = std::memchr(text.data() + from, '\n', text.size() - from);
  return static_cast<std::size_t>(static_cast<const char*>(lf) - text.data()) + 1;
}

// A NUL ends a line's text early, so that the line is not copied as it stands, as the rules of
// copied lines ask beyond those of plain lines.
bool FastScan::holds_nul(std::string_view line) {
  return std::memchr(line.data(), '\0', line.size()) != nullptr;
}

// A plain line's text: its raw bytes without its LF or CR LF.
std::string_view FastScan::text_of(std::string_view line) {
  const std::size_t end = line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
  return line.substr(0, line.size() - end);
}

// The decision of the per-line steps for a plain line, on its raw bytes without their line end.
bool FastScan::accepts_plain_line(std::string_view line) const {
  return parts_.search.accepts_plain_line(text_of(line), parts_.toggles.whole_words);
}

// An accepted plain line that ends at text offset after, shown: its counter is drawn where
// anyone may see it before a later one (with paging on the pager may wait at once), the input
// stands after it as the per-line steps leave it for the keys at the pager's prompt (K opening
// the capture file that is the input limits the input there), and the sink gets its raw bytes.
SinkAnswer FastScan::show_plain_line(std::string_view line, std::size_t after, bool pages) {
  if (pages || !counter_covered_after(after)) steps_.show_line_counter();
  skip_to(after);
  return steps_.hand_to_sink(line);
}

// Lines not shown, the last of them ending at text offset after: counted, their polls skipped,
// and the counter drawn for the last unless a later line's covers it.
void FastScan::count_lines_not_shown(std::int64_t lines, std::size_t after) {
  steps_.count_without_key(lines);
  if (!parts_.settings.quiet && !counter_covered_after(after)) steps_.show_line_counter();
}

// True when the counter drawn now would be covered by a later one before anyone can see the
// screen (the device looks at it only at a poll that is not skipped, a wait for a key or for
// input, and at the end): the line after text offset after is whole in the buffer, so the
// per-line steps or this path count it, and draw its counter, before any read that may wait,
// and before the end of the input.
bool FastScan::counter_covered_after(std::size_t after) const {
  return parts_.input.line_buffered_after(after - skipped_);
}

// Moves the input to text offset at, where the per-line steps would stand.
void FastScan::skip_to(std::size_t at) {
  parts_.input.skip_buffered(at - skipped_);
  skipped_ = at;
}

}  // namespace quarl
