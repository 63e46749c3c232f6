#include "finish/finish_run.h"

#include <string_view>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "display/status_area.h"
#include "finish/elapsed.h"
#include "output/records.h"
#include "platform/dos_text_reader.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// A capture file whose opening failed is requested but not open: it gets no footer.
bool footer_due(const RunResult& result, const WrittenFile& file) {
  return (result.settings.output_mode() || result.toggles.capture_requested) &&
         file.writer.is_open();
}

// The units as the case key left them, the totals, and the toggles as they stand at the end.
FooterFields footer_fields(const RunResult& result) {
  const SearchUnits& units = result.units;
  FooterFields fields;
  if (units.first.present()) fields.first_unit = units.first.shown();
  if (units.second.present()) fields.second_unit = units.second.shown();
  fields.input_name = text_or_empty(result.settings.input_name);
  fields.lines_read = result.totals.lines_read;
  fields.matches = result.totals.matches;
  fields.first_match = result.totals.first_match;
  fields.last_match = result.totals.last_match;
  fields.quiet = result.settings.quiet;
  fields.stopped_by_key = result.stopped_by_key;
  fields.toggles = result.toggles;
  return fields;
}

// The name the user knows the written file by: as typed after /O or /A, or the capture file's.
std::string_view written_file_name(const RunResult& result, const WrittenFile& file) {
  if (file.capture_open) return capture_file_name;
  return text_or_empty(result.settings.output_name);
}

}  // namespace

void close_files(WrittenFile& file, DosTextReader& input) {
  input.close();
  file.writer.close();
}

int finish_run(const RunResult& result, WrittenFile& file, DosTextReader& input,
               const TickClock& clock, Console& con) {
  const bool quiet = result.settings.quiet;
  const Totals& totals = result.totals;
  if (!quiet) show_summary(con, totals.matches, totals.last_match, result.stopped_by_key);
  const bool due = footer_due(result, file);
  if (due) write_footer_totals(file.writer, footer_fields(result));

  const std::int32_t ticks = clock.ticks();
  if (ticks != -1) {
    const TimeText text(elapsed_from_ticks(ticks));
    if (!quiet) show_elapsed(con, text.c_str());
    if (due) write_footer_version_line(file.writer, text.view());
  }
  if (due) write_footer_end(file.writer);

  close_files(file, input);
  // The rest of the display stays; the shell's prompt follows at the start of row 24.
  if (!quiet) clear_exit_area(con);
  // The input could not be read to its end (a failing disk), or records were lost (a full disk,
  // a removed medium): the run still ended as usual, but it must not report success.
  const bool read_failed = input.read_error() != 0;
  if (read_failed) {
    con.print_echoing("\r\n Error: Can't read Input file (%s)\n\r",
                      text_or_empty(result.settings.input_name));
  }
  // Records on standard output whose reader has gone were not lost on the way: nobody wants
  // them. The run stopped as SIGPIPE stops it, and ends as quietly.
  if (file.writer.failed() && !file.writer.reader_gone()) {
    con.print_echoing("\r\n Error: Can't write Output file (%s)\n\r",
                      written_file_name(result, file));
    return exit_write_failed;
  }
  return read_failed ? exit_read_failed : exit_ok;
}

}  // namespace quarl
