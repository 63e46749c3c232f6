#include "output/capture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "output/records.h"
#include "platform/stop_signal.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// A read-only file in the sense of a file attribute: no write permission for anyone, or none
// for us. The mode bits count also for a user whom the system would let write anyway, so that
// a read-only capture file is never emptied.
bool is_read_only(const struct stat& info, const char* path) {
  const bool has_write_bit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return !has_write_bit || access(path, W_OK) != 0;
}

// An existing file that may be read and written is added to; a read-only one is passed over
// and cannot be emptied either; anything else is created afresh.
bool open_capture_file(DosTextWriter& writer) {
  struct stat info {};
  if (stat(capture_file_name, &info) == 0) {
    if (is_read_only(info, capture_file_name)) return false;
    if (access(capture_file_name, R_OK) == 0) {
      if (!writer.open(capture_file_name, DosTextWriter::Mode::append)) return false;
      putappend(writer);
      return true;
    }
  }
  if (!writer.open(capture_file_name, DosTextWriter::Mode::create)) return false;
  putbanner(writer);
  return true;
}

}  // namespace

void opencap(WrittenFile& file, Console& con) {
  if (file.capture_open) return;
  if (!open_capture_file(file.writer)) {
    // A stop signal that ended the wait of a FIFO's opening stops the run: nothing to report.
    if (stop_signal() == 0) caperr(con);
    return;
  }
  file.capture_open = true;
}

void ready_opencap_for_keys(WrittenFile& file, const Settings& settings, const Toggles& toggles) {
  if (settings.quiet || settings.output_mode() || toggles.capture_requested) return;
  load_local_time_zone();
  file.writer.reserve_buffer();
}

void caperr(Console& con) {
  con.conprint("io error: QUARL.CAP ");
  con.readkey();
  con.conprint("\r- more -");
  con.cleareol();
}

}  // namespace quarl
