#include "output/output_files.h"

#include <sys/stat.h>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "output/records.h"

namespace quarl {
namespace {

[[noreturn]] void cannot_create(RunState& rs, Console& con, int code) {
  end_if_stop_signal();
  con.conprint_echoing("\r\n Error: Can't create Output file (%s)\n\r", text_or_empty(rs.op));
  end_program(code);
}

// Only a regular file can be emptied by the opening; /dev/null as both input and output is fine.
bool names_the_input(const RunState& rs, const char* path) {
  struct stat info {};
  if (!rs.infp.is_open() || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return info.st_dev == rs.infp.device() && info.st_ino == rs.infp.inode();
}

}  // namespace

void open_output_file(RunState& rs, Console& con) {
  const char* path = text_or_empty(rs.op);
  if (names_the_input(rs, path)) cannot_create(rs, con, exit_cannot_create);
  if (!rs.outfp.open(path, DosTextWriter::Mode::create)) cannot_create(rs, con, exit_cannot_create);
  putbanner(rs);
}

void open_append_file(RunState& rs, Console& con) {
  // After /O the banner is in the stream already: hand it to the file before reopening it.
  rs.outfp.close();
  const bool banner_lost = rs.outfp.failed();
  if (!rs.outfp.open(text_or_empty(rs.op), DosTextWriter::Mode::append)) {
    cannot_create(rs, con, exit_cannot_append);
  }
  if (banner_lost) rs.outfp.mark_failed();
  putappend(rs);
}

}  // namespace quarl
