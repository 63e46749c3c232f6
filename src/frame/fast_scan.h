#pragma once

#include <cstdint>
#include <string_view>

#include "frame/noted_lines.h"
#include "frame/scan_loop.h"

namespace quarl {

class LineSteps;

// What a batch of the fast path leaves the scan to do.
enum class FastAnswer {
  go_on,     // ask the fast path again: it may take more lines at once
  stop,      // a key at the pager's prompt stopped the run
  per_line,  // the next line is one for the per-line steps
};

// The scan's fast path. It takes lines in bulk, straight from the reader's buffer, through the
// line steps, skipping the steps that it can prove have no effect:
// - lines that cannot match: the sieve looks for the rarer unit (or the exclusion unit), and
//   the lines before the place where it holds are counted in the same pass over the bytes;
//   when only an exclusion unit was given, those lines are the matches;
// - the line where the unit holds, when it is plain: it is decided where it stands, with the
//   same search as the sieve, which does not look for that unit again before where it holds,
//   and an accepted line goes to the sink as it is; where no key can act while they are
//   reported (quiet, or the pager off), accepted lines go in bulk, as raw runs of lines in a row.
// The sieve is chosen for the bytes at the start of the input. When the input is read ahead, the
// readers sift each block where they read it (see BlockNotes), and the scan counts the lines
// between the lines they noted; blocks noted with another sieve than the search's now (the case
// key made the search afresh) are sifted here.
// It stops before any line that needs the per-line steps: one that is not plain (longer than a
// piece, with a NUL, or with a CR elsewhere than before its LF), one that runs past the buffer,
// and the line on whose poll a key may be waiting.
//
// Of a line's steps, the poll is skipped (the device is told how many of its polls find
// nothing), and so is the compare copy, which the decision alone reads (the fast path decides
// on the raw bytes), and so is making the line current: the sink, the one other reader of it,
// gets its raw bytes where they stand. A line's counter is drawn only where someone could see the
// screen before a later line's counter covers it: for the last line before the buffered lines run
// out (or the input ends), and for a shown line when the pager may wait; the accepted lines
// before it are shown first.
class FastScan {
 public:
  // enabled false leaves every line to the per-line steps.
  FastScan(const ScanParts& parts, LineSteps& steps, bool enabled);

  // Takes lines from where the input stands, as many as it can at once.
  FastAnswer take_batch();

 private:
  bool ready() const;
  FastAnswer take_from(std::string_view text, long polls);
  std::uint64_t sieve_number() const;
  void sift_ahead();
  NotedLines::Answer next_lines(std::string_view text, std::size_t at, long polls);
  static bool copied_as_it_stands(std::string_view line);
  static std::string_view text_of(std::string_view line);
  bool accepts_plain_line(std::string_view line, std::size_t sieve_place) const;
  void fit_sieve_to(std::string_view text);
  void accept(std::string_view lines, std::int64_t count, std::int64_t first_line_number);
  void hand_over_accepted();
  void count_lines(std::int64_t lines, std::size_t after);
  void show_line_counter();
  SinkAnswer show_plain_line(std::string_view line, std::size_t after);
  bool counter_covered_after(std::size_t after) const;
  void skip_to(std::size_t at);

  const ScanParts& parts_;
  LineSteps& steps_;
  bool enabled_;
  bool exclusion_only_;        // exclusion only: the lines without the exclusion unit are matches
  bool sieve_fitted_ = false;  // the search's sieve was chosen for the input's bytes
  std::uint64_t sifting_ahead_ = 0;  // the number of the sieve the read-ahead notes blocks with
  NotedLines noted_;                 // the read-ahead's notes of the buffered block
  // Of the batch being taken: how much of its text the input has been moved past.
  std::size_t skipped_ = 0;
  // Of the batch being taken: the accepted lines not yet handed to the sink.
  LineRuns accepted_;
};

}  // namespace quarl
