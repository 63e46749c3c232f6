#include "frame/fast_scan.h"

#include <algorithm>
#include <cstring>

#include "console/console.h"
#include "display/status_area.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {

// What one pass over the buffered lines took.
struct FastScan::Taken {
  std::size_t bytes = 0;  // the lines taken, from the start of the buffered lines
  bool stopped = false;   // the sink stopped the run on the last line taken
  bool shown = false;     // the last line taken was shown: keys may have changed what follows
  bool case_when_shown = false;  // the case-sensitivity its compare copy is to be made with
};

// Accepted lines in a row that are only written, handed to the sink as one raw run.
class FastScan::RawRun {
 public:
  RawRun(std::string_view text, MatchSink& sink) : text_(text), sink_(sink) {}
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
    sink_.matched_run(first_line_number_, count_, text_.substr(begin_, end_ - begin_));
    count_ = 0;
  }

 private:
  std::string_view text_;
  MatchSink& sink_;
  std::size_t begin_ = 0, end_ = 0;
  std::int64_t count_ = 0;
  std::int64_t first_line_number_ = 0;
};

FastScan::FastScan(const ScanParts& parts, bool enabled)
    : parts_(parts),
      enabled_(enabled),
      exclusion_only_(parts.search.units().kind == SearchKind::exclusion_only),
      generation_(parts.search.generation()) {}

bool FastScan::ready() {
  if (!enabled_) return false;
  if (exclusion_only_ && !parts_.sink.takes_raw_runs()) return false;
  // The case key made the search afresh: where the sieve stopped no longer holds.
  const Search& search = parts_.search;
  if (search.generation() != generation_) {
    generation_ = search.generation();
    searched_to_ = 0;
  }
  return search.sieve() != nullptr;
}

std::optional<ScanEnd> FastScan::take_lines() {
  DosTextReader& input = parts_.input;
  // One buffer at a time, so that a stop signal is seen within one buffer's lines.
  while (ready() && stop_signal() == 0) {
    // The buffer first: a refill may wait for input, and a key typed meanwhile must be seen
    // at the next line's poll.
    const std::string_view text = input.buffered_lines();
    if (text.empty()) return std::nullopt;
    const long polls = parts_.con.device().polls_without_key();
    if (polls <= 0) return std::nullopt;
    const Taken taken = take_from(text, polls);  // the lines taken are skipped in the input
    if (taken.bytes == 0) return std::nullopt;   // the next line is one for the per-line steps
    // A line that follows in the buffer goes through the per-line steps or this path next,
    // which draw the line counter for it. Where the input may end instead (or the buffer is
    // refilled), the counter is drawn here, and the last line taken must be the current line.
    // A line that was shown is the current line already, with its counter drawn; its compare
    // copy is made only where it may stay the current line, with the case it was read under.
    const bool line_follows = input.line_follows_in_buffer();
    if (taken.shown && (taken.stopped || !line_follows)) {
      parts_.line.make_compare_copy(
          CompareBytes(taken.case_when_shown, parts_.search.units().blank_line_underscores));
    } else if (!taken.shown && !line_follows) {
      if (!parts_.quiet) show_line_counter(parts_.con, parts_.totals.lines_read);
      keep_as_last_line_read(text.substr(0, taken.bytes));
    }
    if (taken.stopped) return ScanEnd::stop_key;
    if (taken.bytes < text.size() && !taken.shown) return std::nullopt;
  }
  return std::nullopt;
}

// Takes lines from the start of text while each is certain to find no key at its poll: the
// lines before the next place where the sieve passes, then that place's line when it is plain.
FastScan::Taken FastScan::take_from(std::string_view text, long polls) {
  const LineKernels& kernels = line_kernels();
  MatchSink& sink = parts_.sink;
  RawRun run(text, sink);
  Taken taken;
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
      count_lines(lines_before);
      polls -= lines_before;
    }
    at += bytes_before;
    if (!through_hit_line) break;  // a line for the per-line steps, a key's poll, or all taken

    // The line where the sieve passed: it holds the exclusion unit in an exclusion-only run,
    // else it is decided where it stands.
    const std::string_view line = text.substr(hit_line, end - hit_line);
    if (!exclusion_only_ && (!parts_.search.decides_plain_lines() || !copied_as_it_stands(line)))
      break;
    const bool accepted = !exclusion_only_ && accepts_plain_line(line);
    count_lines(1);
    --polls;
    const std::size_t line_at = at;
    at += line.size();
    if (!accepted) {
      run.hand_over();
      continue;
    }
    if (sink.takes_raw_runs()) {
      run.add(line_at, line.size(), 1, parts_.totals.lines_read);
      continue;
    }
    run.hand_over();
    // Without paging nothing waits for a key while a line is shown, so nothing can change what
    // follows, and the batch goes on; with paging the pager may wait, and keys there may limit
    // the input (K opening the capture file that is the input): the input stands after the
    // line, as the per-line steps leave it, and the batch starts afresh after it, text being
    // no longer valid.
    const bool pages = parts_.toggles.paging;
    if (pages) parts_.input.skip_buffered(at);
    taken.case_when_shown = parts_.toggles.case_sensitive;
    taken.stopped = show_plain_line(line, pages) == SinkAnswer::stop;
    if (!pages && !taken.stopped) continue;
    if (!pages) parts_.input.skip_buffered(at);
    taken.shown = true;
    taken.bytes = at;
    return taken;
  }
  run.hand_over();
  parts_.input.skip_buffered(at);
  taken.bytes = at;
  return taken;
}

// The offset in text of the start of the line where the sieve next passes from at on, or the
// end of text.
std::size_t FastScan::lines_before_next_hit(std::string_view text, std::size_t at) {
  const std::uint64_t here = parts_.input.position() + at;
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

// A plain line whose records are its raw bytes, as the rules of copied lines ask beyond those
// of plain lines: it ends with CR LF, and holds no NUL (which would end its text early).
bool FastScan::copied_as_it_stands(std::string_view line) {
  return line.size() >= 2 && line[line.size() - 2] == '\r' &&
         std::memchr(line.data(), '\0', line.size()) == nullptr;
}

// The decision of the per-line steps for a plain line, on its raw bytes without their CR LF.
bool FastScan::accepts_plain_line(std::string_view line) const {
  return parts_.search.accepts_plain_line(line.substr(0, line.size() - 2),
                                          parts_.toggles.whole_words);
}

// What the per-line steps do for each of count lines up to their decision: count it and poll
// for a key (which none is). The line counter only grows, so the screen shows what drawing
// every number would once a later number is drawn.
void FastScan::count_lines(std::int64_t count) {
  parts_.con.device().skip_polls(count);
  parts_.totals.lines_read += count;
}

// An accepted plain line that is shown: the current line (but for its compare copy, which the
// sink does not read) as the per-line steps have it when they hand it to the sink. The line
// counter is drawn when the pager may wait for keys; otherwise the counter drawn at the end of
// the batch, or for a later line, covers it before anyone sees the screen.
SinkAnswer FastScan::show_plain_line(std::string_view line, bool draw_counter) {
  set_current_line(line.substr(0, line.size() - 2));  // without its CR LF
  const std::int64_t line_number = parts_.totals.lines_read;
  if (draw_counter) show_line_counter(parts_.con, line_number);
  return parts_.sink.matched(line_number, parts_.line.as_read());
}

// Before the buffer is refilled (or found at the end of the input), the last line taken becomes
// the current line, where the per-line steps would have left it.
void FastScan::keep_as_last_line_read(std::string_view lines) {
  const char* const end = lines.data() + lines.size() - 1;  // its LF
  const void* lf_before = ::memrchr(lines.data(), '\n', lines.size() - 1);
  const char* start = lf_before ? static_cast<const char*>(lf_before) + 1 : lines.data();
  std::size_t length = static_cast<std::size_t>(end - start);
  if (length > 0 && start[length - 1] == '\r') --length;
  set_current_line({start, length});
  parts_.line.make_compare_copy(parts_.search.compare_bytes());
}

// A line taken where it stands, its text without its line end, as read_line stores it: with
// its LF, its text ending at a NUL it may hold.
static_assert(plain_line_most_before_lf + 2 <= line_buffer_size,
              "a plain line's text, its LF and the NUL fit the line buffer");
void FastScan::set_current_line(std::string_view text) {
  CurrentLine& line = parts_.line;
  std::memcpy(line.text, text.data(), text.size());
  line.text[text.size()] = '\n';
  line.text[text.size() + 1] = '\0';
  line.length = strnlen(line.text, text.size() + 1);
}

}  // namespace quarl
