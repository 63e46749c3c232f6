#pragma once

#include <cstdint>
#include <string_view>

namespace quarl {

// Whether the scan goes on after an accepted line.
enum class SinkAnswer { go_on, stop };

// Where finding a line meets reporting it. Both ways of scanning (the per-line steps and the
// bulk path) hand every accepted line here, and only here is it decided what an accepted line
// does: its records, its place on the screen, the counts of matches and first and last line.
class MatchSink {
 public:
  virtual ~MatchSink() = default;

  // One accepted line, as read: its bytes up to its first NUL, with its LF when it had one; or
  // a plain line's raw bytes, whose LF may have a CR just before it, which belongs to the line
  // end (the line's records end in CR LF either way, and the CR is not shown). The bytes need
  // to live only for the call. stop when a key at the pager's prompt stopped the run, which
  // then leaves this line uncounted.
  virtual SinkAnswer matched(std::int64_t line_number, std::string_view line) = 0;

  // count accepted lines in a row, the first numbered first_line_number, as their raw bytes:
  // plain lines (no NUL, no CR but one just before an LF), each ending in LF or CR LF. The
  // effects of count calls of matched, in a quiet run, where nothing is shown (and no key
  // changes what a match does); never called in another.
  virtual SinkAnswer matched_run(std::int64_t first_line_number, std::int64_t count,
                                 std::string_view lines) = 0;

  // The input is to wait for more: what the accepted lines so far left in files goes there
  // now, whole lines of it, for the next program of a pipe (or someone watching the file).
  virtual void input_waits() = 0;
};

}  // namespace quarl
