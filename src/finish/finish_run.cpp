#include "finish/finish_run.h"

#include <optional>
#include <string_view>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "display/status_area.h"
#include "finish/elapsed.h"
#include "finish/footer.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// The name the user knows the written file by: as typed after /O or /A, or the capture file's.
std::string_view written_file_name(const RunResult& result, const WrittenFile& file) {
  if (file.capture_open) return capture_file_name;
  return text_or_empty(result.settings.output_name);
}

// The summary of the run on the screen, with the elapsed time when it is known; in a run over
// several files it stands where the file being read was shown, the files' counts after the time.
void show_run_summary(const RunResult& result, const std::optional<TimeText>& time, Console& con) {
  const RunTotals* files = result.run_totals;
  if (files != nullptr) clear_file_line(con);
  const std::int64_t matches = files != nullptr ? files->matches : result.totals.matches;
  show_summary(con, matches, result.totals.last_match, result.stopped_by_key);
  if (time) show_elapsed(con, time->c_str());
  if (files != nullptr) show_files_summary(con, *files, time ? time->view().size() : 0);
}

// The exit code of the input's reading: a read that failed part way (a failing disk), or in a
// run over several files a file or folder that could not be opened, leaves a run that still
// ended as usual, but must not report success.
int input_code(const RunTotals* files, bool read_failed) {
  if (files == nullptr) return read_failed ? exit_read_failed : exit_ok;
  if (files->not_read > 0) return exit_read_failed;
  return files->not_opened > 0 ? exit_input_not_found : exit_ok;
}

// The report of a read that failed, and for a compressed input the decompressor's account of its
// damage or of the cap its stream passed (empty for any other) on the rows below it. On the
// display the two stay on the screen together, the report above the account, however many rows
// the account takes.
void report_read_failure(Console& con, std::string_view name, std::string_view account,
                         bool quiet) {
  if (!account.empty() && !quiet) widen_exit_area(con);
  con.print_echoing("\r\n Error: Can't read Input file (%s)\n\r", name);
  if (!account.empty()) con.print_echoing(" %s\n\r", account);
}

}  // namespace

void close_files(WrittenFile& file, DosTextReader& input) {
  input.close();
  file.writer.close();
}

int finish_run(const RunResult& result, WrittenFile& file, DosTextReader& input,
               const TickClock& clock, Console& con) {
  const Settings& settings = result.settings;
  const bool quiet = settings.quiet;
  const std::optional<TimeText> time = time_text_of(clock.ticks());
  if (!quiet) show_run_summary(result, time, con);
  if (result.run_totals == nullptr && footer_due(settings, result.toggles, file)) {
    write_footer(file,
                 footer_fields(settings, result.toggles, result.units, result.totals,
                               text_or_empty(settings.input_name), result.stopped_by_key),
                 time);
  }

  close_files(file, input);
  // The rest of the display stays; the shell's prompt follows at the start of row 24.
  if (!quiet) clear_exit_area(con);
  // Records lost (a full disk, a removed medium) leave a run that still ended as usual, but it
  // must not report success either.
  const bool read_failed = result.run_totals == nullptr && input.read_error() != 0;
  if (read_failed)
    report_read_failure(con, text_or_empty(settings.input_name), input.decompression_failure(),
                        quiet);
  // Records on standard output whose reader has gone were not lost on the way: nobody wants
  // them. The run stopped as SIGPIPE stops it, and ends as quietly.
  if (file.writer.failed() && !file.writer.reader_gone()) {
    con.print_echoing("\r\n Error: Can't write Output file (%s)\n\r",
                      written_file_name(result, file));
    return exit_write_failed;
  }
  return input_code(result.run_totals, read_failed);
}

}  // namespace quarl
