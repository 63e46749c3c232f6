#include "frame/run.h"

#include <memory>
#include <new>

#include "cmdline/exit_codes.h"
#include "cmdline/parse_args.h"
#include "console/console.h"
#include "console/screen_layout.h"
#include "finish/finish_run.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "frame/scan_loop.h"
#include "output/capture_file.h"
#include "output/output_files.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "search/units.h"

namespace quarl {
namespace {

// The run never reads what it writes itself: when the file being written is the input, the
// input is read only as far as that file reached before this run wrote to it.
void limit_input_to_own_output(RunState& rs) {
  if (rs.outfp.is_open()) {
    rs.infp.limit_if_same_file(rs.outfp.device(), rs.outfp.inode(), rs.outfp.size_at_open());
  }
}

// Opens the input file, which is read to its end as found (a growing log, a /proc file), but
// not into what this run writes to it (the capture file, opened earlier).
void open_input_file(RunState& rs, Console& con) {
  if (!rs.infp.open(text_or_empty(rs.ip))) {
    end_if_stop_signal();
    con.conprint_echoing("\r\n Error: Input filename not found! (%s)\n\r", text_or_empty(rs.ip));
    end_program(exit_input_not_found);
  }
  limit_input_to_own_output(rs);
}

void main_sequence(RunState& rs, Console& con, StandardOutput& out, int argc, char** argv) {
  parse_args(rs, con, out, argc, argv);
  // A quiet run with nothing to write has nothing to do: the input is not even opened.
  if (rs.q && !rs.ofile && !rs.afile && !rs.kfile) end_program(exit_ok);
  if (rs.q) rs.pause = 0;
  prepforms(rs);
  open_input_file(rs, con);
  if (rs.ofile) open_output_file(rs, con);
  if (rs.afile) open_append_file(rs, con);
  limit_input_to_own_output(rs);  // /A naming the input
  prepunits(rs);
  if (!rs.q) draw_initial_screen(rs, con);
  ready_opencap_for_keys(rs);
  scan(rs, con);
  finish_run(rs, con);
}

}  // namespace

int run_quarl(int argc, char** argv, Console& con, StandardOutput& out, ScanPath path) {
  // The run's state is large (line buffers, file buffers): it lives on the heap, and its
  // destructor closes the files should anything but a RunEnd leave the run.
  auto rs = std::make_unique<RunState>();
  rs->plain_scan = path == ScanPath::plain;
  int code = exit_ok;
  try {
    main_sequence(*rs, con, out, argc, argv);
  } catch (const RunEnd& end) {
    code = end.code;
  } catch (const std::bad_alloc&) {
    code = exit_out_of_memory;
    con.conprint("%s", out_of_memory_message);
  }
  // A run stopped by Ctrl-C, SIGTERM or SIGHUP ended as a stop key ends it; the exit code
  // tells the shell which signal it was.
  if (code == exit_ok && stop_signal() != 0) code = 128 + stop_signal();
  close_files(*rs);
  out.flush();
  con.finish();
  out.flush();
  // The final screen or a message is lost: never a success.
  if (out.failed() && code == exit_ok) code = exit_stdout_failed;
  return code;
}

}  // namespace quarl
