#pragma once

#include <cstdint>
#include <string_view>

#include "frame/scan_loop.h"
#include "search/unit_pattern.h"

namespace quarl {

// The scan's fast path. In a big file most lines hold no unit, and for them the per-line steps
// do nothing but count the line, draw the line counter and find no key waiting; when only an
// exclusion unit was given, every line without it is a match, which a sink that takes raw runs
// gets as it stands. FastScan takes such lines in bulk, straight from the reader's buffer: the
// vector kernels look for the unit and count the line ends up to the line where it stands. It
// stops before any line that needs the per-line steps: one where a unit may stand, one that is
// not plain (longer than a piece, with a NUL, or with a CR elsewhere than before its LF), one
// that runs past the buffer, and the line on whose poll a key may be waiting. Everything it
// leaves behind (counters, records, the screen, the device's polls, the last line read) is what
// the per-line steps would have left.
class FastScan {
 public:
  // enabled false leaves every line to the per-line steps.
  FastScan(const ScanParts& parts, bool enabled) : parts_(parts), enabled_(enabled) {}

  // Takes the lines from where the input stands up to the next line for the per-line steps,
  // or to the end of the input.
  void take_lines();

 private:
  bool ready();
  std::size_t lines_before_next_hit(std::string_view text);
  void count_lines(std::string_view lines, std::int64_t count);
  void keep_as_last_line_read(std::string_view lines);

  const ScanParts& parts_;
  bool enabled_;
  UnitPattern pattern_;
  bool usable_ = false;
  bool accepting_ = false;  // exclusion only: the lines taken are matches
  bool built_ = false;
  bool built_for_case_ = false;
  // The input was searched up to this file offset, where the unit holds or the buffered lines
  // ended, since the pattern was prepared: a scan stopped short of a hit by a key's poll does
  // not search the same bytes again.
  std::uint64_t searched_to_ = 0;
};

}  // namespace quarl
