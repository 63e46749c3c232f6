#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "frame/line_steps.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {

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
  // Where no key can act while accepted lines are reported (a quiet run, or the pager off),
  // they are handed to the sink in bulk, as raw runs.
  const bool in_bulk = parts_.settings.quiet || !parts_.toggles.paging;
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
      if (exclusion_only_) {
        accept(text.substr(at, bytes_before), lines_before, parts_.totals.lines_read + 1);
      }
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
    at += line.size();
    --polls;
    if (!accepted) {
      count_lines_not_shown(1, at);
      continue;
    }
    steps_.count_without_key(1);
    if (in_bulk) {
      if (!parts_.settings.quiet && !counter_covered_after(at)) show_line_counter();
      accept(line, 1, parts_.totals.lines_read);
      continue;
    }
    // Keys at the pager's prompt may have changed the search or limited the input: the batch
    // starts afresh, with the buffer and the search as they are now.
    hand_over_accepted();
    if (show_plain_line(line, at) == SinkAnswer::stop) return FastAnswer::stop;
    return FastAnswer::go_on;
  }
  hand_over_accepted();
  skip_to(at);
  return at == text.size() ? FastAnswer::go_on : FastAnswer::per_line;
}

// Accepted lines wait to be handed over in bulk; the sink gets them before anything else is
// drawn, and before the list runs out of room.
void FastScan::accept(std::string_view lines, std::int64_t count, std::int64_t first_line_number) {
  if (accepted_.full()) hand_over_accepted();
  accepted_.add(first_line_number, count, lines);
}

void FastScan::hand_over_accepted() {
  if (accepted_.empty()) return;
  steps_.hand_runs_to_sink(accepted_);
  accepted_.clear();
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

// An accepted plain line that ends at text offset after, shown with the pager on: its counter is
// drawn (the pager may wait at once), the input stands after it as the per-line steps leave it
// for the keys at the pager's prompt (K opening the capture file that is the input limits the
// input there), and the sink gets its raw bytes.
SinkAnswer FastScan::show_plain_line(std::string_view line, std::size_t after) {
  show_line_counter();
  skip_to(after);
  return steps_.hand_to_sink(line);
}

// Lines not shown, the last of them ending at text offset after: counted, their polls skipped,
// and the counter drawn for the last unless a later line's covers it.
void FastScan::count_lines_not_shown(std::int64_t lines, std::size_t after) {
  steps_.count_without_key(lines);
  if (!parts_.settings.quiet && !counter_covered_after(after)) show_line_counter();
}

// The line counter drawn for the lines counted so far, after the accepted lines before them are
// shown, as the per-line steps draw them.
void FastScan::show_line_counter() {
  hand_over_accepted();
  steps_.show_line_counter();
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
