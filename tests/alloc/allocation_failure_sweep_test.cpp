// Memory running out at every allocation of a run: for each N from the first allocation to the
// last, a run of the program in which the Nth allocation fails (and, in a second sweep, every one
// from the Nth on) ends as the run without a failure ends, with the same files, or with its
// report and exit code 10 having left every file as it was before the run (its bytes, or its
// absence); never with a signal or std::terminate. Each run is made in a child of its own, so
// that it starts where the program starts (nothing of it run before in the process, no time zone
// loaded, no buffer taken) and so that a run that dies tells which allocation it died of.

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "cmdline/exit_codes.h"
#include "console/console.h"
#include "console/headless_device.h"
#include "console/terminal_device.h"
#include "fault_injection.h"
#include "frame/run.h"
#include "key_script_device.h"
#include "platform/memory_reserve.h"
#include "platform/standard_output.h"
#include "platform_test_util.h"
#include "shown_bytes_drain.h"
#include "support/argument_vector.h"
#include "support/compressors.h"
#include "terminal_pty.h"

namespace quarl::alloc_test {
namespace {

using platform_test::escaped;
using platform_test::TempDir;
using run_test::ArgumentVector;

// The files of a directory but the input, by name.
using Files = std::map<std::string, std::string>;

// Names longer than a string keeps in itself, so that a copy of one takes memory.
const std::string input_file = "an-input-file-with-a-long-name.txt";
const std::string output_file = "an-output-file-with-a-long-name.txt";
const std::string capture_file = "quarl.cap";
const std::string old_bytes = "\r\nwhat stood here before\r\n";

enum class Device {
  scripted,  // keys during the scan and at the waits for a key, as a script gives them
  headless,  // the program's own console without a terminal, as main makes it
  terminal,  // the program's own console on a pseudo-terminal, the scan's keys typed before
};

// What stands in the directory before the run, besides the input.
enum class Before {
  nothing,
  output,             // the output file, holding old_bytes
  capture,            // the capture file, holding old_bytes
  read_only_capture,  // the same, read-only: the run reports it and captures nothing
};

struct SweepRow {
  const char* name;
  Device device;
  std::vector<std::string> args;
  Before before;
  int lines;                       // of the input; one bigger than a block is read ahead
  std::vector<ScanKey> scan_keys;  // keys during the scan (on a terminal, typed before it)
  std::string wait_keys;           // keys at the waits: the pager's prompt, the io error report
  int sound_code;                  // how the run ends when no allocation fails
  long file_size_limit = 0;        // bytes, as `ulimit -f` sets it; 0 for none
  // The input is the folder "tree" of three such files, which the run lists as it goes: memory
  // that runs out between files may end it there, with the parts of the files read whole.
  bool several = false;
  // The input (in a run over several files, its second file) compressed: its decompressor and
  // the state of its first stream are had when it is opened.
  CompressedFormat compressed = CompressedFormat::plain;
};

constexpr int small = 40;
constexpr int big = 30000;  // lines: bigger than a block of the reader, so read ahead by threads
constexpr Device scripted = Device::scripted;
constexpr Device headless = Device::headless;
constexpr Device terminal = Device::terminal;

const std::string input = "/I" + input_file;
const std::string output = "/O" + output_file;
const std::string append = "/A" + output_file;

const SweepRow sweep_rows[] = {
    {"QuietOutputNew", headless, {"/Scat", input, output, "/Q"}, Before::nothing, small, {}, "", 0},
    {"QuietOutputExisting",
     headless,
     {"/Scat", input, output, "/Q", "/L"},
     Before::output,
     small,
     {},
     "",
     0},
    {"QuietAppendNew", headless, {"/Scat", input, append, "/Q"}, Before::nothing, small, {}, "", 0},
    {"QuietAppendExisting",
     headless,
     {"/Scat", input, append, "/Q"},
     Before::output,
     small,
     {},
     "",
     0},
    // /O and /A name one file: it is emptied and given its banner before the append opening.
    {"QuietOutputAndAppend",
     headless,
     {"/Scat", input, output, append, "/Q"},
     Before::output,
     small,
     {},
     "",
     0},
    // /K opens the capture file before the input file: nothing may be taken between the two.
    {"QuietCaptureNew", headless, {"/Scat", input, "/K", "/Q"}, Before::nothing, small, {}, "", 0},
    {"QuietCaptureExisting",
     headless,
     {"/Scat", "/Sdog", input, "/K", "/Q"},
     Before::capture,
     small,
     {},
     "",
     0},
    {"QuietCaptureMissingInput",
     headless,
     {"/Scat", "/Ia-missing-input-with-a-long-name", "/K", "/Q"},
     Before::capture,
     small,
     {},
     "",
     exit_input_not_found},
    {"DisplayOutputNew",
     scripted,
     {"/Scat", input, output},
     Before::nothing,
     small,
     {{'L', 4}, {'K', 6}, {'K', 12}},
     "",
     0},
    {"DisplayOutputExisting",
     scripted,
     {"/Scat", input, output},
     Before::output,
     small,
     {{'K', 5}, {'L', 9}},
     "",
     0},
    {"DisplayAppendExisting",
     scripted,
     {"/Scat", input, append, "/W"},
     Before::output,
     small,
     {{'C', 3}, {'W', 8}},
     "",
     0},
    {"DisplayStoppedByKey",
     scripted,
     {"/Scat", input, output},
     Before::output,
     small,
     {{'Q', 10}},
     "",
     0},
    {"DisplayCaptureExisting",
     scripted,
     {"/Scat", input, "/K"},
     Before::capture,
     small,
     {{'K', 4}, {'K', 8}},
     "",
     0},
    {"DisplayKeyOpensNewCapture",
     scripted,
     {"/Scat", input, "/L"},
     Before::nothing,
     small,
     {{'K', 3}},
     "",
     0},
    {"DisplayKeyOpensExistingCapture",
     scripted,
     {"/Scat", input},
     Before::capture,
     small,
     {{'K', 3}},
     "",
     0},
    {"DisplayKeyFindsReadOnlyCapture",
     scripted,
     {"/Scat", input},
     Before::read_only_capture,
     small,
     {{'K', 3}},
     "x",
     0},
    {"DisplayPagerKeyOpensCapture",
     scripted,
     {"/Scat", input, "/P", "/L"},
     Before::capture,
     small,
     {},
     "K",
     0},
    // The report of a failed write comes after the file has been written.
    {"QuietOutputReachesTheFileSizeLimit",
     headless,
     {"/Scat", input, output, "/Q"},
     Before::output,
     small,
     {},
     "",
     exit_write_failed,
     200},
    {"HeadlessDisplayOutputExisting",
     headless,
     {"/Scat", input, output},
     Before::output,
     small,
     {},
     "",
     0},
    {"HeadlessDisplayCaptureNew",
     headless,
     {"/Scat", input, "/K"},
     Before::nothing,
     small,
     {},
     "",
     0},
    {"TerminalOutputExisting",
     terminal,
     {"/Scat", input, output},
     Before::output,
     small,
     {{'L', 0}},
     "",
     0},
    {"TerminalCaptureNew", terminal, {"/Scat", input, "/K"}, Before::nothing, small, {}, "", 0},
    {"TerminalKeyOpensExistingCapture",
     terminal,
     {"/Scat", input, "/L"},
     Before::capture,
     small,
     {{'K', 0}},
     "",
     0},
    {"BigQuietOutputExisting",
     headless,
     {"/Scat", input, output, "/Q"},
     Before::output,
     big,
     {},
     "",
     0},
    {"BigQuietCaptureExisting",
     headless,
     {"/Scat", input, "/K", "/Q"},
     Before::capture,
     big,
     {},
     "",
     0},
    {"BigDisplayKeyOpensNewCapture",
     scripted,
     {"/Scat", input},
     Before::nothing,
     big,
     {{'K', 7}},
     "",
     0},
    {"SeveralQuietOutputNew",
     headless,
     {"/Scat", "/Itree", output, "/Q"},
     Before::nothing,
     small,
     {},
     "",
     0,
     0,
     true},
    {"SeveralDisplayAppendExisting",
     scripted,
     {"/Scat", "/Itree", append, "/L"},
     Before::output,
     small,
     {{'W', 50}},
     "",
     0,
     0,
     true},
    {"SeveralDisplayKeyOpensExistingCapture",
     scripted,
     {"/Scat", "/Itree"},
     Before::capture,
     small,
     {{'K', 45}},
     "",
     0,
     0,
     true},
    {"CompressedQuietOutputNew",
     headless,
     {"/Scat", input, output, "/Q"},
     Before::nothing,
     small,
     {},
     "",
     0,
     0,
     false,
     CompressedFormat::gzip},
    {"CompressedDisplayCaptureExisting",
     scripted,
     {"/Scat", input, "/K"},
     Before::capture,
     big,
     {{'L', 40}},
     "",
     0,
     0,
     false,
     CompressedFormat::xz},
    {"SeveralCompressedQuietOutputExisting",
     headless,
     {"/Scat", "/Itree", output, "/Q"},
     Before::output,
     small,
     {},
     "",
     0,
     0,
     true,
     CompressedFormat::zstd},
};

// Lines of which every third holds the unit.
std::string input_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += (i % 3 == 0 ? "a cat on line " : "a dog on line ") + std::to_string(i) + "\r\n";
  return text;
}

Files files_in(const std::string& dir) {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name != input_file && !entry.is_directory())
      files[name] = platform_test::read_file(entry.path().string());
  }
  return files;
}

// The bytes that differ from one sound run to the next: the date stamp and the elapsed time.
std::string without_times(const std::string& bytes) {
  static const std::regex stamp("[A-Z][a-z]{2} [A-Z][a-z]{2} [0-9]{2} [0-9:]{8} +[0-9]+");
  static const std::regex elapsed("Scan took [0-9]+ min\\. [0-9]+ sec\\.");
  return std::regex_replace(std::regex_replace(bytes, stamp, "<date>"), elapsed, "<elapsed>");
}

Files without_times(const Files& files) {
  Files masked;
  for (const auto& [name, bytes] : files)
    masked[name] = without_times(bytes);
  return masked;
}

// A file that a run over several files stopped writing between two files: a beginning of what
// the sound run wrote, the parts of the files before whole, and then the footer that every run
// leaves (the last part's own, or that of a file read without a match, or the value's when no
// file was read).
bool ends_between_files(const std::string& written, const std::string& sound) {
  static const std::string footer_end = std::string(80, '\xC4') + "\r\n";
  const std::string masked = without_times(written);
  const std::size_t totals = masked.rfind("I=");
  const std::size_t footer = totals == std::string::npos ? 0 : masked.rfind("\r\n\r\n", totals);
  return footer != std::string::npos && footer > 0 && masked.ends_with(footer_end) &&
         without_times(sound).starts_with(masked.substr(0, footer + 2));
}

std::string shown(const Files& files) {
  if (files.empty()) return "  no file\n";
  std::string text;
  for (const auto& [name, bytes] : files)
    text += "  " + name + ": \"" + escaped(bytes) + "\"\n";
  return text;
}

constexpr std::string_view report = " Error: Not enough memory";

// A scripted console device that allocates nothing during the run and keeps what is streamed
// to it (a message before the display takes the screen) in a fixed buffer.
class SweepDevice : public KeyScriptDevice {
 public:
  using KeyScriptDevice::KeyScriptDevice;
  void stream(std::string_view bytes) override {
    const std::size_t taken = std::min(bytes.size(), sizeof streamed_ - streamed_size_);
    std::memcpy(streamed_ + streamed_size_, bytes.data(), taken);
    streamed_size_ += taken;
  }
  // Whether the report was streamed to this device or stands on the console's screen.
  bool reported(Console& con) const {
    return std::string_view(streamed_, streamed_size_).find(report) != std::string_view::npos ||
           grid_dump(con.grid()).find(report) != std::string::npos;
  }

 private:
  char streamed_[4096] = {};
  std::size_t streamed_size_ = 0;
};

// What a child tells its parent, besides the counting, in memory the two share.
struct ChildOutcome {
  bool returned = false;  // run_quarl returned
  int code = -1;
  bool reported = false;      // the console or standard output shows " Error: Not enough memory"
  std::size_t keys_left = 0;  // of the script's, unread
  long waits = 0;             // for a key, with none during the scan waiting
  char exception[160] = {};   // what() of an exception that left the run
};

ChildOutcome& shared_outcome() {
  static ChildOutcome* const outcome = [] {
    void* page = ::mmap(nullptr, sizeof(ChildOutcome), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) std::abort();
    return new (page) ChildOutcome;
  }();
  return *outcome;
}

void note_exception(const char* what) {
  char(&into)[sizeof ChildOutcome::exception] = shared_outcome().exception;
  std::snprintf(into, sizeof into, "%s", what);
}

// The child's part: the run in the directory dir, as the program's main makes it, with memory
// kept back for running out and standard output going to the file descriptor stdout_fd.
void run_in_child(const SweepRow& row, const std::string& dir, int stdout_fd, long fail_at,
                  Failing failing) {
  ChildOutcome& outcome = shared_outcome();
  if (::chdir(dir.c_str()) != 0) return;
  StandardOutput out(stdout_fd);
  const bool scripted = row.device == Device::scripted;
  SweepDevice scripted_device(scripted ? row.scan_keys : std::vector<ScanKey>{}, row.wait_keys);
  HeadlessDevice headless_device(out);
  std::optional<terminal_test::Pty> pty;
  std::optional<ShownBytesDrain> drain;
  std::optional<TerminalDevice> terminal_device;
  if (row.device == Device::terminal) {
    pty.emplace();
    drain.emplace(pty->master());
    terminal_device.emplace(pty->slave());
    for (const ScanKey& key : row.scan_keys)
      pty->type(std::string(1, key.code));
  }
  ConsoleDevice& device = row.device == Device::scripted ? scripted_device
                          : row.device == Device::headless
                              ? static_cast<ConsoleDevice&>(headless_device)
                              : *terminal_device;
  Console con(device);
  ArgumentVector vector(row.args);
  if (row.file_size_limit != 0) {
    // As main does: a write past the limit fails with EFBIG instead of killing the program.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlim_t limit = static_cast<rlim_t>(row.file_size_limit);
    const struct rlimit file_size = {limit, limit};
    if (::setrlimit(RLIMIT_FSIZE, &file_size) != 0) return;
  }
  if (!keep_memory_for_running_out()) return;
  begin_counting(fail_at, failing);
  outcome.code = run_quarl(vector.argc(), vector.argv(), con, out);
  stop_counting();
  outcome.returned = true;
  outcome.reported = scripted_device.reported(con);
  outcome.keys_left = scripted_device.scan_keys_left() + scripted_device.wait_keys_left() +
                      (pty ? pty->readable_on_slave(10).size() : 0);
  outcome.waits = scripted_device.waits();
}

struct Outcome {
  ChildOutcome child;
  int signal = 0;  // that ended the child
  int status = 0;  // the child's own exit status (not the run's code)
  Counted counted;
  Files before;
  Files after;
};

// A run of the row's in a fresh directory, made in a child, with the allocation fail_at failing.
Outcome run_failing(const SweepRow& row, long fail_at, Failing failing) {
  TempDir dir;
  const std::string text = input_lines(row.lines);
  const std::string compressed = row.compressed == CompressedFormat::plain
                                     ? text
                                     : compressors::compress(row.compressed, text);
  platform_test::write_file(dir.file(input_file), row.several ? text : compressed);
  if (row.several) {
    std::filesystem::create_directory(dir.file("tree"));
    for (const char* name : {"tree/a", "tree/b", "tree/c"})
      platform_test::write_file(dir.file(name), name[5] == 'b' ? compressed : text);
  }
  if (row.before == Before::output) platform_test::write_file(dir.file(output_file), old_bytes);
  if (row.before == Before::capture || row.before == Before::read_only_capture)
    platform_test::write_file(dir.file(capture_file), old_bytes);
  if (row.before == Before::read_only_capture) ::chmod(dir.file(capture_file).c_str(), 0444);
  TempDir elsewhere;
  const std::string stdout_path = elsewhere.file("stdout");
  const int stdout_fd = ::open(stdout_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  Outcome outcome;
  outcome.before = files_in(dir.path());
  shared_outcome() = ChildOutcome{};
  const pid_t child = ::fork();
  if (child < 0) ADD_FAILURE() << "fork: " << std::strerror(errno);
  if (child == 0) {
    // The child never goes back to the tests: whatever the run does, it ends here.
    try {
      run_in_child(row, dir.path(), stdout_fd, fail_at, failing);
    } catch (const std::exception& thrown) {
      note_exception(thrown.what());
    } catch (...) {
      note_exception("an exception of no standard type");
    }
    ::_exit(0);
  }
  ::close(stdout_fd);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  outcome.child = shared_outcome();
  outcome.child.reported = outcome.child.reported ||
                           platform_test::read_file(stdout_path).find(report) != std::string::npos;
  outcome.counted = last_counted();
  outcome.after = files_in(dir.path());
  return outcome;
}

std::string failing_name(Failing failing) {
  return failing == Failing::only_that_one ? "OnlyThatOne" : "ThatAndAfter";
}

// Why a run with a failed allocation did not end soundly, or "" when it did: as the sound run
// did, or with exit code 10, the report, and every file as it was (in a run over several files,
// or as it stands between two files, see ends_between_files).
std::string fault_of(const SweepRow& row, const Outcome& run, const Outcome& sound) {
  if (run.signal != 0) return "killed by signal " + std::to_string(run.signal);
  if (run.child.exception[0] != '\0')
    return std::string("an exception left the run: ") + run.child.exception;
  if (!run.child.returned)
    return "the run was not made (child status " + std::to_string(run.status) + ")";
  const int code = run.child.code;
  if (code == sound.child.code && without_times(run.after) == without_times(sound.after)) return "";
  if (code != exit_out_of_memory) {
    return "exit code " + std::to_string(code) + " (a sound run's is " +
           std::to_string(sound.child.code) + "), with the files\n" + shown(run.after) +
           "a sound run's files:\n" + shown(sound.after);
  }
  if (!run.child.reported) return "exit code 10 without the report";
  if (row.several && run.after.size() == sound.after.size()) {
    bool whole = true;
    for (const auto& [name, bytes] : run.after) {
      const auto was = run.before.find(name);
      const auto sound_bytes = sound.after.find(name);
      whole =
          whole &&
          ((was != run.before.end() && was->second == bytes) ||
           (sound_bytes != sound.after.end() && ends_between_files(bytes, sound_bytes->second)));
    }
    if (whole) return "";
  }
  if (run.after != run.before)
    return "exit code 10 with the files changed to\n" + shown(run.after) + "from\n" +
           shown(run.before);
  return "";
}

using RowAndFailing = std::tuple<std::size_t, Failing>;

class AllocationFailureSweep : public ::testing::TestWithParam<RowAndFailing> {
 protected:
  static void SetUpTestSuite() { prepare_fault_injection(); }
};

TEST_P(AllocationFailureSweep, EveryAllocationFailingEndsSoundly) {
  const SweepRow& row = sweep_rows[std::get<0>(GetParam())];
  const Failing failing = std::get<1>(GetParam());
  if (!decompresses(row.compressed) && row.compressed != CompressedFormat::plain)
    GTEST_SKIP() << format_name(row.compressed) << " is not built";
  // The run as it goes when nothing fails: its allocations, its end and its files.
  const Outcome sound = run_failing(row, 0, failing);
  ASSERT_EQ(sound.signal, 0);
  ASSERT_TRUE(sound.child.returned);
  ASSERT_EQ(sound.child.code, row.sound_code);
  EXPECT_EQ(sound.child.keys_left, 0u) << "the row's keys were not all taken";
  if (!row.wait_keys.empty()) {
    EXPECT_GT(sound.child.waits, 0) << "the run never waited for a key";
  }
  if (row.before != Before::read_only_capture) {
    EXPECT_NE(sound.after, sound.before) << "the run wrote nothing";
  }
  const long last = sound.counted.allocations;
  ASSERT_GT(last, 0) << "no allocation was seen";

  int faults = 0;
  int reported = 0;
  for (long n = 1; n <= last && faults < 5; ++n) {
    const Outcome run = run_failing(row, n, failing);
    const std::string fault = fault_of(row, run, sound);
    if (!fault.empty()) {
      ++faults;
      ADD_FAILURE() << "allocation " << n << " of " << last << " failing: " << fault << "\n"
                    << describe(run.counted.failed);
    } else if (run.counted.failed.number != n) {
      ADD_FAILURE() << "allocation " << n << " of " << last
                    << " never came: the run allocated only " << run.counted.allocations;
    }
    if (run.child.code == exit_out_of_memory) ++reported;
  }
  EXPECT_GT(reported, 0) << "no failing allocation ended the run";
}

INSTANTIATE_TEST_SUITE_P(Runs, AllocationFailureSweep,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(sweep_rows)),
                                            ::testing::Values(Failing::only_that_one,
                                                              Failing::that_and_after)),
                         [](const ::testing::TestParamInfo<RowAndFailing>& info) {
                           return sweep_rows[std::get<0>(info.param)].name +
                                  failing_name(std::get<1>(info.param));
                         });

}  // namespace
}  // namespace quarl::alloc_test
