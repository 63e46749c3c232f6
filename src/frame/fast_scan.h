#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "frame/block_decider.h"
#include "frame/scan_loop.h"
#include "platform/dos_text_reader.h"

namespace quarl {

class LineSteps;

// What a batch of the fast path leaves the scan to do.
enum class FastAnswer {
  go_on,       // ask the fast path again: it may take more lines at once
  stop,        // a key (at the pager's prompt, or at a line polled here) stopped the run
  quiet_stop,  // a stop key in a quiet run, at a line polled here
  per_line,    // the next line is one for the per-line steps
};

// The scan's fast path. It takes lines in bulk through the line steps, skipping the steps that
// it can prove have no effect, from two sources:
// - the readers' notes of a big file (see BlockDecider): the readers sifted each block and
//   decided its plain lines with the search in force then, so the scan counts the lines between
//   the accepted ones and hands the accepted ones' records to the sink, when the notes were made
//   with the search in force now (after the case key or the W key the blocks noted with another
//   are read here instead);
// - raw bytes, straight from the reader's buffer: the sieve looks for the rarer unit (or the
//   exclusion unit), and the lines before the place where it holds are counted in the same pass
//   over the bytes; when only an exclusion unit was given, those lines are the matches; the line
//   where the unit holds, when it is plain, is decided where it stands, with the same search as
//   the sieve, which does not look for that unit again before where it holds.
// Where no key can act while they are reported (quiet, or the pager off), accepted lines go in
// bulk, as runs of lines in a row, or where no line's number is written or shown, as runs of the
// records that the readers made one after the other. The sieve is chosen for the bytes at the start
// of the input. It stops before any line that needs the per-line steps: one that is not plain
// (longer than a piece, with a NUL, or with a CR elsewhere than before its LF), one that runs past
// the buffer, and the line on whose poll a key may be waiting; a line of the notes on whose poll a
// key may be waiting is polled here, as the per-line steps poll it, and goes through them only when
// a key is waiting.
//
// Of a line's steps, the poll is skipped (the device is told how many of its polls find
// nothing), and so is the compare copy, which the decision alone reads (the fast path decides
// on the raw bytes), and so is making the line current: the sink, the one other reader of it,
// gets its raw bytes (or its record) where they stand. A line's counter is drawn only where
// someone could see the screen before a later line's counter covers it: at the end of a batch,
// before a line polled here, and for a shown line when the pager may wait; the accepted lines
// before it are shown first.
class FastScan {
 public:
  // The hit lines the sieve notes in one pass over the bytes.
  static constexpr std::size_t hits_at_once = 64;

  // enabled false leaves every line to the per-line steps.
  FastScan(const ScanParts& parts, LineSteps& steps, bool enabled);
  // The readers work for this scan no more.
  ~FastScan();
  FastScan(const FastScan&) = delete;
  FastScan& operator=(const FastScan&) = delete;

  // Takes lines from where the input stands, as many as it can at once.
  FastAnswer take_batch();

 private:
  bool ready() const;
  void read_ahead();
  FastAnswer take_noted(long polls);
  bool take_noted_rest(long& polls, bool& last_accepted);
  FastAnswer take_polled_line();
  FastAnswer take_from(std::string_view text, long polls);
  void take_plain_lines(std::string_view lines, std::int64_t count, bool& last_accepted);
  static bool copied_as_it_stands(std::string_view line);
  bool accepts_plain_line(std::string_view line, std::size_t sieve_place) const;
  void fit_sieve_to(std::string_view text);
  void accept(std::string_view lines, std::int64_t count, std::int64_t first_line_number,
              bool without_bells = false);
  void hand_over_accepted();
  void end_batch(std::int64_t lines_before, bool last_accepted);
  void show_line_counter();
  SinkAnswer show_plain_line(std::string_view line, std::size_t after);
  void skip_to(std::size_t at);

  const ScanParts& parts_;
  LineSteps& steps_;
  bool enabled_;
  bool exclusion_only_;        // exclusion only: the lines without the exclusion unit are matches
  bool sieve_fitted_ = false;  // the searches' sieves were chosen for the input's bytes
  // What the readers decide the input's blocks with (the run's, ScanParts::decider), the search
  // published last and whether its sieve was fitted then.
  BlockDecider& decider_;
  bool reading_ahead_ = false;
  bool no_readers_ = false;  // the input has none (or no memory for them)
  const Search* published_ = nullptr;
  bool published_fitted_ = false;
  // Of the batch being taken: how much of its text the input has been moved past.
  std::size_t skipped_ = 0;
  // Of the batch being taken: the accepted lines not yet handed to the sink, and the block of
  // the notes their records are in (they stay valid until the notes of two blocks on are taken).
  LineRuns& accepted_;  // the run's (ScanParts::accepted_runs)
  std::uint64_t accepted_block_ = 0;
};

}  // namespace quarl
