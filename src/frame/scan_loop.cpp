#include "frame/scan_loop.h"

#include <cstring>

#include "console/console.h"
#include "console/dokey.h"
#include "console/status_area.h"
#include "finish/finish_run.h"
#include "frame/fast_scan.h"
#include "frame/run_state.h"
#include "platform/control_bytes.h"
#include "platform/stop_signal.h"
#include "search/fold.h"
#include "search/matchline.h"

namespace quarl {
namespace {

// A quiet run has no key handler: it takes a waiting key itself, and only Q, X and Esc act.
// They end the run without setting brk, so the footer reports it as not stopped.
void poll_quiet_key(RunState& rs, Console& con) {
  if (!con.keywaiting()) return;
  rs.key = static_cast<std::uint8_t>(fold_byte(static_cast<char>(con.readkey())));
  if (rs.key == 'Q' || rs.key == 'X' || rs.key == control::escape) finish_run(rs, con);
}

// Reads the next line into line (always NUL-terminated); false when there is none. A NUL ends the
// line's text: what follows it, the LF included, is read but dropped.
bool read_next_line(RunState& rs) {
  const std::size_t stored = rs.infp.read_line(rs.line, line_buffer_size);
  if (stored == 0) return false;
  rs.line_length = strnlen(rs.line, stored);
  return true;
}

// Takes a waiting key as the scan loop does on each line: a stop key (or a stop signal, which
// the console gives as Esc) ends the run here.
void take_key(RunState& rs, Console& con) {
  if (rs.q) {
    poll_quiet_key(rs, con);
  } else if (con.keywaiting()) {
    dokey(rs, con);
  }
}

}  // namespace

void make_compare_copy(RunState& rs) {
  std::memcpy(rs.cline, rs.line, rs.line_length + 1);
  if (!rs.Case) fold_upper(rs.cline, rs.line_length);
  if (rs.uline) blank_underscores(rs.cline, rs.line_length);
}

void scan(RunState& rs, Console& con) {
  rs.infp.set_before_wait({show_console_now, &con});  // the lines read are shown while it waits
  FastScan fast(rs);
  for (;;) {
    fast.take_lines(con);  // in bulk, the lines on which the steps below would change nothing
    if (!read_next_line(rs)) {
      // A stop signal that broke off the wait for the next line (a pipe) stops the run as a
      // stop key would on that line, which never came and is not counted.
      if (stop_signal() != 0) take_key(rs, con);
      return;
    }
    ++rs.lineno;
    make_compare_copy(rs);
    if (!rs.q) show_line_counter(rs, con);
    take_key(rs, con);
    matchline(rs, con);
  }
}

}  // namespace quarl
