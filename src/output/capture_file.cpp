#include "output/capture_file.h"

#include "console/console.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// An existing capture file is added to, with an appending header; a missing one is created,
// with a file banner. It is never emptied (see DosTextWriter::Mode::shared_append).
bool open_capture_writer(DosTextWriter& writer) {
  if (!writer.open(capture_file_name, DosTextWriter::Mode::shared_append)) return false;
  if (writer.created()) {
    write_file_banner(writer);
  } else {
    write_appending_header(writer);
  }
  return true;
}

}  // namespace

void open_capture_file(WrittenFile& file, DosTextReader& input, Console& con) {
  if (file.capture_open) return;
  input.reserve_buffer();  // all memory taken before the file is created or added to
  if (!open_capture_writer(file.writer)) {
    // A stop signal that ended the wait of a FIFO's opening stops the run: nothing to report.
    if (stop_signal() == 0) report_capture_error(con);
    return;
  }
  file.capture_open = true;
  // Opened by the K key during the scan, it may be the input: never read back what is written.
  const DosTextWriter& writer = file.writer;
  input.limit_if_same_file(writer.device(), writer.inode(), writer.size_at_open());
}

void ready_capture_file_for_keys(WrittenFile& file, const Settings& settings,
                                 const Toggles& toggles) {
  if (settings.quiet || settings.output_mode() || toggles.capture_requested) return;
  load_local_time_zone();
  file.writer.reserve_buffer();
}

void report_capture_error(Console& con) {
  con.print("io error: QUARL.CAP ");
  con.read_key();
  con.print("\r- more -");
  con.clear_to_line_end();
}

}  // namespace quarl
