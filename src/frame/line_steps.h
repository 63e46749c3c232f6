#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "console/console.h"
#include "frame/scan_loop.h"
#include "search/current_line.h"
#include "search/totals.h"

namespace quarl {

// Takes a key when one is waiting, as the scan does at each line's poll: with the display on
// through the key handler, in a quiet run only Q, X and Esc; a stop key (or a stop signal, which
// the console gives as Esc) is why the scan ends.
std::optional<ScanEnd> take_key_if_waiting(const ScanParts& parts);

// The steps of the scan for one line, in their order: read it (it becomes the current line),
// count it, make its compare copy, draw the line counter (with the display on), take a waiting
// key, decide it, and hand it to the sink when it is accepted. The per-line path takes every
// step for every line; the fast path takes them one at a time for many lines at once, and
// skips those it can prove have no effect (see FastScan).
class LineSteps {
 public:
  explicit LineSteps(const ScanParts& parts) : parts_(parts) {}
  LineSteps(const LineSteps&) = delete;
  LineSteps& operator=(const LineSteps&) = delete;

  // Every step for the next line of the input: nothing while the scan goes on, else why it
  // ended (the input did, or a key or a stop signal stopped it).
  std::optional<ScanEnd> take_next_line();

  // Counts lines whose polls are certain to find no key: the device skips them as polled.
  void count_without_key(std::int64_t lines) {
    parts_.con.device().skip_polls(lines);
    parts_.totals.lines_read += lines;
  }
  // Draws the line counter for the lines counted so far, when the display is on.
  void show_line_counter();
  // The next line's steps up to its poll, for a line that the fast path takes where it stands:
  // counted, its counter drawn, and polled; true when a key is waiting, which take_polled_line
  // then takes, with the line read.
  bool count_and_poll();
  // The rest of the steps of the line polled last: it is read (it becomes the current line),
  // its compare copy made, the waiting key taken, and it is decided and handed to the sink.
  // Nothing while the scan goes on, else why it ended.
  std::optional<ScanEnd> take_polled_line();
  // Hands an accepted line to the sink as the last line counted: the current line, or a plain
  // line taken where it stands, as its raw bytes (which the sink copies where it keeps them).
  SinkAnswer hand_to_sink(std::string_view line) {
    return parts_.sink.matched(parts_.totals.lines_read, line);
  }
  // Hands accepted plain lines taken in bulk to the sink as their raw bytes (see
  // MatchSink::matched_runs).
  void hand_runs_to_sink(const LineRuns& runs) { parts_.sink.matched_runs(runs); }

 private:
  bool read_line();
  std::optional<ScanEnd> input_ended();
  std::optional<ScanEnd> decide_current_line();

  const ScanParts& parts_;
  CurrentLine line_;
};

}  // namespace quarl
