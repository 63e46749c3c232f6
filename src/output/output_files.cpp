#include "output/output_files.h"

#include <sys/stat.h>
#include <unistd.h>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"
#include "platform/terminal_identity.h"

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

// The output never is the input, whatever kind of file they are: a regular file would be
// emptied by the opening, and the run would read back what it writes into a FIFO, a pipe or a
// device, which its writing end, held open by the run, would never let end. The name is the
// output's, or "-" for standard output.
bool names_the_input(const DosTextReader& input, const Settings& settings, const char* path) {
  if (!input.is_open()) return false;
  struct stat info {};
  const int found =
      settings.writes_standard_output() ? ::fstat(STDOUT_FILENO, &info) : ::stat(path, &info);
  return found == 0 && info.st_dev == input.device() && info.st_ino == input.inode();
}

// Records written on the terminal that the display is drawn on would be drawn over, and would
// break the display: that terminal is no output while the display is on.
bool writes_on_the_display(const DosTextWriter& writer, const Settings& settings, Console& con) {
  if (settings.quiet) return false;
  const std::uint64_t display = con.device().terminal();
  return display != 0 && writer.terminal() == display;
}

int cannot_write_on_the_display(WrittenFile& file, const Settings& settings, Console& con,
                                int code) {
  file.writer.close();
  con.print_echoing("\r\n Error: Output is the terminal the display is on! (%s)\n\r",
                    text_or_empty(settings.output_name));
  return code;
}

bool open_writer(DosTextWriter& writer, const Settings& settings, const char* path,
                 DosTextWriter::Mode mode) {
  if (settings.writes_standard_output()) return writer.open_standard_output();
  return writer.open(path, mode);
}

}  // namespace

std::optional<int> open_output_file(WrittenFile& file, const Settings& settings, const char* path,
                                    const DosTextReader& input, Console& con) {
  if (names_the_input(input, settings, path) ||
      !open_writer(file.writer, settings, path, DosTextWriter::Mode::create)) {
    return cannot_create(settings, con, exit_cannot_create);
  }
  if (writes_on_the_display(file.writer, settings, con)) {
    return cannot_write_on_the_display(file, settings, con, exit_cannot_create);
  }
  write_file_banner(file.writer);
  return std::nullopt;
}

std::optional<int> open_append_file(WrittenFile& file, const Settings& settings, const char* path,
                                    Console& con) {
  // After /O the banner is in the writer's buffer: hand it to the file before reopening it.
  file.writer.close();
  const bool banner_lost = file.writer.failed();
  if (!open_writer(file.writer, settings, path, DosTextWriter::Mode::append)) {
    return cannot_create(settings, con, exit_cannot_append);
  }
  if (writes_on_the_display(file.writer, settings, con)) {
    return cannot_write_on_the_display(file, settings, con, exit_cannot_append);
  }
  if (banner_lost) file.writer.mark_failed();
  write_appending_header(file.writer);
  return std::nullopt;
}

}  // namespace quarl
