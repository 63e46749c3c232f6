#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "frame/scan_loop.h"

namespace quarl {

// The scan's fast path. It takes lines in bulk, straight from the reader's buffer, and leaves
// behind everything the per-line steps would have left (counters, records, the screen, the
// device's polls, the last line read):
// - lines that cannot match: the vector sieve looks for unit 1 (or the exclusion unit) and the
//   line ends before the place where it may stand are counted; when only an exclusion unit was
//   given, those lines are the matches;
// - the line where the unit may stand, when it is plain: it is decided where it stands, with
//   the same search as the sieve, and an accepted line goes to the sink as it is; lines in a row
//   that are only written go as one raw run.
// It stops before any line that needs the per-line steps: one that is not plain (longer than a
// piece, with a NUL, or with a CR elsewhere than before its LF), one that runs past the buffer,
// and the line on whose poll a key may be waiting.
class FastScan {
 public:
  // enabled false leaves every line to the per-line steps.
  FastScan(const ScanParts& parts, bool enabled);

  // Takes the lines from where the input stands up to the next line for the per-line steps,
  // or to the end of the input. stop_key when a key at the pager's prompt stopped the run on
  // one of them.
  std::optional<ScanEnd> take_lines();

 private:
  struct Taken;
  class RawRun;

  bool ready();
  Taken take_from(std::string_view text, long polls);
  std::size_t lines_before_next_hit(std::string_view text, std::size_t at);
  static std::size_t line_end(std::string_view text, std::size_t from);
  static bool copied_as_it_stands(std::string_view line);
  bool accepts_plain_line(std::string_view line) const;
  void count_lines(std::int64_t count);
  SinkAnswer show_plain_line(std::string_view line, bool draw_counter);
  void keep_as_last_line_read(std::string_view lines);
  void set_current_line(std::string_view text);

  const ScanParts& parts_;
  bool enabled_;
  bool exclusion_only_;  // exclusion only: the lines the sieve does not pass are matches
  // The generation of the search that searched_to_ holds for.
  std::uint64_t generation_;
  // The input was searched up to this file offset, where the sieve passes or the buffered lines
  // ended: a scan stopped short of a hit by a key's poll does not search the same bytes again.
  std::uint64_t searched_to_ = 0;
};

}  // namespace quarl
