#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "frame/line_steps.h"
#include "platform/block_notes.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

// The fewest bytes the sieve is chosen on.
constexpr std::size_t fitting_sample = 4096;

}  // namespace

FastScan::FastScan(const ScanParts& parts, LineSteps& steps, bool enabled)
    : parts_(parts),
      steps_(steps),
      enabled_(enabled),
      exclusion_only_(parts.search.units().kind == SearchKind::exclusion_only) {
  // Before the first block is read, so that every block is noted where it is read.
  if (ready()) sift_ahead();
}

bool FastScan::ready() const {
  if (!enabled_) return false;
  // With the display on, each line of an exclusion-only run is a match to show: none for bulk.
  if (exclusion_only_ && !parts_.settings.quiet) return false;
  return parts_.search.sieve() != nullptr;
}

// One buffer at a time, so that a stop signal is seen within one buffer's lines.
FastAnswer FastScan::take_batch() {
  if (!ready() || stop_signal() != 0) return FastAnswer::per_line;
  // The buffer first: a refill may wait for input, and a key typed meanwhile must be seen at
  // the next line's poll.
  const std::string_view text = parts_.input.buffered_lines();
  if (text.empty()) return FastAnswer::per_line;
  fit_sieve_to(text);
  const long polls = parts_.con.device().polls_without_key();
  if (polls <= 0) return FastAnswer::per_line;
  if (sifting_ahead_ != sieve_number()) sift_ahead();
  noted_.look_at(parts_.input.buffer_notes(), sieve_number(), text);
  skipped_ = 0;
  return take_from(text, polls);
}

// The number of the search's sieve as the read-ahead knows it: none is 0. The lines noted are
// those where the sieve's unit holds, whatever pair of its bytes the sieve is made of: the number
// changes with the unit's forms (a new generation of the search) and with the unit it is of.
std::uint64_t FastScan::sieve_number() const {
  const Search& search = parts_.search;
  return search.generation() * 3 + static_cast<std::uint64_t>(search.sieve_role()) + 1;
}

// The read-ahead notes the blocks it reads with the search's sieve as it is now, so that the
// lines of a block are found where the block is read; blocks noted with another sieve number
// (the case key made the search afresh) are sifted here instead.
void FastScan::sift_ahead() {
  sifting_ahead_ = sieve_number();
  const UnitPattern& sieve = *parts_.search.sieve();
  parts_.input.sift_ahead_with(
      BlockSieve{sieve.sieve(), sieve.forms(), exclusion_only_, sifting_ahead_});
}

// The lines from text offset at on, and the hit line after them, as sift_lines finds them: from
// the notes that the read-ahead made of the block, when they tell, else by sifting the text.
NotedLines::Answer FastScan::next_lines(std::string_view text, std::size_t at, long polls) {
  if (const std::optional<NotedLines::Answer> noted = noted_.answer(at, polls)) return *noted;
  const UnitPattern& sieve = *parts_.search.sieve();
  const SiftedLines found =
      line_kernels().sift_lines(text.data() + at, text.size() - at, sieve.sieve(), &sieve.forms(),
                                PlainLineRules{polls, exclusion_only_});
  noted_.taken(at, found);
  return {found};
}

// Takes lines from the start of text while each is certain to find no key at its poll: the
// lines in which the sieve passes nowhere, then the line where it passes when that line is
// plain, which is decided where it stands.
FastAnswer FastScan::take_from(std::string_view text, long polls) {
  // Where no key can act while accepted lines are reported (a quiet run, or the pager off),
  // they are handed to the sink in bulk, as raw runs.
  const bool in_bulk = parts_.settings.quiet || !parts_.toggles.paging;
  std::size_t at = 0;
  while (at < text.size() && polls > 0) {
    // The lines before the one where the unit holds, and that line.
    const NotedLines::Answer next = next_lines(text, at, polls);
    const SiftedLines& found = next.found;
    if (found.lines > 0) {
      if (exclusion_only_) {
        accept(text.substr(at, found.bytes), found.lines, parts_.totals.lines_read + 1);
      }
      count_lines(found.lines, at + found.bytes);
      polls -= found.lines;
    }
    const std::size_t line_at = at + found.bytes;
    at = line_at;
    if (next.notes_end) continue;  // the rest is sifted here
    if (!found.has_hit()) break;   // a line for the per-line steps, a key's poll, or all taken

    // The line where the sieve passed, decided where it stands.
    const std::string_view line = text.substr(line_at, found.hit_line_end - found.bytes);
    if (!parts_.search.decides_plain_lines() || !copied_as_it_stands(line)) break;
    const bool accepted = accepts_plain_line(line, found.hit - found.bytes);
    at += line.size();
    --polls;
    if (!accepted || in_bulk) {
      count_lines(1, at);
      if (accepted) accept(line, 1, parts_.totals.lines_read);
      continue;
    }
    // Keys at the pager's prompt may have changed the search or limited the input: the batch
    // starts afresh, with the buffer and the search as they are now.
    steps_.count_without_key(1);
    hand_over_accepted();
    if (show_plain_line(line, at) == SinkAnswer::stop) return FastAnswer::stop;
    return FastAnswer::go_on;
  }
  hand_over_accepted();
  skip_to(at);
  return at == text.size() ? FastAnswer::go_on : FastAnswer::per_line;
}

// A plain line whose records are its raw bytes (an LF without a CR gets its CR as it is
// written), as the rules of copied lines ask beyond those of plain lines: it holds no NUL, which
// would end its text early.
bool FastScan::copied_as_it_stands(std::string_view line) {
  return std::memchr(line.data(), '\0', line.size()) == nullptr;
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

// A plain line's text: its raw bytes without its LF or CR LF.
std::string_view FastScan::text_of(std::string_view line) {
  const std::size_t end = line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
  return line.substr(0, line.size() - end);
}

// The decision of the per-line steps for a plain line, on its raw bytes without their line
// end, in which the sieve's unit holds first at sieve_place.
bool FastScan::accepts_plain_line(std::string_view line, std::size_t sieve_place) const {
  return parts_.search.accepts_plain_line(text_of(line), parts_.toggles.whole_words, sieve_place);
}

// The sieve is chosen for the bytes of the input, once, from the first buffer that is big
// enough to tell (the start of the file); a smaller one leaves the choice for the next.
void FastScan::fit_sieve_to(std::string_view text) {
  if (sieve_fitted_ || text.size() < fitting_sample) return;
  sieve_fitted_ = true;
  parts_.search.fit_sieve_to(text);
  sift_ahead();  // the same forms, with the pair chosen now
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

// Lines taken, the last of them ending at text offset after: counted, their polls skipped, and
// the counter drawn for the last unless a later line's covers it.
void FastScan::count_lines(std::int64_t lines, std::size_t after) {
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
