#include "output/capture_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "console/console.h"
#include "frame/run_state.h"
#include "output/records.h"

namespace quarl {
namespace {

bool exists(const char* path) {
  struct stat info {};
  return stat(path, &info) == 0;
}

// Read-only in the sense of a file attribute: no write permission for anyone, or none for us.
// The mode bits count also for a user whom the system would let write anyway.
bool may_read_and_write(const char* path) {
  struct stat info {};
  if (stat(path, &info) != 0) return false;
  const bool has_write_bit = (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  return has_write_bit && access(path, R_OK | W_OK) == 0;
}

bool open_capture_file(RunState& rs) {
  if (may_read_and_write(capture_file_name)) {
    if (!rs.outfp.open(capture_file_name, DosTextWriter::Mode::append)) return false;
    putappend(rs);
    return true;
  }
  // An existing file that may not be read and written is never emptied.
  if (exists(capture_file_name)) return false;
  if (!rs.outfp.open(capture_file_name, DosTextWriter::Mode::create)) return false;
  putbanner(rs);
  return true;
}

}  // namespace

void opencap(RunState& rs, Console& con) {
  if (rs.kopen) return;
  if (!open_capture_file(rs)) {
    caperr(rs, con);
    return;
  }
  rs.kopen = 1;
}

void caperr(RunState& rs, Console& con) {
  (void)rs;
  con.conprint("io error: QUARL.CAP ");
  con.readkey();
  con.conprint("\r- more -");
  con.cleareol();
}

}  // namespace quarl
