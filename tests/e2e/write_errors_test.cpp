// Writes that fail on the output, append or capture file (a full disk, a removed medium, a reader
// that went away): the run still goes to its end, then says which file lost records and ends with
// code 8. What did reach the file is an exact beginning of what a sound run writes.

#include <fcntl.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>

#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

constexpr int write_failed = 8;

std::string write_error_dump(std::string_view name) {
  return console_dump_of_message(" Error: Can't write Output file (" + std::string(name) + ")");
}

// Screen row `n` (counted from 1) of a headless run's final dump.
std::string dump_row(const std::string& dump, int n) {
  std::size_t at = 0;
  for (int row = 1; row < n && at != std::string::npos; ++row) {
    at = dump.find('\n', at);
    if (at != std::string::npos) ++at;
  }
  if (at == std::string::npos || at >= dump.size()) return "";
  return dump.substr(at, dump.find('\n', at) - at);
}

// An input of `lines` lines of 64 bytes, every other one holding the unit "cat": the records
// of a run with /Scat run to about half the input's size.
std::string many_matches(int lines) {
  std::string text;
  for (int i = 0; i < lines; ++i) {
    std::string line = (i % 2 == 0 ? "a cat on line " : "nothing on line ") + std::to_string(i);
    line.resize(62, '.');
    text += line + "\r\n";
  }
  return text;
}

struct DeviceCase {
  std::string label;
  Args files;        // the switches that name the file written
  std::string name;  // the name the message gives
  bool capture = false;
};
std::ostream& operator<<(std::ostream& os, const DeviceCase& c) {
  return os << c.label;
}

class FullDeviceTest : public ::testing::TestWithParam<std::tuple<DeviceCase, bool>> {};

TEST_P(FullDeviceTest, RunEndsThenReportsTheFileWithCode8) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  const auto& [c, quiet] = GetParam();
  TempDir dir;
  dir.write("in.txt", "a cat\r\nno\r\nthe cat\r\n");
  if (c.capture) std::filesystem::create_symlink("/dev/full", dir.file("quarl.cap"));
  Args args = {"/Scat", "/Iin.txt"};
  args.insert(args.end(), c.files.begin(), c.files.end());
  const RunResult r = run_program(maybe_quiet(args, quiet), dir.path());

  EXPECT_EQ(r.exit_code, write_failed) << describe(args);
  if (quiet) {
    EXPECT_EQ(r.out, write_error_dump(c.name));
  } else {
    // The summary of the whole run stands, and the message below it on row 24.
    EXPECT_EQ(dump_row(r.out, 4).substr(0, 17), "Quarl : 2 matches") << r.out;
    EXPECT_EQ(dump_row(r.out, 24), " Error: Can't write Output file (" + c.name + ")") << r.out;
  }
}

const DeviceCase device_cases[] = {
    {"Output", {"/O/dev/full"}, "/dev/full"},
    {"Append", {"/A/dev/full"}, "/dev/full"},
    {"OutputAndAppend", {"/O/dev/full", "/A/dev/full"}, "/dev/full"},
    {"Capture", {"/K"}, "quarl.cap", true},
};

INSTANTIATE_TEST_SUITE_P(WriteErrors, FullDeviceTest,
                         ::testing::Combine(::testing::ValuesIn(device_cases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::get<0>(info.param).label +
                                  (std::get<1>(info.param) ? "Quiet" : "Display");
                         });

// A sound run writes without a message and ends with 0, so the code 8 above is the failure's.
TEST(WriteErrors, SoundFileGivesCode0) {
  TempDir dir;
  dir.write("in.txt", "a cat\r\n");
  const RunResult r = run_program({"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.out, "");
}

// A disk that is full after `limit` bytes, for output and for an append file that held text:
// the file holds exactly the first `limit` bytes a sound run writes, and the run still read its
// whole input.
struct FullAfterCase {
  std::string label;
  std::string file_switch;  // "/O" or "/A"
  std::string existing;     // what the file held before the run
  std::uint64_t limit;
};
std::ostream& operator<<(std::ostream& os, const FullAfterCase& c) {
  return os << c.label;
}

class FullAfterTest : public ::testing::TestWithParam<FullAfterCase> {};

TEST_P(FullAfterTest, FileIsAnExactBeginningOfTheSoundRun) {
  const FullAfterCase& c = GetParam();
  const int lines = 40000;  // about 1.2 MiB of records
  TempDir sound;
  TempDir full;
  for (const TempDir* dir : {&sound, &full}) {
    dir->write("in.txt", many_matches(lines));
    if (!c.existing.empty()) dir->write("out.txt", c.existing);
  }
  const Args args = {"/Scat", "/Iin.txt", c.file_switch + "out.txt", "/Q"};
  ASSERT_EQ(run_program(args, sound.path()).exit_code, 0);
  const RunResult r = run_program(args, full.path(), default_run_timeout_seconds, c.limit);

  EXPECT_EQ(r.exit_code, write_failed);
  EXPECT_EQ(r.out, write_error_dump("out.txt"));
  const std::string whole = sound.read("out.txt");
  const std::string kept = full.read("out.txt");
  ASSERT_GT(whole.size(), c.limit);
  ASSERT_EQ(kept.size(), c.limit);
  // Only the appending header's date stamp may differ between the two runs.
  EXPECT_EQ(mask_run_texts(kept), mask_run_texts(whole.substr(0, kept.size())));
  EXPECT_TRUE(kept.starts_with(c.existing));
}

INSTANTIATE_TEST_SUITE_P(WriteErrors, FullAfterTest,
                         ::testing::Values(FullAfterCase{"OutputInFirstBuffer", "/O", "", 1000},
                                           FullAfterCase{"OutputAfterSomeBuffers", "/O", "",
                                                         700 * 1024 + 13},
                                           FullAfterCase{"AppendKeepsWhatWasThere", "/A",
                                                         "kept\r\nas it was\r\n", 300 * 1024},
                                           FullAfterCase{"AppendFullAtOnce", "/A", "kept\r\n", 6}),
                         [](const auto& info) { return info.param.label; });

// A real file system that fills up: a small tmpfs, where this machine lets the test mount one.
class SmallFileSystem {
 public:
  explicit SmallFileSystem(const std::filesystem::path& at) : at_(at) {
    std::filesystem::create_directory(at_);
    mounted_ = ::mount("quarl-test", at_.c_str(), "tmpfs", 0, "size=128k") == 0;
  }
  SmallFileSystem(const SmallFileSystem&) = delete;
  SmallFileSystem& operator=(const SmallFileSystem&) = delete;
  ~SmallFileSystem() {
    if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
  }
  bool mounted() const { return mounted_; }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

TEST(WriteErrors, SmallFileSystemFillsUp) {
  TempDir dir;
  SmallFileSystem small(dir.file("small"));
  if (!small.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
  dir.write("in.txt", many_matches(20000));
  const RunResult r = run_program({"/Scat", "/Iin.txt", "/Osmall/out.txt", "/Q"}, dir.path());
  EXPECT_EQ(r.exit_code, write_failed);
  EXPECT_EQ(r.out, write_error_dump("small/out.txt"));

  TempDir sound;
  sound.write("in.txt", many_matches(20000));
  ASSERT_EQ(run_program({"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, sound.path()).exit_code, 0);
  const std::string whole = sound.read("out.txt");
  const std::string kept = dir.read("small/out.txt");
  EXPECT_GT(kept.size(), 0u);
  EXPECT_LT(kept.size(), whole.size());
  EXPECT_EQ(kept, whole.substr(0, kept.size()));
}

// An output file that is a pipe whose reader leaves after one byte: the writes fail with EPIPE
// instead of killing the program.
TEST(WriteErrors, ReaderGoneIsAWriteErrorNotADeath) {
  TempDir dir;
  dir.write("in.txt", many_matches(40000));
  const std::filesystem::path fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::thread reader([&fifo] {
    const int fd = ::open(fifo.c_str(), O_RDONLY);  // waits for the program to open it
    if (fd < 0) return;
    char byte = 0;
    (void)!::read(fd, &byte, 1);
    ::close(fd);
  });
  const RunResult r = run_program({"/Scat", "/Iin.txt", "/Opipe", "/Q"}, dir.path());
  reader.join();
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, write_failed);
  EXPECT_EQ(r.out, write_error_dump("pipe"));
}

// An output file that is a pipe whose reader stays but never reads: Ctrl-C or SIGTERM still ends
// the run, which then says that the file did not get everything.
TEST(WriteErrors, StopSignalEndsAWaitForAStalledReader) {
  TempDir dir;
  dir.write("in.txt", many_matches(40000));
  const std::filesystem::path fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  StartedProgram program({"/Scat", "/Iin.txt", "/Opipe", "/Q"}, dir.path());
  const int reader = ::open(fifo.c_str(), O_RDONLY);  // waits for the program to open it
  ASSERT_GE(reader, 0);
  ASSERT_TRUE(wait_until([&] { return waiting_call(program.pid()).number == SYS_write; }))
      << "the program never waited to write";
  ::kill(program.pid(), SIGTERM);
  const RunResult r = program.wait();
  ::close(reader);
  EXPECT_FALSE(r.timed_out);
  EXPECT_EQ(r.exit_code, write_failed);
  EXPECT_EQ(r.out, write_error_dump("pipe"));
}

// --- Standard output fails --------------------------------------------------------------------

// Standard output is /dev/full: a headless run's final screen, or a message, is lost, and the
// run says so on standard error and does not end with 0. A code that tells of a failure already
// stays; a run that has nothing to write on standard output succeeds.
TEST(StandardOutputFails, NeverEndsWith0) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  constexpr int stdout_failed = 11;
  struct Row {
    const char* label;
    Args args;
    int code;
    bool lost;  // something was to be written on standard output
  };
  const Row rows[] = {
      {"final screen of a run with the display", {"/Scat", "/Iin.txt"}, stdout_failed, true},
      {"final screen, /O", {"/Scat", "/Iin.txt", "/Oout.txt"}, stdout_failed, true},
      {"quiet run, nothing to show", {"/Scat", "/Iin.txt", "/Oout.txt", "/Q"}, 0, false},
      {"input not found", {"/Scat", "/Imissing.txt", "/Q", "/Oout.txt"}, 5, true},
      {"usage", {"/?"}, 1, true},
      {"illegal switch", {"/Scat", "/Z"}, 1, true},
      {"a write error too", {"/Scat", "/Iin.txt", "/O/dev/full"}, write_failed, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.label);
    TempDir dir;
    dir.write("in.txt", many_matches(100));
    StartOptions options;
    options.standard_output = "/dev/full";
    const RunResult r = StartedProgram(row.args, dir.path(), options).wait();
    EXPECT_EQ(r.exit_code, row.code) << r.err;
    EXPECT_EQ(r.err, row.lost ? "quarl: standard output: No space left on device\n" : "");
  }
}

}  // namespace
}  // namespace quarl::e2e
