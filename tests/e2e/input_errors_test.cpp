// Runs that end before the scan (a quiet run with nothing to write, files that cannot be opened)
// and the runs whose output would be the input itself.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

const std::string input_text = "a cat\r\ndog\r\ncat b\r\n";

// A quiet run with none of /O, /A and /K has nothing to show or write: it ends at once, and
// does not even look for its input.
TEST(QuietWithoutFiles, EndsAtOnceWithCode0) {
  for (const Args& args :
       {Args{"/Sabc", "/Imissing.txt", "/Q"}, Args{"/Q", "/Ndog", "/Inone"},
        Args{"/Scat", "/Iin.txt", "/Q", "/L", "/W", "/C", "/P"}, Args{"/Scat", "/Isub", "-q"}}) {
    SCOPED_TRACE(describe(args));
    TempDir dir;
    dir.write("in.txt", input_text);
    const RunResult r = run_program(args, dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
    EXPECT_EQ(dir.read("in.txt"), input_text);
  }
}

// A run without /Q and without a file to write still scans its input.
TEST(DisplayWithoutFiles, ScansAndWritesNothing) {
  TempDir dir;
  dir.write("in.txt", input_text);
  const RunResult r = run_program({"/Scat", "/Iin.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});

  const RunResult missing = run_program({"/Scat", "/Imissing.txt"}, dir.path());
  EXPECT_EQ(missing.exit_code, 5);
  EXPECT_EQ(missing.out, input_not_found_dump("missing.txt"));
}

// The input cannot be opened: code 5, the message on the console (dumped to standard output), and
// no output or append file is made, as those are opened after the input.
struct OpenFailure {
  Args args;
  int code;
  std::string out;
  std::vector<std::string> names_after;  // what the directory holds after the run
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailure> {};

TEST_P(OpenFailureTest, MessageAndCode) {
  const OpenFailure& row = GetParam();
  SCOPED_TRACE(describe(row.args));
  TempDir dir;
  dir.write("in.txt", input_text);
  std::filesystem::create_directory(dir.file("sub"));
  const RunResult r = run_program(row.args, dir.path());
  EXPECT_EQ(r.exit_code, row.code);
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(dir.names(), row.names_after);
  EXPECT_EQ(dir.read("in.txt"), input_text);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("sub")));
}

const std::vector<std::string> untouched = {"in.txt", "sub"};

INSTANTIATE_TEST_SUITE_P(
    Input, OpenFailureTest,
    ::testing::Values(
        OpenFailure{{"/Scat", "/Imissing.txt", "/Oout.txt"},
                    5,
                    input_not_found_dump("missing.txt"),
                    untouched},
        OpenFailure{{"/Scat", "/Imissing.txt", "/Oout.txt", "/Q"},
                    5,
                    input_not_found_dump("missing.txt"),
                    untouched},
        OpenFailure{{"/Scat", "/Imissing.txt", "/Aapp.txt"},
                    5,
                    input_not_found_dump("missing.txt"),
                    untouched},
        OpenFailure{{"/Q", "/Ndog", "/Inodir/in.txt", "/Aapp.txt"},
                    5,
                    input_not_found_dump("nodir/in.txt"),
                    untouched},
        // A folder stands for the files below it, a wildcard for the files it matches: with
        // none, the value is a missing input, named as typed.
        OpenFailure{{"/Scat", "/Isub", "/Oout.txt"}, 5, input_not_found_dump("sub"), untouched},
        OpenFailure{
            {"/Scat", "/Isub", "/Oout.txt", "/Q"}, 5, input_not_found_dump("sub"), untouched},
        OpenFailure{{"/Scat", "/Isub"}, 5, input_not_found_dump("sub"), untouched},
        OpenFailure{{"/Scat", "/Isub/", "/Aapp.txt"}, 5, input_not_found_dump("sub/"), untouched},
        OpenFailure{{"/Scat", "/I*.log", "/Aapp.txt"}, 5, input_not_found_dump("*.log"), untouched},
        // The capture file of /K is opened first, and keeps its banner.
        OpenFailure{{"/Scat", "/Isub/**/*.txt", "/K"},
                    5,
                    input_not_found_dump("sub/**/*.txt"),
                    {"in.txt", "quarl.cap", "sub"}}));

INSTANTIATE_TEST_SUITE_P(
    Output, OpenFailureTest,
    ::testing::Values(OpenFailure{{"/Scat", "/Iin.txt", "/Onodir/out.txt"},
                                  6,
                                  cant_create_dump("nodir/out.txt"),
                                  untouched},
                      OpenFailure{{"/Scat", "/Iin.txt", "/Onodir/out.txt", "/Q"},
                                  6,
                                  cant_create_dump("nodir/out.txt"),
                                  untouched},
                      OpenFailure{
                          {"/Scat", "/Iin.txt", "/Osub"}, 6, cant_create_dump("sub"), untouched},
                      // With /O and /A the later name is the one file, opened as /O opens it.
                      OpenFailure{{"/Scat", "/Iin.txt", "/Oout.txt", "/Anodir/x.txt"},
                                  6,
                                  cant_create_dump("nodir/x.txt"),
                                  untouched},
                      OpenFailure{{"/Scat", "/Iin.txt", "/O"}, 6, cant_create_dump(""), untouched},
                      // /K is void here, so no capture file is left behind either.
                      OpenFailure{{"/K", "/Scat", "/Iin.txt", "/Onodir/out.txt"},
                                  6,
                                  cant_create_dump("nodir/out.txt"),
                                  untouched}));

INSTANTIATE_TEST_SUITE_P(
    Append, OpenFailureTest,
    ::testing::Values(
        OpenFailure{{"/Scat", "/Iin.txt", "/Anodir/app.txt"},
                    7,
                    cant_create_dump("nodir/app.txt"),
                    untouched},
        OpenFailure{{"/Scat", "/Iin.txt", "/Anodir/app.txt", "/Q"},
                    7,
                    cant_create_dump("nodir/app.txt"),
                    untouched},
        OpenFailure{{"/Scat", "/Iin.txt", "/Asub"}, 7, cant_create_dump("sub"), untouched},
        OpenFailure{{"/Scat", "/Iin.txt", "/Asub", "/K"}, 7, cant_create_dump("sub"), untouched},
        OpenFailure{{"/Scat", "/Iin.txt", "-a"}, 7, cant_create_dump(""), untouched}));

// The console dump is UTF-8: a code page 437 byte in the name shows as its glyph.
TEST(ConsoleDump, HighByteInNameShowsAsItsGlyph) {
  TempDir dir;
  const RunResult r = run_program({"/Scat", "/Icaf\x82.txt", "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, "\n Error: Input filename not found! (caf\xC3\xA9.txt)\n");
}

// Control bytes in a name are shown as their glyphs, BS, BEL, CR and LF too: a name moves no
// cursor and rings no bell.
TEST(ConsoleDump, ControlBytesInName) {
  TempDir dir;
  const RunResult r = run_program({"/Scat", "/Ix\by\az\t\r\n", "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out,
            "\n Error: Input filename not found! (x\xE2\x97\x98y\xE2\x80\xA2z\xE2\x97\x8B"
            "\xE2\x99\xAA\xE2\x97\x99)\n");
}

// Texts from the command line are never taken as formats.
TEST(ConsoleDump, PercentInNameIsText) {
  TempDir dir;
  const RunResult r = run_program({"/Scat", "/I%s%d%n", "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, input_not_found_dump("%s%d%n"));
}

// A message longer than the 80 columns of a row goes on on the next row.
TEST(ConsoleDump, LongMessageWrapsAtColumn80) {
  TempDir dir;
  const std::string name(60, 'n');
  const RunResult r = run_program({"/Scat", "/I" + name, "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  const std::string text = " Error: Input filename not found! (" + name + ")";
  EXPECT_EQ(r.out, "\n" + text.substr(0, 80) + "\n" + text.substr(80) + "\n");
}

// /O naming the input, by any path, is refused before anything is opened for writing.
class OutputIsInputTest : public ::testing::TestWithParam<Args> {};

TEST_P(OutputIsInputTest, RefusedWithCode6AndInputUntouched) {
  TempDir dir;
  dir.write("in.txt", input_text);
  std::filesystem::create_directory(dir.file("sub"));
  std::filesystem::create_hard_link(dir.file("in.txt"), dir.file("hard.txt"));
  std::filesystem::create_symlink("in.txt", dir.file("sym.txt"));
  Args args = GetParam();
  for (auto& a : args) {
    const auto at = a.find("@DIR@");
    if (at != std::string::npos) a.replace(at, 5, dir.path());
  }
  SCOPED_TRACE(describe(args));
  const RunResult r = run_program(args, dir.path());
  EXPECT_EQ(r.exit_code, 6);
  std::string name = args.back().substr(2);
  EXPECT_EQ(r.out, cant_create_dump(name));
  EXPECT_EQ(dir.read("in.txt"), input_text);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"hard.txt", "in.txt", "sub", "sym.txt"}));
}

INSTANTIATE_TEST_SUITE_P(Paths, OutputIsInputTest,
                         ::testing::Values(Args{"/Scat", "/Iin.txt", "/Oin.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Q", "/Oin.txt"},
                                           Args{"/Scat", "/Iin.txt", "/O./in.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Osub/../in.txt"},
                                           Args{"/Scat", "/Iin.txt", "/O@DIR@/in.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Ohard.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Osym.txt"},
                                           Args{"/Scat", "/Isym.txt", "/Oin.txt"},
                                           Args{"/Scat", "/Ihard.txt", "/Q", "/Osym.txt"},
                                           Args{"/Ndog", "/I./in.txt", "/Oin.txt"},
                                           // /O and /A give one file, opened as /O opens it
                                           // (emptied): the later name is the input here.
                                           Args{"/Scat", "/Iin.txt", "/Oout.txt", "/Ain.txt"}));

// The bytes waiting in the FIFO at path now, taken out: what its writers wrote that no reader
// has read.
std::string left_in_fifo(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return "<cannot open>";
  std::string bytes;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;)
    bytes.append(buffer, static_cast<std::size_t>(got));
  ::close(fd);
  return bytes;
}

// A reader of the FIFO at path held open by the test, so that what the test writes stays in
// the FIFO, and the write does not fail, when the program has already let go of its end.
class FifoHeldOpen {
 public:
  explicit FifoHeldOpen(const std::filesystem::path& path)
      : fd_(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)) {}
  ~FifoHeldOpen() {
    if (fd_ >= 0) ::close(fd_);
  }
  FifoHeldOpen(const FifoHeldOpen&) = delete;
  FifoHeldOpen& operator=(const FifoHeldOpen&) = delete;

 private:
  int fd_;
};

// /O naming an input that is no regular file: the run would read back what it writes, and,
// holding its input's writing end, never see that input end. It is refused as a regular file
// is, before anything is opened for writing: a FIFO (the writer's line is left unread in it),
// a pipe named /dev/stdin, a device.
TEST(OutputIsInput, FifoIsRefusedWithCode6AndNothingWrittenToIt) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    InputFifo input(dir.file("in.fifo"));
    const FifoHeldOpen held(dir.file("in.fifo"));
    StartedProgram run(maybe_quiet({"/Smatch", "/Iin.fifo", "/Oin.fifo"}, quiet), dir.path());
    ASSERT_TRUE(input.open_when_read());
    input.write("match one\r\n");
    const RunResult r = run.wait();
    ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out, cant_create_dump("in.fifo"));
    EXPECT_EQ(left_in_fifo(dir.file("in.fifo")), "match one\r\n");
  }
}

TEST(OutputIsInput, PipeOrDeviceIsRefusedWithCode6) {
  struct Row {
    Args args;
    std::string name;  // in the message
  };
  for (const Row& row : {Row{{"/Smatch", "/I/dev/stdin", "/O/dev/stdin"}, "/dev/stdin"},
                         Row{{"/Smatch", "/I/dev/stdin", "/O/dev/stdin", "/Q"}, "/dev/stdin"},
                         Row{{"/Smatch", "/I-", "/O/proc/self/fd/0", "/Q"}, "/proc/self/fd/0"},
                         Row{{"/Smatch", "/I/dev/null", "/O/dev/null", "/Q"}, "/dev/null"}}) {
    SCOPED_TRACE(describe(row.args));
    TempDir dir;
    StartOptions options;
    options.input = "match one\r\n";
    const RunResult r = StartedProgram(row.args, dir.path(), options).wait();
    ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
    EXPECT_EQ(r.exit_code, 6);
    EXPECT_EQ(r.out, cant_create_dump(row.name));
    EXPECT_TRUE(dir.names().empty());
  }
}

// /A naming its own input FIFO: the input is read only as far as it reached before the run
// wrote to it, which for a FIFO is nothing, so the run ends at once, its writer's line left
// unread. Its header and footer had no reader but the run itself, which closes its input first:
// they are lost, and the run says so.
TEST(AppendIsInput, FifoEndsAtOnceReadingNothing) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    InputFifo input(dir.file("in.fifo"));
    StartedProgram run(maybe_quiet({"/Smatch", "/Iin.fifo", "/Ain.fifo"}, quiet), dir.path());
    ASSERT_TRUE(input.open_when_read());
    // The run may have let go of the FIFO already: then the line cannot be written.
    const bool written = input.try_write("match one\r\n");
    const RunResult r = run.wait();
    ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
    EXPECT_EQ(r.exit_code, 8);
    EXPECT_NE(r.out.find("Error: Can't write Output file (in.fifo)"), std::string::npos) << r.out;
    if (!quiet) {
      EXPECT_NE(r.out.find("Quarl : 0 matches"), std::string::npos) << r.out;
    }
    EXPECT_EQ(left_in_fifo(dir.file("in.fifo")), written ? "match one\r\n" : "");
  }
}

// /A naming the input: the scan reads only what the input held, so the run ends, and the input
// gets the header, the records of one pass over its old lines and the footer.
class AppendIsInputTest : public ::testing::TestWithParam<Args> {};

TEST_P(AppendIsInputTest, RunEndsAfterOnePass) {
  SCOPED_TRACE(describe(GetParam()));
  TempDir dir;
  dir.write("in.txt", input_text);
  std::filesystem::create_symlink("in.txt", dir.file("sym.txt"));
  const RunResult r = run_program(GetParam(), dir.path());
  ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, 0);
  const bool quiet = GetParam().back() == "/Q";
  EXPECT_EQ(mask_run_texts(dir.read("in.txt")),
            input_text + appending_header() + "a cat\r\ncat b\r\n" +
                footer({"CAT"}, {"in.txt", 3, 2, 1, 3, quiet ? 1 : 0}));
}

INSTANTIATE_TEST_SUITE_P(Paths, AppendIsInputTest,
                         ::testing::Values(Args{"/Scat", "/Iin.txt", "/Ain.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Ain.txt", "/Q"},
                                           Args{"/Scat", "/Iin.txt", "/A./in.txt"},
                                           Args{"/Scat", "/Iin.txt", "/Asym.txt", "/Q"}));

// The input is the capture file while /K writes to it: the run ends as well.
TEST(CaptureIsInput, RunEndsAfterOnePass) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    dir.write("quarl.cap", input_text);
    const RunResult r = run_program(maybe_quiet({"/Scat", "/Iquarl.cap", "/K"}, quiet), dir.path());
    ASSERT_FALSE(r.timed_out) << "the run reads its own records without end";
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")),
              input_text + appending_header() + "a cat\r\ncat b\r\n" +
                  footer({"CAT"}, {"quarl.cap", 3, 2, 1, 3, quiet ? 1 : 0, 0, 0, 0, 0, 1}));
  }
}

// A capture file that can be neither appended to nor created: the io error report, then the run
// goes on without capture. The report lands on row 1 and ends as "- more -"; with the display
// the initial drawing clears it away.
TEST(CaptureCannotOpen, DirectoryNamedLikeTheCaptureFile) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    dir.write("in.txt", input_text);
    std::filesystem::create_directory(dir.file("quarl.cap"));
    const RunResult r = run_program(maybe_quiet({"/Scat", "/Iin.txt", "/K"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 0);
    const std::string display = final_screen_dump(
        "/Iin.txt /S1\"CAT\"", "line:3         /K              First=1           Last=3",
        "Quarl : 2 matches                 <elapsed>", {"a cat", "cat b"});
    EXPECT_EQ(mask_elapsed(r.out), quiet ? "- more -\n" : display);
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("quarl.cap")));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "quarl.cap"}));
  }
}

}  // namespace
}  // namespace quarl::e2e
