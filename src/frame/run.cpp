#include "frame/run.h"

#include <memory>
#include <new>
#include <optional>
#include <string>

#include "cmdline/exit_codes.h"
#include "cmdline/parse_args.h"
#include "console/console.h"
#include "display/key_handler.h"
#include "display/result_pane.h"
#include "display/screen_layout.h"
#include "finish/finish_run.h"
#include "frame/reporting_sink.h"
#include "frame/run_key_effects.h"
#include "output/capture_file.h"
#include "output/match_records.h"
#include "output/output_files.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// The run never reads what it writes itself: when the file being written is the input, the
// input is read only as far as that file reached before this run wrote to it.
void limit_input_to_own_output(Run& run) {
  const DosTextWriter& written = run.file.writer;
  if (written.is_open()) {
    run.input.limit_if_same_file(written.device(), written.inode(), written.size_at_open());
  }
}

// Opens the input file, which is read to its end as found (a growing log, a /proc file), but
// not into what this run writes to it (the capture file, opened earlier).
std::optional<int> open_input_file(Run& run, Console& con) {
  const std::string name(text_or_empty(run.settings.input_name));
  if (!run.input.open(name.c_str())) {
    // A wait to open a FIFO that a stop signal broke off is no missing file: the run ends as
    // stopped.
    if (stop_signal() != 0) return exit_ok;
    con.print_echoing("\r\n Error: Input filename not found! (%s)\n\r",
                      text_or_empty(run.settings.input_name));
    return exit_input_not_found;
  }
  limit_input_to_own_output(run);
  return std::nullopt;
}

// The scan with its parts put together: the keys and what they ask of the run, the records,
// the result pane unless quiet, and the sink that joins them.
ScanEnd scan_input(Run& run, Console& con, ScanPath path) {
  const Settings& settings = run.settings;
  RunKeyEffects effects(settings, run.toggles, run.units, run.file, run.input, con);
  KeyHandler keys(con, run.toggles, settings.output_mode(), effects);
  MatchRecords records(run.file, settings.output_mode());
  std::optional<ResultPane> pane;
  if (!settings.quiet) pane.emplace(con, run.toggles, keys);
  ReportingSink sink(records, pane ? &*pane : nullptr, run.toggles, run.totals, con);
  const ScanParts parts{run.input, run.line, run.units, run.toggles,   run.totals,
                        sink,      keys,     con,       settings.quiet};
  return scan(parts, path);
}

}  // namespace

int run_main_sequence(Run& run, Console& con, StandardOutput& out, int argc, char** argv,
                      ScanPath path) {
  ParsedArgs parsed = parse_args(out, argc, argv);
  if (parsed.exit_code) return *parsed.exit_code;
  run.settings = parsed.settings;
  const Settings& settings = run.settings;
  run.toggles = starting_toggles(settings);
  // The capture file opens before the checks below, so a run that fails them has its header;
  // the input's read-ahead ring is taken before it, as every buffer is before a file is touched.
  if (settings.capture) {
    const std::string input_name(text_or_empty(settings.input_name));
    run.input.reserve_read_ahead_for(input_name.c_str());
    open_capture_file(run.file, run.input, con);
  }
  if (const std::optional<int> code = check_required_switches(settings, out)) return *code;
  // A quiet run with nothing to write has nothing to do: the input is not even opened.
  if (settings.nothing_to_do()) return exit_ok;

  if (const std::optional<int> code = open_input_file(run, con)) return *code;
  if (settings.create_output) {
    if (const std::optional<int> code = open_output_file(run.file, settings, run.input, con))
      return *code;
  }
  if (settings.append_output) {
    if (const std::optional<int> code = open_append_file(run.file, settings, con)) return *code;
    limit_input_to_own_output(run);  // /A naming the input
  }
  run.units = SearchUnits(settings, run.toggles.case_sensitive);
  if (!settings.quiet) {
    // The text the display shows may be UTF-8: the input's first block tells.
    if (con.charset_follows_text()) con.choose_charset_by(run.input.buffered_lines());
    draw_initial_screen(con, settings, run.units, run.toggles);
  }
  ready_capture_file_for_keys(run.file, settings, run.toggles);

  const ScanEnd end = scan_input(run, con, path);
  const RunResult result{settings, run.toggles, run.units, run.totals, end == ScanEnd::stop_key};
  return finish_run(result, run.file, run.input, run.clock, con);
}

int run_quarl(int argc, char** argv, Console& con, StandardOutput& out, ScanPath path) {
  // The run's state is large (line buffers, file buffers): it lives on the heap, and its
  // destructor closes the files should an exception leave the run.
  auto run = std::make_unique<Run>();
  int code = exit_ok;
  try {
    code = run_main_sequence(*run, con, out, argc, argv, path);
  } catch (const std::bad_alloc&) {
    code = exit_out_of_memory;
    con.print("%s", out_of_memory_message);
  }
  // A run stopped by Ctrl-C, SIGTERM or SIGHUP ended as a stop key ends it; the exit code
  // tells the shell which signal it was.
  if (code == exit_ok && stop_signal() != 0) code = 128 + stop_signal();
  close_files(run->file, run->input);
  out.flush();
  con.finish();
  out.flush();
  // The final screen or a message is lost: never a success.
  if (out.failed() && code == exit_ok) code = exit_stdout_failed;
  return code;
}

}  // namespace quarl
