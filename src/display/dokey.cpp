#include "display/dokey.h"

#include "console/console.h"
#include "display/status_area.h"
#include "finish/finish_run.h"
#include "frame/run_state.h"
#include "output/capture_file.h"
#include "platform/control_bytes.h"
#include "search/units.h"

namespace quarl {
namespace {

void flip(Flag& flag) {
  flag = flag ? 0 : 1;
}

// In output mode K holds back (or lets through again) the match records of the output file.
void toggle_output_hold(RunState& rs, Console& con) {
  rs.ohold = rs.ohold ? 0 : 1;
  draw_slot(con, output_hold_slot, rs.ohold != 0);
}

// The first K press requests the capture file and opens it; a failed opening is reported and
// not tried again, while the key and its indicator go on working.
void toggle_capture(RunState& rs, Console& con) {
  if (!rs.kfile) {
    rs.kfile = 1;
    opencap(rs, con);
  }
  flip(rs.kon);
  draw_slot(con, capture_slot, rs.kon != 0);
}

void toggle(Flag& flag, const Slot& slot, Console& con) {
  flip(flag);
  draw_slot(con, slot, flag != 0);
}

std::uint8_t read_folded_key(Console& con) {
  const int code = con.readkey();
  if (code >= 'a' && code <= 'z') return static_cast<std::uint8_t>(code - 'a' + 'A');
  return static_cast<std::uint8_t>(code);
}

}  // namespace

void dokey(RunState& rs, Console& con) {
  rs.key = read_folded_key(con);
  switch (rs.key) {
    case 'K':
      if (rs.ofile || rs.afile) {
        toggle_output_hold(rs, con);
      } else {
        toggle_capture(rs, con);
      }
      break;
    case 'P':
      toggle(rs.pause, pause_slot, con);
      break;
    case 'C':
      toggle(rs.Case, case_slot, con);
      recase(rs);
      break;
    case 'L':
      toggle(rs.lnum, lnum_slot, con);
      break;
    case 'W':
      toggle(rs.whole, whole_slot, con);
      break;
    case 'Q':
    case 'X':
    case control::escape:
      rs.brk = 1;
      finish_run(rs, con);
    default:
      break;
  }
}

}  // namespace quarl
