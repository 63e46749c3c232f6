#include "output/output_files.h"

#include <sys/stat.h>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

// A file whose opening a stop signal broke off (a FIFO that waits for its other end) is not
// reported: the run ends there as stopped, and the caller turns that into the signal's code.
int cannot_create(const Settings& settings, Console& con, int code) {
  if (stop_signal() != 0) return exit_ok;
  con.print_echoing("\r\n Error: Can't create Output file (%s)\n\r",
                    text_or_empty(settings.output_name));
  return code;
}

// Only a regular file can be emptied by the opening; /dev/null as both input and output is fine.
bool names_the_input(const DosTextReader& input, const char* path) {
  struct stat info {};
  if (!input.is_open() || stat(path, &info) != 0 || !S_ISREG(info.st_mode)) return false;
  return info.st_dev == input.device() && info.st_ino == input.inode();
}

}  // namespace

std::optional<int> open_output_file(WrittenFile& file, const Settings& settings, const char* path,
                                    const DosTextReader& input, Console& con) {
  if (names_the_input(input, path) || !file.writer.open(path, DosTextWriter::Mode::create)) {
    return cannot_create(settings, con, exit_cannot_create);
  }
  write_file_banner(file.writer);
  return std::nullopt;
}

std::optional<int> open_append_file(WrittenFile& file, const Settings& settings, const char* path,
                                    Console& con) {
  // After /O the banner is in the writer's buffer: hand it to the file before reopening it.
  file.writer.close();
  const bool banner_lost = file.writer.failed();
  if (!file.writer.open(path, DosTextWriter::Mode::append)) {
    return cannot_create(settings, con, exit_cannot_append);
  }
  if (banner_lost) file.writer.mark_failed();
  write_appending_header(file.writer);
  return std::nullopt;
}

}  // namespace quarl
