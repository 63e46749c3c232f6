#include "output/capture_file.h"

#include "console/console.h"
#include "frame/run_state.h"
#include "output/records.h"
#include "platform/stop_signal.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// An existing capture file is added to, with an appending header; a missing one is created,
// with a file banner. It is never emptied (see DosTextWriter::Mode::shared_append).
bool open_capture_file(RunState& rs) {
  if (!rs.outfp.open(capture_file_name, DosTextWriter::Mode::shared_append)) return false;
  if (rs.outfp.created()) {
    putbanner(rs);
  } else {
    putappend(rs);
  }
  return true;
}

}  // namespace

void opencap(RunState& rs, Console& con) {
  if (rs.kopen) return;
  rs.infp.reserve_buffer();  // all memory taken before the file is created or added to
  if (!open_capture_file(rs)) {
    // A stop signal that ended the wait of a FIFO's opening stops the run: nothing to report.
    if (stop_signal() == 0) caperr(con);
    return;
  }
  rs.kopen = 1;
  // Opened by the K key during the scan, it may be the input: never read back what is written.
  rs.infp.limit_if_same_file(rs.outfp.device(), rs.outfp.inode(), rs.outfp.size_at_open());
}

void ready_opencap_for_keys(RunState& rs) {
  if (rs.q || rs.ofile || rs.afile || rs.kfile) return;
  load_local_time_zone();
  rs.outfp.reserve_buffer();
}

void caperr(Console& con) {
  con.conprint("io error: QUARL.CAP ");
  con.readkey();
  con.conprint("\r- more -");
  con.cleareol();
}

}  // namespace quarl
