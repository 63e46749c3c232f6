#include "finish/finish_run.h"

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "console/status_area.h"
#include "finish/elapsed.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "output/capture_file.h"
#include "output/records.h"

namespace quarl {
namespace {

// A capture file whose opening failed is requested but not open: it gets no footer.
bool footer_due(const RunState& rs) {
  return (rs.ofile || rs.afile || rs.kfile) && rs.outfp.is_open();
}

// The name the user knows the written file by: as typed after /O or /A, or the capture file's.
const char* written_file_name(const RunState& rs) {
  return rs.kopen ? capture_file_name : text_or_empty(rs.op);
}

}  // namespace

void close_files(RunState& rs) {
  rs.infp.close();
  rs.outfp.close();
}

void finish_run(RunState& rs, Console& con) {
  if (!rs.q) show_summary(rs, con);
  const bool due = footer_due(rs);
  if (due) write_footer_totals(rs);

  const std::int32_t ticks = rs.clock.ticks();
  if (ticks != -1) {
    const std::string text = time_text(elapsed_from_ticks(ticks));
    if (!rs.q) show_elapsed(con, text.c_str());
    if (due) write_footer_version_line(rs, text);
  }
  if (due) write_footer_end(rs);

  close_files(rs);
  // The rest of the display stays; the shell's prompt follows at the start of row 24.
  if (!rs.q) clear_exit_area(con);
  // The input could not be read to its end (a failing disk), or records were lost (a full disk,
  // a removed medium): the run still ended as usual, but it must not report success.
  if (rs.infp.read_error() != 0) {
    con.conprint_echoing("\r\n Error: Can't read Input file (%s)\n\r", text_or_empty(rs.ip));
  }
  if (rs.outfp.failed()) {
    con.conprint_echoing("\r\n Error: Can't write Output file (%s)\n\r", written_file_name(rs));
    end_program(exit_write_failed);
  }
  end_program(rs.infp.read_error() != 0 ? exit_read_failed : exit_ok);
}

}  // namespace quarl
