#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "frame/line_steps.h"
#include "platform/dos_text_reader.h"
#include "platform/plain_line.h"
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
      exclusion_only_(parts.searches.in_force().units().kind == SearchKind::exclusion_only),
      decider_(parts.decider),
      accepted_(parts.accepted_runs) {
  accepted_.clear();
}

FastScan::~FastScan() {
  if (reading_ahead_) parts_.input.stop_reading_ahead();
}

bool FastScan::ready() const {
  if (!enabled_) return false;
  // With the display on, each line of an exclusion-only run is a match to show: none for bulk.
  if (exclusion_only_ && !parts_.settings.quiet) return false;
  return parts_.searches.in_force().sieve() != nullptr;
}

// One buffer at a time, so that a stop signal is seen within one buffer's lines.
FastAnswer FastScan::take_batch() {
  if (!ready() || stop_signal() != 0) return FastAnswer::per_line;
  if (reading_ahead_) read_ahead();  // the search in force now, should a key have swapped one in
  // The notes of the readers of a big file, or those of a file taken ahead whole.
  if ((reading_ahead_ || parts_.input.noted()) && parts_.input.noted_step())
    return take_noted(parts_.con.device().polls_without_key());
  // The buffer first: a refill may wait for input, and a key typed meanwhile must be seen at
  // the next line's poll.
  const std::string_view text = parts_.input.buffered_lines();
  if (text.empty()) return FastAnswer::per_line;
  fit_sieve_to(text);
  read_ahead();
  const long polls = parts_.con.device().polls_without_key();
  if (polls <= 0) return FastAnswer::per_line;
  skipped_ = 0;
  return take_from(text, polls);
}

// A big file is read ahead from the block after the first on, once the sieve is fitted to its
// bytes: the readers decide its blocks with the search in force, published again whenever
// another is swapped in (or the sieves were fitted since).
void FastScan::read_ahead() {
  const Search& search = parts_.searches.in_force();
  if (published_ == &search && published_fitted_ == sieve_fitted_) return;
  if (!reading_ahead_) {
    if (no_readers_) return;
    const std::size_t readers = parts_.input.start_readers();
    if (readers == 0 || !decider_.make_room_for(readers)) {
      no_readers_ = true;
      if (readers > 0) parts_.input.stop_reading_ahead();
      return;
    }
  }
  published_ = &search;
  published_fitted_ = sieve_fitted_;
  // With the display on, the readers tell which blocks' records hold no bell, for the lines that
  // scroll away unseen.
  decider_.publish(PublishedSearch{search, exclusion_only_, &search, !parts_.settings.quiet});
  if (!reading_ahead_) parts_.input.read_ahead_with(decider_);
  reading_ahead_ = true;
}

// The lines that the readers decided, from where the input stands, while their notes serve:
// the plain lines are counted, the accepted ones handed to the sink (in bulk where no key can
// act while they are reported). A line on whose poll a key may be waiting is polled here; when
// one is, the line is the per-line steps'.
FastAnswer FastScan::take_noted(long polls) {
  const bool in_bulk = parts_.settings.quiet || !parts_.toggles.paging;
  DosTextReader& input = parts_.input;
  bool last_accepted = false;
  const std::int64_t lines_before = parts_.totals.lines_read;
  for (std::optional<DosTextReader::NotedStep> step = input.noted_step(); step;
       step = input.noted_step()) {
    if (step->decided_with != &parts_.searches.in_force()) {
      input.leave_notes();  // made with another search: the lines are read here
      break;
    }
    if (step->block != accepted_block_) {
      hand_over_accepted();  // their records are of an earlier block's notes
      accepted_block_ = step->block;
      if (stop_signal() != 0) break;
    }
    // The rest of the block's notes at once, where no key can come among them.
    if (in_bulk && take_noted_rest(polls, last_accepted)) continue;
    if (step->lines > 0) {
      const std::int64_t taken = std::min<std::int64_t>(step->lines, polls);
      if (taken > 0) {
        steps_.count_without_key(taken);
        input.take_noted_lines(taken);
        polls -= taken;
        last_accepted = false;
        continue;
      }
      // The next line's poll may find a key: it is polled as the per-line steps poll it.
      show_line_counter();
      if (steps_.count_and_poll()) {
        input.leave_notes();
        return take_polled_line();
      }
      input.take_noted_lines(1);
      polls = parts_.con.device().polls_without_key();
      last_accepted = false;
      continue;
    }
    const std::int64_t count = step->accepted;
    if (count > polls) {
      if (count > 1) {
        input.leave_notes();  // a run of lines with a poll among them: read here
        break;
      }
      show_line_counter();
      if (steps_.count_and_poll()) {
        input.leave_notes();
        return take_polled_line();
      }
      polls = parts_.con.device().polls_without_key() + 1;
    } else {
      steps_.count_without_key(count);
    }
    polls -= count;
    const std::string_view records = step->records;
    input.take_noted_accepted();
    if (in_bulk) {
      accept(records, count, parts_.totals.lines_read - count + 1);
      last_accepted = true;
      continue;
    }
    // Keys at the pager's prompt may change the search or limit the input: the batch starts
    // afresh, with the input standing after the line.
    hand_over_accepted();
    steps_.show_line_counter();
    if (steps_.hand_to_sink(records) == SinkAnswer::stop) return FastAnswer::stop;
    return FastAnswer::go_on;
  }
  end_batch(lines_before, last_accepted);
  return FastAnswer::go_on;
}

// The rest of a block's notes taken at once (see DosTextReader::noted_rest), when no key can be
// waiting at their lines' polls: their lines counted, their accepted lines' records handed on
// in runs, as one run where their lines need not be in a row. False when a poll among them may
// find a key, or nothing is to be taken.
bool FastScan::take_noted_rest(long& polls, bool& last_accepted) {
  DosTextReader& input = parts_.input;
  const DosTextReader::NotedRest rest = input.noted_rest();
  if (rest.lines == 0 || rest.lines > polls) return false;
  const std::int64_t lines_before = parts_.totals.lines_read;
  const BlockNotes& notes = *rest.notes;
  const auto number_of = [&](const NotedLines& noted) {
    return lines_before + (noted.lines_before - rest.lines_here) + 1;
  };
  if (rest.end > rest.first) {
    // Where no line's number is written or shown, the records go as one run.
    if (!parts_.toggles.line_numbers) {
      const NotedLines& first = notes.line(rest.first);
      const NotedLines& last = notes.line(rest.end - 1);
      const std::string_view first_records = notes.records(first);
      const std::string_view last_records = notes.records(last);
      std::int64_t accepted = 0;
      for (std::size_t i = rest.first; i < rest.end; ++i)
        accepted += notes.line(i).count;
      if (accepted_.full()) hand_over_accepted();
      if (accepted_.empty()) accepted_.set_lines_in_a_row(false);
      accepted_.add_apart(
          number_of(first), accepted,
          std::string_view(first_records.data(),
                           static_cast<std::size_t>(last_records.data() + last_records.size() -
                                                    first_records.data())),
          number_of(last) + last.count - 1, notes.records_without_bells());
    } else {
      for (std::size_t i = rest.first; i < rest.end; ++i) {
        const NotedLines& noted = notes.line(i);
        accept(notes.records(noted), noted.count, number_of(noted), notes.records_without_bells());
      }
    }
  }
  last_accepted = rest.end > rest.first && [&] {
    const NotedLines& last = notes.line(rest.end - 1);
    return number_of(last) + last.count - 1 == lines_before + rest.lines;
  }();
  steps_.count_without_key(rest.lines);
  polls -= rest.lines;
  input.take_noted_rest(rest);
  return true;
}

// The line after one polled here that found a key waiting: it goes through the rest of the
// per-line steps.
FastAnswer FastScan::take_polled_line() {
  hand_over_accepted();
  const std::optional<ScanEnd> end = steps_.take_polled_line();
  if (!end) return FastAnswer::go_on;
  return *end == ScanEnd::quiet_stop_key ? FastAnswer::quiet_stop : FastAnswer::stop;
}

// Takes lines from the start of text while each is certain to find no key at its poll: the
// lines in which the sieve passes nowhere, and the lines where it passes when they are plain,
// each decided where it stands.
FastAnswer FastScan::take_from(std::string_view text, long polls) {
  // Where no key can act while accepted lines are reported (a quiet run, or the pager off),
  // they are handed to the sink in bulk, as raw runs.
  const bool in_bulk = parts_.settings.quiet || !parts_.toggles.paging;
  std::size_t at = 0;
  bool last_accepted = false;
  const std::int64_t lines_before = parts_.totals.lines_read;
  SiftedHit hits[hits_at_once];
  while (at < text.size() && polls > 0) {
    // The lines up to a line that is not plain (or the end of the text, or the last that the
    // polls leave), the hit lines among them noted.
    const UnitPattern& sieve = *parts_.searches.in_force().sieve();
    const SiftedHits found =
        line_kernels().sift_hits(text.data() + at, text.size() - at, sieve.sieve(), &sieve.forms(),
                                 PlainLineRules{polls, exclusion_only_}, hits, hits_at_once);
    polls -= found.lines;
    const std::size_t from = at;
    std::int64_t lines_taken = 0;  // of the lines found
    for (std::size_t i = 0; i < found.count; ++i) {
      const SiftedHit& hit = hits[i];
      take_plain_lines(text.substr(at, from + hit.line - at), hit.lines_before - lines_taken,
                       last_accepted);
      at = from + hit.line;
      // The line where the sieve passed, decided where it stands.
      const std::string_view line = text.substr(at, hit.line_end - hit.line);
      if (!parts_.searches.in_force().decides_plain_lines() || !copied_as_it_stands(line)) {
        end_batch(lines_before, last_accepted);
        skip_to(at);
        return FastAnswer::per_line;
      }
      const bool accepted = accepts_plain_line(line, hit.hit - hit.line);
      at += line.size();
      lines_taken = hit.lines_before + 1;
      steps_.count_without_key(1);
      if (!accepted || in_bulk) {
        if (accepted) accept(line, 1, parts_.totals.lines_read);
        last_accepted = accepted;
        continue;
      }
      // Keys at the pager's prompt may have changed the search or limited the input: the batch
      // starts afresh, with the buffer and the search as they are now.
      hand_over_accepted();
      if (show_plain_line(line, at) == SinkAnswer::stop) return FastAnswer::stop;
      return FastAnswer::go_on;
    }
    take_plain_lines(text.substr(at, from + found.bytes - at), found.lines - lines_taken,
                     last_accepted);
    at = from + found.bytes;
    // A line for the per-line steps, a key's poll, or all taken.
    if (found.count < hits_at_once) break;
  }
  end_batch(lines_before, last_accepted);
  skip_to(at);
  return at == text.size() ? FastAnswer::go_on : FastAnswer::per_line;
}

// Plain lines in which the sieve passes nowhere: counted, and when only an exclusion unit was
// given, the matches.
void FastScan::take_plain_lines(std::string_view lines, std::int64_t count, bool& last_accepted) {
  if (count == 0) return;
  if (exclusion_only_) accept(lines, count, parts_.totals.lines_read + 1);
  steps_.count_without_key(count);
  last_accepted = exclusion_only_;
}

// At the end of a batch, where someone may see the screen next (a poll, a wait for input, the
// end), the accepted lines are shown and the counter drawn for the last line counted, in the
// order the per-line steps leave them: the counter before the line when the last line was
// accepted, after the lines shown otherwise.
void FastScan::end_batch(std::int64_t lines_before, bool last_accepted) {
  const bool counted = parts_.totals.lines_read > lines_before;
  if (parts_.settings.quiet || !counted) return hand_over_accepted();
  if (last_accepted) steps_.show_line_counter();
  hand_over_accepted();
  if (!last_accepted) steps_.show_line_counter();
}

// A plain line whose records are its raw bytes (an LF without a CR gets its CR as it is
// written), as the rules of copied lines ask beyond those of plain lines: it holds no NUL, which
// would end its text early.
bool FastScan::copied_as_it_stands(std::string_view line) {
  return std::memchr(line.data(), '\0', line.size()) == nullptr;
}

// Accepted lines wait to be handed over in bulk; the sink gets them before anything else is
// drawn, and before the list runs out of room.
void FastScan::accept(std::string_view lines, std::int64_t count, std::int64_t first_line_number,
                      bool without_bells) {
  if (accepted_.full()) hand_over_accepted();
  // Where no line's number is written or shown, the records that the readers made one after the
  // other go as one run, whatever lines stood between them.
  if (accepted_.empty()) accepted_.set_lines_in_a_row(parts_.toggles.line_numbers);
  accepted_.add(first_line_number, count, lines, without_bells);
}

void FastScan::hand_over_accepted() {
  if (accepted_.empty()) return;
  steps_.hand_runs_to_sink(accepted_);
  accepted_.clear();
}

// The decision of the per-line steps for a plain line, on its raw bytes without their line
// end, in which the sieve's unit holds first at sieve_place.
bool FastScan::accepts_plain_line(std::string_view line, std::size_t sieve_place) const {
  return parts_.searches.in_force().accepts_plain_line(PlainLine::of(line).text, sieve_place);
}

// The sieve is chosen for the bytes of the input, once, from the first buffer that is big
// enough to tell (the start of the file); a smaller one leaves the choice for the next.
void FastScan::fit_sieve_to(std::string_view text) {
  if (sieve_fitted_ || text.size() < fitting_sample) return;
  sieve_fitted_ = true;
  parts_.searches.fit_to(text);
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

// The line counter drawn for the lines counted so far, after the accepted lines before them are
// shown, as the per-line steps draw them.
void FastScan::show_line_counter() {
  hand_over_accepted();
  steps_.show_line_counter();
}

// Moves the input to text offset at, where the per-line steps would stand.
void FastScan::skip_to(std::size_t at) {
  parts_.input.skip_buffered(at - skipped_);
  skipped_ = at;
}

}  // namespace quarl
