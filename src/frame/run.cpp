#include "frame/run.h"

#include <unistd.h>

#include <csignal>
#include <memory>
#include <new>
#include <optional>
#include <string>

#include "cmdline/exit_codes.h"
#include "cmdline/parse_args.h"
#include "cmdline/texts.h"
#include "console/console.h"
#include "display/result_pane.h"
#include "display/screen_layout.h"
#include "finish/finish_run.h"
#include "frame/reporting_sink.h"
#include "frame/scan_files.h"
#include "frame/scan_setup.h"
#include "output/capture_file.h"
#include "output/match_records.h"
#include "output/output_files.h"
#include "platform/dos_text_reader.h"
#include "platform/path_listing.h"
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

// The names of the files a run opens, as the system takes them (NUL-terminated), made before
// any file is touched: out of memory after that could find a file the run had begun to write.
struct FileNames {
  explicit FileNames(const Settings& settings)
      : input(text_or_empty(settings.input_name)), output(text_or_empty(settings.output_name)) {}
  const std::string input;
  const std::string output;  // of /O and /A
};

// Opens the input, the file named or standard input for "-".
bool open_input(Run& run, const FileNames& names) {
  if (run.settings.reads_standard_input()) return run.input.open_standard_input();
  return run.input.open(names.input.c_str());
}

// The terminal that keys are read from is no input: its reads would take the keys, and, while
// keys are read, find nothing and end the input at once.
bool input_is_the_key_terminal(const Run& run, Console& con) {
  const std::uint64_t keys = con.device().terminal();
  return keys != 0 && run.input.terminal() == keys;
}

// In a run that captures from its start (/K), the input is opened before the capture file is
// created or added to, where the command line names an input and a unit to search for: a
// compressed input takes the memory of its decompressor at its opening, and a run that cannot
// have it must leave every file as it was. A failure is left to open_input_file, which reports
// it after the capture file's opening, as it would without the capture file.
bool open_input_before_capture(Run& run, const FileNames& names) {
  const Settings& settings = run.settings;
  if (!settings.capture || !settings.input_name) return false;
  if (!settings.first_unit && !settings.exclusion_unit) return false;
  (void)open_input(run, names);
  return true;
}

// Opens the input file, which is read to its end as found (a growing log, a /proc file), but
// not into what this run writes to it (the capture file, opened earlier). An input opened before
// the capture file is not opened again.
std::optional<int> open_input_file(Run& run, const FileNames& names, Console& con,
                                   bool tried_before) {
  if (!run.input.is_open() && (tried_before || !open_input(run, names))) {
    // A wait to open a FIFO that a stop signal broke off is no missing file: the run ends as
    // stopped.
    if (stop_signal() != 0) return exit_ok;
    con.print_echoing("\r\n Error: Input filename not found! (%s)\n\r",
                      text_or_empty(run.settings.input_name));
    return exit_input_not_found;
  }
  if (input_is_the_key_terminal(run, con)) {
    run.input.close();
    con.print_echoing("\r\n Error: Input is the terminal the keys are read from! (%s)\n\r",
                      text_or_empty(run.settings.input_name));
    return exit_input_is_key_terminal;
  }
  limit_input_to_own_output(run);
  return std::nullopt;
}

WaitPlan show_while_first_block_waits(void* console) {
  return show_while_input_waits(*static_cast<Console*>(console));
}

// An input that may wait (a pipe, a FIFO) is not waited for before the display is drawn: the
// screen stands at once, in UTF-8, while its first block is awaited (and shown up to date
// meanwhile, as any wait for input is). Once that block has come, every byte of it chooses the
// character set, and the initial screen is drawn again in code page 437 when the block is not
// UTF-8. Nothing but the initial drawing is on the screen yet: no line has been read, no key
// taken.
void choose_charset_at_first_block(Run& run, Console& con, const SearchUnits& units) {
  if (!con.charset_pending()) return;
  run.input.set_before_wait({show_while_first_block_waits, &con});
  const Charset drawn_in = con.charset();
  con.choose_charset_by(run.input.buffered());
  if (con.charset() != drawn_in) {
    draw_initial_screen(con, run.settings, units, run.toggles);
  }
}

// The scan of the one input: the screen drawn, the capture file made ready for the keys, the
// scan's parts put together.
ScanEnd scan_one_input(Run& run, Console& con, ScanPath path) {
  const Settings& settings = run.settings;
  if (!settings.quiet) {
    // The text the display shows may be code page 437: the input's first block tells, at once
    // when it is there to be read (see choose_charset_at_first_block for an input that may wait).
    if (con.charset_follows_text() && !run.input.read_may_wait()) {
      con.choose_charset_by(run.input.buffered());
    }
    draw_initial_screen(con, settings, run.searches->in_force().units(), run.toggles);
  }
  ready_capture_file_for_keys(run.file, settings, run.toggles);
  if (!settings.quiet) choose_charset_at_first_block(run, con, run.searches->in_force().units());
  ScanSetup setup(run, con);
  return scan(setup.parts(), path);
}

// In a run over several files, the readers start and end at each file they read ahead, which costs
// some milliseconds: only a file bigger than this gains more than that (files in the page cache,
// 15 processors, a rare unit and a common one: 16 files of 2 MiB took 10 and 38 ms read by the
// scan alone, 72 and 80 ms read ahead; 6 of 16 MiB 16 and 86 ms, 36 and 67 ms; 4 of 32 MiB 16
// and 113 ms, 24 and 98 ms).
constexpr std::uint64_t several_files_read_ahead_above = 16u << 20;
// And a compressed file is decompressed ahead by a thread of its own only above this size: the
// thread's start and end cost more than they gain on a small one (/usr/share/doc, 2332 gzip files
// among 5765, 15 processors: 0.74 s with a thread for each, 0.2 s with none).
constexpr std::uint64_t several_files_decompress_ahead_above = 1u << 20;

// Takes what a run over several files needs before any file is touched: the input's buffer, the
// stream its failures are named on in a quiet run (standard error,
// shown as standard output is), and the first path of its listing, which tells whether the value
// stands for any file at all.
void start_several_files(Run& run, const StandardOutput& out) {
  const Settings& settings = run.settings;
  run.input.reserve_buffer();
  run.input.read_ahead_only_above(several_files_read_ahead_above);
  run.input.decompress_ahead_only_above(several_files_decompress_ahead_above);
  if (settings.quiet) {
    run.errors.emplace(STDERR_FILENO);
    run.errors->show_as(out);
  }
  run.files.emplace(text_or_empty(settings.input_name), !settings.quiet);
  run.listed_any = run.files->start();
}

// The value of a run over several files stands for no file at all: as a missing file.
std::optional<int> check_files_listed(const Run& run, Console& con) {
  if (run.listed_any) return std::nullopt;
  con.print_echoing("\r\n Error: Input filename not found! (%s)\n\r",
                    text_or_empty(run.settings.input_name));
  return exit_input_not_found;
}

// The first file of a run over several files is opened before the screen is drawn, so that its
// first block chooses the character set, as a single input's does; a failure first leaves the
// choice to no text. The files passed over before it are passed over here, where no key is
// taken yet: a stop signal among them ends that, the scan's first poll takes it as a stop key.
InputFiles::Next open_first_file(Run& run, Console& con) {
  InputFiles::Next first = run.files->open_next(run.input, run.file.writer, run.run_totals);
  while (first.kind == InputFiles::Next::Kind::passed_over && stop_signal() == 0)
    first = run.files->open_next(run.input, run.file.writer, run.run_totals);
  if (!run.settings.quiet && con.charset_follows_text()) {
    con.choose_charset_by(first.kind == InputFiles::Next::Kind::file ? run.input.buffered()
                                                                     : std::string_view());
  }
  return first;
}

// The appending headers of later files are written during the scan, which allocates nothing:
// the local time zone is had now.
void ready_appending_headers(const Run& run) {
  const Settings& settings = run.settings;
  if (settings.output_mode() || settings.capture || !settings.quiet) load_local_time_zone();
}

// The scan of every file of a run over several files; the end of the run is why the scan ended,
// and a listing that ran out of memory (exit code 10 after the summary).
ScanEnd scan_several_files(Run& run, Console& con, ScanPath path, bool& out_of_memory) {
  const InputFiles::Next first = open_first_file(run, con);
  if (!run.settings.quiet)
    draw_initial_screen(con, run.settings, run.searches->in_force().units(), run.toggles);
  ready_capture_file_for_keys(run.file, run.settings, run.toggles);
  ready_appending_headers(run);
  ScanSetup setup(run, con);
  StandardOutput* const errors = run.errors ? &*run.errors : nullptr;
  const FilesEnd end = scan_files(run, first, setup, con, errors, path);
  out_of_memory = end.out_of_memory;
  return end.end;
}

// A run with the display whose standard output went to a file or a pipe and got nothing: the
// records may have been meant for it, as other programs write theirs there.
bool records_hint_due(const Run* run, Console& con, const StandardOutput& out) {
  return run != nullptr && con.showing_display() && !run->settings.writes_standard_output() &&
         out.redirected() && !out.wrote_anything();
}

}  // namespace

int run_main_sequence(Run& run, Console& con, StandardOutput& out, int argc, char** argv,
                      ScanPath path) {
  ParsedArgs parsed = parse_args(out, argc, argv);
  if (parsed.exit_code) {
    if (parsed.value_after_blank)
      out.hint_echoing(value_after_blank_hint, *parsed.value_after_blank);
    return *parsed.exit_code;
  }
  run.settings = parsed.settings;
  const Settings& settings = run.settings;
  run.toggles = starting_toggles(settings);
  const FileNames names(settings);
  // The records on standard output are all that goes there: the messages and the final screen
  // of a console without a terminal go to standard error instead.
  if (settings.writes_standard_output()) out.send_to(STDERR_FILENO);
  const bool several = names_several_files(text_or_empty(settings.input_name));
  if (several && !settings.nothing_to_do()) start_several_files(run, out);
  const bool input_tried = !several && open_input_before_capture(run, names);
  // The capture file opens before the checks below, so a run that fails them has its header.
  // (The input's readers, which a run may do without, take their memory when the scan starts.)
  if (settings.capture) open_capture_file(run.file, run.input, con);
  if (const std::optional<int> code = check_required_switches(settings, out)) return *code;
  // A quiet run with nothing to write has nothing to do: the input is not even opened.
  if (settings.nothing_to_do()) return exit_ok;

  const std::optional<int> input_code =
      several ? check_files_listed(run, con) : open_input_file(run, names, con, input_tried);
  if (input_code) return *input_code;
  const char* const output = names.output.c_str();
  if (settings.create_output) {
    if (const std::optional<int> code =
            open_output_file(run.file, settings, output, run.input, con))
      return *code;
  }
  if (settings.append_output) {
    if (const std::optional<int> code = open_append_file(run.file, settings, output, con))
      return *code;
    limit_input_to_own_output(run);  // /A naming the input
  }
  const RunSearches& searches = run.searches.emplace(settings, run.toggles);

  bool out_of_memory = false;
  const ScanEnd end =
      several ? scan_several_files(run, con, path, out_of_memory) : scan_one_input(run, con, path);
  // The units shown in the footer are those of the search in force at the end.
  RunResult result{settings, run.toggles, searches.in_force().units(), run.totals,
                   end == ScanEnd::stop_key};
  if (several) result.run_totals = &run.run_totals;
  const int code = finish_run(result, run.file, run.input, run.clock, con);
  if (!out_of_memory) return code;
  con.print("%s", out_of_memory_message);
  return code == exit_write_failed ? code : exit_out_of_memory;
}

static_assert(exit_reader_gone == exit_stop_signal_base + SIGPIPE);

int run_quarl(int argc, char** argv, Console& con, StandardOutput& out, ScanPath path) {
  // The run's state is large (line buffers, file buffers): it lives on the heap, and its
  // destructor closes the files should an exception leave the run. Not even it may be had.
  std::unique_ptr<Run> run;
  int code = exit_ok;
  try {
    run = std::make_unique<Run>();
    code = run_main_sequence(*run, con, out, argc, argv, path);
  } catch (const std::bad_alloc&) {
    code = exit_out_of_memory;
    con.print("%s", out_of_memory_message);
  }
  // A run stopped by Ctrl-C, SIGTERM or SIGHUP ended as a stop key ends it; the exit code
  // tells the shell which signal it was.
  if (code == exit_ok && stop_signal() != 0) code = exit_stop_signal_base + stop_signal();
  if (run) close_files(run->file, run->input);
  out.flush();
  con.finish();
  out.flush();
  // Nobody reads standard output any more (the next program of the pipe has ended): the program
  // ends quietly, as that signal ends it, whatever it had to say.
  if (out.reader_gone()) return exit_reader_gone;
  if (records_hint_due(run.get(), con, out)) {
    out.hint(records_to_standard_output_hint);
    out.flush();
  }
  // The final screen or a message is lost: never a success.
  if (out.failed() && code == exit_ok) code = exit_stdout_failed;
  return code;
}

}  // namespace quarl
