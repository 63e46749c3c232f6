// Interruptions lose nothing: a run stopped by Ctrl-C, SIGTERM or SIGHUP (during the scan or at
// the pager's prompt), by its terminal going away, or killed outright (kill -9) leaves its file
// holding exactly what an uninterrupted run wrote up to there; quiet runs in the background run
// to their end on a terminal set to `stty tostop`.
//
// The input is a FIFO the test feeds and holds open, so that where a run stops is known: the
// signal comes once the program has handled every line fed and waits for more, or once it
// waits at the prompt.
//
// Not tested, as no program can do it: after kill -9 of a run with the display, the terminal
// stays in the run's key-reading settings; the shell's `stty sane` (or `reset`) puts it right.

#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "../unit/terminal_pty.h"
#include "expected_texts.h"
#include "input_fifo.h"
#include "platform/dos_text_writer.h"
#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

// --- The input and what a run makes of it ----------------------------------------------------

// Line i of every input: three lines in four hold the unit.
bool holds_unit(int i) {
  return i % 4 != 0;
}
std::string input_line(int i) {
  return (holds_unit(i) ? "cat " : "dog ") + std::to_string(i) + "\r\n";
}
std::string input_lines(int first, int last) {
  std::string text;
  for (int i = first; i <= last; ++i)
    text += input_line(i);
  return text;
}

// The file a run writes: its name, the switch that names it, and what stood in it before.
struct FileCase {
  const char* label;
  const char* name;
  const char* switch_text;
  const char* before;  // nullptr: no file before the run
  int k;               // the footer's K field
};
const FileCase output_file = {"Output", "out.txt", "/Oout.txt", nullptr, 0};
const FileCase append_file = {"Append", "app.txt", "/Aapp.txt", "old line 1\r\nold line 2\r\n", 0};
const FileCase capture_file = {"Capture", "quarl.cap", "/K", "old capture\r\n", 1};

std::string old_content(const FileCase& file) {
  return file.before != nullptr ? file.before : "";
}
// A file that existed gets the appending header, a new one the file banner.
std::string header(const FileCase& file) {
  return file.before != nullptr ? appending_header() : file_banner();
}
void prepare_file(const TempDir& dir, const FileCase& file) {
  if (file.before != nullptr) dir.write(file.name, file.before);
}

// Where a run stopped: lines_read lines were read; when on_display, the last of them is a match
// waiting at the prompt, which is not counted. The capture file's record of that line is
// written already (before the line is shown); the output file's follows the display, whose
// pager keys could still suspend it.
struct StopPoint {
  int lines_read;
  bool on_display;
};

// The masked bytes of the file of a run that ended at stop: what was there before, the header,
// the record of every line accepted so far, and the footer. A stop signal (stopped) stops a run
// as a stop key does, which a quiet run does not report (B=0).
std::string expected_file(const FileCase& file, const StopPoint& stop, bool quiet,
                          bool stopped = true) {
  Totals totals{"in.fifo", stop.lines_read};
  std::string records;
  const int counted = stop.on_display ? stop.lines_read - 1 : stop.lines_read;
  for (int i = 1; i <= counted; ++i) {
    if (!holds_unit(i)) continue;
    records += input_line(i);
    if (totals.f == 0) totals.f = i;
    totals.e = i;
    ++totals.m;
  }
  if (stop.on_display && file.k == 1) records += input_line(stop.lines_read);
  totals.q = quiet ? 1 : 0;
  totals.b = stopped && !quiet ? 1 : 0;
  totals.k = file.k;
  return old_content(file) + header(file) + records + footer({"CAT"}, totals);
}

// The file of an uninterrupted run of the same switches over lines 1 to last, masked.
std::string uninterrupted_file(const FileCase& file, const std::vector<std::string>& args,
                               int last) {
  TempDir dir;
  prepare_file(dir, file);
  dir.write("in.fifo", input_lines(1, last));  // a plain file of the FIFO's name
  const RunResult run = run_program(args, dir.path());
  EXPECT_EQ(run.exit_code, 0);
  return mask_run_texts(dir.read(file.name));
}

// Up to its footer, the masked file of an interrupted run is the start of the uninterrupted
// run's file, byte for byte.
void expect_first_records_of_an_uninterrupted_run(const std::string& interrupted,
                                                  const std::string& uninterrupted) {
  const std::size_t footer_at = interrupted.rfind("\r\n\"CAT\" I=");
  ASSERT_NE(footer_at, std::string::npos) << interrupted;
  EXPECT_EQ(interrupted.substr(0, footer_at), uninterrupted.substr(0, footer_at));
}

std::string quarl_command(const std::vector<std::string>& args) {
  std::string text = "./quarl";
  for (const std::string& arg : args)
    text += " " + arg;
  return text;
}

std::vector<std::string> run_args(const FileCase& file, bool quiet, bool pause) {
  std::vector<std::string> args = {"/Scat", "/Iin.fifo", file.switch_text};
  if (pause) args.emplace_back("/P");
  if (quiet) args.emplace_back("/Q");
  return args;
}

// --- Ctrl-C, SIGTERM and SIGHUP --------------------------------------------------------------

enum class Place {
  scan_quiet,    // a quiet scan without a terminal
  scan_display,  // a scan with the display, on a terminal
  prompt,        // the display's `- more -` prompt
};

struct StopCase {
  Place place;
  int signal_number;
  const FileCase* file;
};

std::string place_label(Place place) {
  switch (place) {
    case Place::scan_quiet:
      return "QuietScan";
    case Place::scan_display:
      return "DisplayScan";
    case Place::prompt:
      return "Prompt";
  }
  return "?";
}

std::string stop_case_label(const StopCase& c) {
  const char* signal_label = c.signal_number == SIGINT    ? "Int"
                             : c.signal_number == SIGTERM ? "Term"
                                                          : "Hup";
  return place_label(c.place) + signal_label + c.file->label;
}
std::string stop_case_name(const ::testing::TestParamInfo<StopCase>& info) {
  return stop_case_label(info.param);
}
void PrintTo(const StopCase& c, std::ostream* out) {
  *out << stop_case_label(c);
}

std::vector<StopCase> stop_cases(std::initializer_list<Place> places) {
  std::vector<StopCase> cases;
  for (const Place place : places) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      for (const FileCase* file : {&output_file, &append_file, &capture_file})
        cases.push_back({place, signal_number, file});
    }
  }
  return cases;
}

// Lines fed to a scan before the signal; lines fed to a run that stops at the prompt, of which
// the 16th match (line 21) is the one on display there.
constexpr int scan_lines = 30;
constexpr int prompt_lines = 28;
constexpr StopPoint stop_at_prompt = {21, true};

class StopSignalRun : public ::testing::TestWithParam<StopCase> {
 protected:
  void SetUp() override {
    const StopCase& c = GetParam();
    if (c.place != Place::scan_quiet && !TmuxSession::available())
      GTEST_SKIP() << "tmux is not installed";
    prepare_file(dir, *c.file);
  }

  void check_file(const StopPoint& stop, bool quiet, const std::vector<std::string>& args,
                  int uninterrupted_lines) {
    const FileCase& file = *GetParam().file;
    const std::string bytes = mask_run_texts(dir.read(file.name));
    EXPECT_EQ(bytes, expected_file(file, stop, quiet));
    expect_first_records_of_an_uninterrupted_run(
        bytes, uninterrupted_file(file, args, uninterrupted_lines));
  }

  TempDir dir;
};

class WithoutTerminal : public StopSignalRun {};
class OnTerminal : public StopSignalRun {};

// Without a terminal: a quiet run that waits for its next line ends at the signal.
TEST_P(WithoutTerminal, KeepsEveryRecordAcceptedSoFar) {
  const StopCase& c = GetParam();
  const std::vector<std::string> args = run_args(*c.file, true, false);
  InputFifo input(dir.file("in.fifo"));
  StartedProgram run(args, dir.path());
  ASSERT_TRUE(input.open_when_read());
  input.write(input_lines(1, scan_lines));
  ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
  ASSERT_EQ(::kill(run.pid(), c.signal_number), 0);
  const RunResult result = run.wait();
  EXPECT_EQ(result.exit_code, 128 + c.signal_number) << result.signal;
  EXPECT_EQ(result.out, "");
  check_file({scan_lines, false}, true, args, scan_lines + 10);
}

// On a terminal (tmux), with the display: Ctrl-C typed, SIGTERM and SIGHUP sent to the program.
TEST_P(OnTerminal, KeepsEveryRecordAndGivesTheTerminalBack) {
  const StopCase& c = GetParam();
  const bool at_prompt = c.place == Place::prompt;
  TmuxSession tmux(dir.path());
  ASSERT_TRUE(tmux.ready()) << "no shell prompt in tmux";
  const std::string settings_before = tmux.stty_settings();

  const std::vector<std::string> args = run_args(*c.file, false, at_prompt);
  InputFifo input(dir.file("in.fifo"));
  tmux.type("clear; sh -c 'echo $$ > pid; exec " + quarl_command(args) + "'; echo $? > status");
  ASSERT_TRUE(input.open_when_read());
  const pid_t pid = std::stoi(dir.read("pid"));
  if (at_prompt) {
    input.write(input_lines(1, prompt_lines));
    ASSERT_TRUE(tmux.wait_for_text("- more -")) << tmux.capture();
  } else {
    input.write(input_lines(1, scan_lines));
    ASSERT_TRUE(input.wait_until_drained_by(pid));
  }
  if (c.signal_number == SIGINT) {
    tmux.send_keys({"C-c"});
  } else {
    ASSERT_EQ(::kill(pid, c.signal_number), 0);
  }
  ASSERT_EQ(tmux.wait_for_status("status"), 128 + c.signal_number) << tmux.capture();

  const StopPoint stop = at_prompt ? stop_at_prompt : StopPoint{scan_lines, false};
  const int matches = at_prompt ? 15 : scan_lines - scan_lines / 4;
  const std::string summary = "Quarl : " + std::to_string(matches) + " matches Brk";
  EXPECT_EQ(screen_rows(tmux.capture())[3].substr(0, summary.size()), summary);
  check_file(stop, false, args, at_prompt ? prompt_lines : scan_lines + 10);
  EXPECT_EQ(tmux.stty_settings(), settings_before);
}

INSTANTIATE_TEST_SUITE_P(StopSignal, WithoutTerminal,
                         ::testing::ValuesIn(stop_cases({Place::scan_quiet})), stop_case_name);
INSTANTIATE_TEST_SUITE_P(StopSignal, OnTerminal,
                         ::testing::ValuesIn(stop_cases({Place::scan_display, Place::prompt})),
                         stop_case_name);

// A run that waits to open a FIFO, which no program holds at its other end yet, ends at a stop
// signal without reporting the file (it is there), and without writing anything.
TEST(StopWhileOpening, EndsWithTheSignalsCodeAndNoMessage) {
  struct Row {
    const char* fifo;
    std::vector<std::string> args;
  };
  const Row rows[] = {
      {"in.fifo", {"/Scat", "/Iin.fifo", "/Oout.txt", "/Q"}},
      {"out.fifo", {"/Scat", "/Iin.txt", "/Oout.fifo", "/Q"}},
  };
  for (const Row& row : rows) {
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(row.fifo) + ", " + strsignal(signal_number));
      TempDir dir;
      dir.write("in.txt", input_lines(1, 10));
      ASSERT_EQ(::mkfifo(dir.file(row.fifo).c_str(), 0600), 0);
      const std::vector<std::string> names_before = dir.names();
      StartedProgram run(row.args, dir.path());
      ASSERT_TRUE(wait_until([&] { return waiting_call(run.pid()).number == SYS_openat; },
                             TmuxSession::default_timeout));
      ASSERT_EQ(::kill(run.pid(), signal_number), 0);
      const RunResult result = run.wait();
      EXPECT_EQ(result.exit_code, 128 + signal_number) << result.signal;
      EXPECT_EQ(result.out, "");
      EXPECT_EQ(dir.names(), names_before);
    }
  }
}

// --- Signals the program was started with ignored ---------------------------------------------

// nohup leaves SIGHUP ignored, a shell without job control starts a job in the background with
// SIGINT and SIGQUIT ignored: the run goes on to the end of its input.
TEST(IgnoredAtStart, TheRunGoesOnToItsEnd) {
  struct Row {
    int signal_number;
    bool on_terminal;  // SIGQUIT is handled only where there is a terminal to put back
  };
  const Row rows[] = {{SIGHUP, false}, {SIGINT, false}, {SIGTERM, false}, {SIGQUIT, true}};
  for (const Row& row : rows) {
    SCOPED_TRACE(strsignal(row.signal_number));
    TempDir dir;
    terminal_test::Pty pty;
    StartOptions options;
    options.ignored_signals = {row.signal_number};
    if (row.on_terminal) options.terminal = pty.slave_name();
    const std::vector<std::string> args = run_args(output_file, true, false);
    InputFifo input(dir.file("in.fifo"));
    StartedProgram run(args, dir.path(), options);
    ASSERT_TRUE(input.open_when_read());
    input.write(input_lines(1, scan_lines));
    ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
    ASSERT_EQ(::kill(run.pid(), row.signal_number), 0);
    input.write(input_lines(scan_lines + 1, scan_lines + 10));
    input.close();
    const RunResult result = run.wait();
    EXPECT_EQ(result.exit_code, 0) << result.signal;
    const Totals expected{"in.fifo", scan_lines + 10, (scan_lines + 10) * 3 / 4,
                          1,         scan_lines + 9,  1};
    EXPECT_EQ(totals(dir.read("out.txt")), totals(footer({"CAT"}, expected)));
  }
}

// --- The terminal goes away ------------------------------------------------------------------

// A run with the display on a pseudo-terminal whose user side is closed, as when a terminal
// window is: the terminal hangs up, SIGHUP comes, and writes to it fail with EIO. Under nohup
// no SIGHUP comes: a scan goes on to its end, and the prompt's wait, which no key can end any
// more, ends as a stop key would.
TEST(TerminalGoesAway, TheRunEndsWithItsFooter) {
  struct Row {
    const char* label;
    bool at_prompt;
    bool nohup;
  };
  const Row rows[] = {
      {"scan", false, false},
      {"prompt", true, false},
      {"scan under nohup", false, true},
      {"prompt under nohup", true, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    terminal_test::Pty pty;
    StartOptions options;
    options.terminal = pty.slave_name();
    if (row.nohup) options.ignored_signals = {SIGHUP};
    const std::vector<std::string> args = run_args(output_file, false, row.at_prompt);
    InputFifo input(dir.file("in.fifo"));
    StartedProgram run(args, dir.path(), options);
    ASSERT_TRUE(input.open_when_read());
    std::string shown;
    if (row.at_prompt) {
      input.write(input_lines(1, prompt_lines));
      ASSERT_TRUE(wait_until(
          [&] {
            shown += pty.shown(0);
            return shown.find("more") != std::string::npos;  // drawn word by word
          },
          TmuxSession::default_timeout))
          << shown;
    } else {
      input.write(input_lines(1, scan_lines));
      ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
    }
    pty.hang_up();

    StopPoint stop = row.at_prompt ? stop_at_prompt : StopPoint{scan_lines, false};
    const bool stopped = !row.nohup || row.at_prompt;
    if (!stopped) {  // nothing stops it: the input ends
      input.write(input_lines(scan_lines + 1, scan_lines + 10));
      input.close();
      stop = {scan_lines + 10, false};
    }
    const RunResult result = run.wait();
    EXPECT_FALSE(result.timed_out) << "the run hangs or spins";
    EXPECT_EQ(result.exit_code, row.nohup ? 0 : 128 + SIGHUP) << result.signal;
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
              expected_file(output_file, stop, false, stopped));
  }
}

// --- kill -9 ---------------------------------------------------------------------------------

// The writer hands the whole lines of its buffer to the file each time it is full: after kill -9
// the file holds at least those buffers but for the start of a line at the end of each, a prefix
// of what an uninterrupted run writes that ends at a line's end, and nothing else appeared in the
// directory.
constexpr std::size_t writer_buffer = DosTextWriter::buffer_size;

TEST(KillNine, TheFileHoldsAPrefixOfFullBuffers) {
  struct Row {
    const FileCase* file;
    int lines;  // fed before the kill
  };
  // 10 lines fill no buffer of 256 KiB; 40,000 lines (some 330 KiB of records) fill one, and
  // 100,000 lines (some 840 KiB) three.
  const Row rows[] = {
      {&output_file, 10},    {&append_file, 10},     {&output_file, 40000},
      {&append_file, 40000}, {&output_file, 100000}, {&append_file, 100000},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.file->label) + ", " + std::to_string(row.lines) + " lines");
    TempDir dir;
    prepare_file(dir, *row.file);
    InputFifo input(dir.file("in.fifo"));
    const std::vector<std::string> names_before = dir.names();
    const std::vector<std::string> args = run_args(*row.file, true, false);
    StartedProgram run(args, dir.path());
    ASSERT_TRUE(input.open_when_read());
    input.write(input_lines(1, row.lines));
    ASSERT_TRUE(input.wait_until_drained_by(run.pid()));
    ASSERT_EQ(::kill(run.pid(), SIGKILL), 0);
    EXPECT_EQ(run.wait().signal, SIGKILL);

    std::vector<std::string> names_after = names_before;
    if (row.file->before == nullptr) {
      names_after.push_back(row.file->name);
      std::sort(names_after.begin(), names_after.end());
    }
    EXPECT_EQ(dir.names(), names_after);
    const std::string bytes = dir.read(row.file->name);
    const std::string uninterrupted = [&] {
      TempDir other;
      prepare_file(other, *row.file);
      other.write("in.fifo", input_lines(1, row.lines));
      EXPECT_EQ(run_program(args, other.path()).exit_code, 0);
      return other.read(row.file->name);
    }();
    // Up to the footer, the bytes the run had written when it was killed; the appending
    // header's date stamp differs between the two runs, by its text but not its length.
    const std::size_t old_size = old_content(*row.file).size();
    const std::size_t written = uninterrupted.rfind("\r\n\"CAT\" I=") - old_size;
    const std::size_t buffers = written / writer_buffer;
    constexpr std::size_t longest_record = 64;  // "@line: N" and the lines fed are shorter
    EXPECT_GE(bytes.size() + buffers * longest_record, old_size + buffers * writer_buffer);
    if (bytes.size() > old_size) {
      EXPECT_EQ(bytes.substr(bytes.size() - 2), "\r\n");
    }
    ASSERT_LE(bytes.size(), uninterrupted.size());
    EXPECT_EQ(bytes.substr(0, old_size), old_content(*row.file));
    EXPECT_EQ(mask_run_texts(bytes), mask_run_texts(uninterrupted.substr(0, bytes.size())));
  }
}

// --- Quiet runs in the background on a terminal set to `stty tostop` ------------------------

// A quiet run sent to the background writes its console messages (the capture file that cannot
// be opened, whose report also waits for a key; a missing input file) and polls for keys, and
// runs to its end all the same: it never shows as Stopped in `jobs`.
TEST(BackgroundWithTostop, QuietRunsRunToTheirEnd) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  enum class Capture { none, read_only, directory };
  struct Row {
    const char* label;
    const char* command;
    Capture capture;  // quarl.cap before the run
    int exit_code;
    const char* shown;   // a message the terminal shows, or nullptr
    const char* totals;  // the footer's fields in out.txt, or nullptr
  };
  // The capture file's report "io error: QUARL.CAP " waits for a key, which a run in the
  // background gets at once, and then gives way to the text "- more -" in its place.
  const Row rows[] = {
      {"read-only capture file", "./quarl /Scat /Iin.txt /K /Q", Capture::read_only, 0, "- more -",
       nullptr},
      {"capture file a directory", "./quarl /Scat /Iin.txt /K /Q", Capture::directory, 0,
       "- more -", nullptr},
      {"missing input", "./quarl /Scat /Imissing /Oout.txt /Q", Capture::none, 5,
       " Error: Input filename not found! (missing)", nullptr},
      {"keys polled", "./quarl /Scat /Iin.txt /Oout.txt /Q", Capture::none, 0, nullptr,
       "I=in.txt S=200000 M=150000 F=1 E=199999 Q=1 C=0 L=0 B=0 W=0 K=0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    dir.write("in.txt", input_lines(1, 200000));
    if (row.capture == Capture::read_only) {
      dir.write("quarl.cap", "kept\r\n");
      ::chmod(dir.file("quarl.cap").c_str(), 0444);
    } else if (row.capture == Capture::directory) {
      std::filesystem::create_directory(dir.file("quarl.cap"));
    }
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.ready()) << "no shell prompt in tmux";
    ASSERT_EQ(tmux.run("stty tostop"), 0);
    const std::string settings_before = tmux.stty_settings();

    tmux.type(std::string("(") + row.command + "; echo $? > bg-status) &");
    const auto status = tmux.wait_for_status("bg-status");
    if (!status) tmux.run("jobs");  // shows the run as Stopped
    ASSERT_EQ(status, row.exit_code) << tmux.capture();
    if (row.shown != nullptr) {
      EXPECT_TRUE(tmux.wait_for_text(row.shown)) << tmux.capture();
    }
    if (row.totals != nullptr) {
      EXPECT_EQ(totals(dir.read("out.txt")), row.totals);
    }
    if (row.capture == Capture::read_only) {
      EXPECT_EQ(dir.read("quarl.cap"), "kept\r\n");
    }
    EXPECT_EQ(tmux.stty_settings(), settings_before);
  }
}

}  // namespace
}  // namespace quarl::e2e
