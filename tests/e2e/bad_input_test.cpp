// Inputs that users did not write, or did not mean: binary files, a line of 100 MiB, files of
// only CRs or that begin with Ctrl-Z, units at and beyond their length, units of underscores,
// input and output paths that are no regular files, very many arguments, bytes 128 to 255 in
// arguments, and a terminal smaller than 80x25. Each one gets a sound answer: it works, or it
// ends with its message and exit code; it never crashes or hangs, and a file it writes holds
// exactly the bytes it should.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

// The switches with /Iin.txt /Oout.txt, and /Q for a quiet run.
Args on_in_to_out(Args switches, bool quiet) {
  switches.insert(switches.end(), {"/Iin.txt", "/Oout.txt"});
  return maybe_quiet(std::move(switches), quiet);
}

const char* mode_name(bool quiet) {
  return quiet ? "quiet" : "display";
}

// --- Binary files, CRs, Ctrl-Z ----------------------------------------------------------------

// The footer's S, M, F and E.
struct Counts {
  long long s, m, f, e;
};

// A run on the bytes of in.txt, which must write exactly the records given into its output file,
// quiet and with the display alike.
struct RecordsRow {
  const char* name;
  std::string input;
  Args switches;
  std::string records;             // between the file banner and the footer
  std::vector<std::string> units;  // as the footer quotes them
  Counts counts;
  int l = 0;  // the footer's L
};

void PrintTo(const RecordsRow& row, std::ostream* out) {
  *out << row.name;
}

class RecordsTest : public ::testing::TestWithParam<RecordsRow> {};

TEST_P(RecordsTest, OutputFileHoldsTheRecords) {
  const RecordsRow& row = GetParam();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    dir.write("in.txt", row.input);
    const RunResult r = run_program(on_in_to_out(row.switches, quiet), dir.path());
    ASSERT_EQ(r.exit_code, 0) << r.out;
    const std::string file = dir.read("out.txt");
    EXPECT_EQ(mask_run_texts(file),
              file_banner() + row.records +
                  footer(row.units, {"in.txt", row.counts.s, row.counts.m, row.counts.f,
                                     row.counts.e, quiet, 0, row.l}));
    EXPECT_TRUE(every_lf_after_cr(file));
    EXPECT_EQ(dir.read("in.txt"), row.input);
  }
}

std::string bytes(std::size_t count, char byte) {
  return std::string(count, byte);
}

// What an executable file begins with: a header padded with NULs, then long runs of 0xFF. Its
// first line is 1,670 bytes long and comes in four pieces: [0, 511) is the header, whose text
// ends at its first NUL; [511, 1022) all 0xFF; [1022, 1533) holds "needle"; the last 137
// bytes and the LF. The second line begins with a NUL, so its text is empty.
const std::string header_text =
    std::string{'\x7f', 'E', 'L', 'F', '\x02', '\x01', '\x01'} + bytes(57, '\0');
const std::string binary_text = header_text + bytes(1000, '\xFF') + "needle" + bytes(600, '\xFF') +
                                "\n" + bytes(100, '\0') + "needle\n";
const std::string piece_3 = bytes(42, '\xFF') + "needle" + bytes(463, '\xFF');

// A file of only CRs that fills more than one read of the input.
const std::string crs_600k = bytes(600 * 1024, '\r');
// Ctrl-Z where the second read of the input starts (the reader takes 256 KiB at a time): 43,690
// lines of 6 bytes and one of 4 before it.
constexpr long long lines_before_256k = 43690 + 1;
const std::string ctrl_z_at_256k = [] {
  std::string text;
  for (int i = 0; i < 43690; ++i)
    text += "line\r\n";
  return text + "..\r\n" + "\x1A" + "after\r\n";
}();

INSTANTIATE_TEST_SUITE_P(
    BadInput, RecordsTest,
    ::testing::Values(
        RecordsRow{"BinaryPieceWithUnit",
                   binary_text,
                   {"/Sneedle", "/L"},
                   "@line: 3\r\n" + piece_3,
                   {"NEEDLE"},
                   {5, 1, 3, 3},
                   1},
        // Every line without the unit is accepted; each record is its text, up to the first NUL.
        RecordsRow{"BinaryWithoutUnit",
                   binary_text,
                   {"/Nneedle"},
                   header_text.substr(0, 7) + bytes(511, '\xFF') + bytes(137, '\xFF') + "\r\n",
                   {},
                   {5, 4, 1, 5}},
        RecordsRow{
            "BinaryEveryLine",
            binary_text,
            {"/S"},
            header_text.substr(0, 7) + bytes(511, '\xFF') + piece_3 + bytes(137, '\xFF') + "\r\n",
            {""},
            {5, 5, 1, 5}},
        RecordsRow{"FfRunsCompareAsTheyAre",
                   "\xFF\xFF\xFF\r\nab\xFF\r\n\xFE\xFF\r\n",
                   {"/S\xFF\xFF"},
                   "\xFF\xFF\xFF\r\n",
                   {"\xFF\xFF"},
                   {3, 1, 1, 1}},
        // Only CRs: every one is dropped, and what is left is no line at all.
        RecordsRow{"OnlyCrs", "\r\r\r\r\r", {"/S"}, "", {""}, {0, 0, 0, 0}},
        RecordsRow{"OnlyCrsOverTwoReads", crs_600k, {"/Nx"}, "", {}, {0, 0, 0, 0}},
        RecordsRow{
            "CrsBeforeEachLf", "\r\r\n\r\n\r\r\r\n", {"/S"}, "\r\n\r\n\r\n", {""}, {3, 3, 1, 3}},
        RecordsRow{"CrsBeforeCtrlZ",
                   "\r\r\r\x1A"
                   "cat\r\n",
                   {"/S"},
                   "",
                   {""},
                   {0, 0, 0, 0}},
        // Ctrl-Z as the first byte: the input ends before its first line.
        RecordsRow{"CtrlZFirst", "\x1A" + binary_text, {"/S"}, "", {""}, {0, 0, 0, 0}},
        RecordsRow{"CtrlZFirstWithoutUnit",
                   "\x1A"
                   "cat\r\ndog\r\n",
                   {"/Nx"},
                   "",
                   {},
                   {0, 0, 0, 0}},
        RecordsRow{"CtrlZAtTheSecondRead",
                   ctrl_z_at_256k,
                   {"/Safter"},
                   "",
                   {"AFTER"},
                   {lines_before_256k, 0, 0, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// Random bytes, LFs among them: the quiet run and the run with the display take different roads
// through the scan (many lines at once, or one at a time) and must write the same file.
TEST(RandomBytes, QuietAndDisplayWriteTheSameFile) {
  std::string noise;
  std::uint32_t state = 12345;
  for (int i = 0; i < 256 * 1024; ++i) {
    state = state * 1103515245u + 12345u;
    const auto byte = static_cast<char>(state >> 24);
    noise += byte == '\x1A' ? 'z' : byte;  // a Ctrl-Z would end the input early
    if (i % 97 == 0) noise += '\n';
  }
  for (const Args& switches : {Args{"/Nqq"}, Args{"/Sa"}, Args{"/S"}}) {
    SCOPED_TRACE(describe(switches));
    std::string files[2];
    for (const bool quiet : {false, true}) {
      TempDir dir;
      dir.write("in.txt", noise);
      const RunResult r = run_program(on_in_to_out(switches, quiet), dir.path());
      ASSERT_EQ(r.exit_code, 0) << mode_name(quiet);
      files[quiet] = dir.read("out.txt");
      EXPECT_TRUE(every_lf_after_cr(files[quiet]));
    }
    const std::size_t q_field = files[1].rfind(" Q=1 ");
    ASSERT_NE(q_field, std::string::npos);
    files[1].replace(q_field, 5, " Q=0 ");
    EXPECT_EQ(mask_run_texts(files[0]), mask_run_texts(files[1]));
  }
}

// --- A line of 100 MiB ------------------------------------------------------------------------

// The line arrives in pieces of 511 bytes, each counted and matched as a line of its own: a unit
// within one piece is found, one that two pieces share is not. The memory a run needs does not
// grow with the line; the peak resident size of the runs is printed, for information only.
TEST(HugeLine, ArrivesInPiecesOf511Bytes) {
  TempDir dir;
  constexpr std::size_t line_length = std::size_t{100} << 20;  // bytes before the LF
  constexpr std::size_t piece_length = 511;
  // 205,200 whole pieces, then the last 100 bytes with the LF.
  constexpr long long piece_count = line_length / piece_length + 1;
  {
    // Written a block at a time, so that the test never holds the whole line.
    std::ofstream out(dir.file("in.txt"), std::ios::binary);
    const std::string block(std::size_t{1} << 20, 'x');
    for (std::size_t at = 0; at < line_length; at += block.size())
      out.write(block.data(), static_cast<std::streamsize>(block.size()));
    out << "\nafter the needle\n";
    out.seekp(2 * piece_length + 10);
    out << "NEEDLE";
    out.seekp(5 * piece_length - 3);
    out << "SPLITS";  // three bytes in piece 5, three in piece 6
    ASSERT_TRUE(out.good());
  }
  const std::string piece3 = bytes(10, 'x') + "NEEDLE" + bytes(piece_length - 16, 'x');
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    const RunResult found = run_program(on_in_to_out({"/Sneedle", "/L"}, quiet), dir.path(), 60);
    ASSERT_EQ(found.exit_code, 0);
    const std::string last = std::to_string(piece_count + 1);
    EXPECT_EQ(
        mask_run_texts(dir.read("out.txt")),
        file_banner() + "@line: 3\r\n" + piece3 + "@line: " + last + "\r\nafter the needle\r\n" +
            footer({"NEEDLE"}, {"in.txt", piece_count + 1, 2, 3, piece_count + 1, quiet, 0, 1}));

    const RunResult split = run_program(on_in_to_out({"/Ssplits"}, quiet), dir.path(), 60);
    ASSERT_EQ(split.exit_code, 0);
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
              file_banner() + footer({"SPLITS"}, {"in.txt", piece_count + 1, 0, 0, 0, quiet}));
  }
  std::filesystem::remove(dir.file("in.txt"));
  struct rusage usage {};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  RecordProperty("peak_rss_kib", std::to_string(usage.ru_maxrss));
  std::printf("peak resident size of the runs on a 100 MiB line: %ld KiB\n", usage.ru_maxrss);
}

// --- Units: length and underscores ------------------------------------------------------------

const std::string in_units = "hello\r\nq\r\n" + bytes(79, 'u') + "\r\n";

// A unit holds at most 79 characters, that is bytes: one more is refused with its message and
// code 1 before any file is touched.
struct UnitRow {
  Args switches;
  int code;
  std::string out;                      // standard output (the console dump with the display on)
  std::string records = {};             // for a run that ends with code 0
  std::vector<std::string> units = {};  // likewise
  long long m = 0, f = 0, e = 0;
};

void PrintTo(const UnitRow& row, std::ostream* out) {
  *out << describe(row.switches).substr(0, 100);
}

class UnitLengthTest : public ::testing::TestWithParam<UnitRow> {};

TEST_P(UnitLengthTest, ExitCodeMessageAndFile) {
  const UnitRow& row = GetParam();
  SCOPED_TRACE(describe(row.switches));
  TempDir dir;
  dir.write("in.txt", in_units);
  const RunResult r = run_program(on_in_to_out(row.switches, true), dir.path());
  EXPECT_EQ(r.exit_code, row.code);
  EXPECT_EQ(r.out, row.out);
  if (row.code != 0) {
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
    return;
  }
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + row.records + footer(row.units, {"in.txt", 3, row.m, row.f, row.e, 1}));
}

const std::string k79u = bytes(79, 'u');
const std::string k80u = bytes(80, 'u');
// 79 characters of code page 437 beyond ASCII are 79 bytes; 40 letters typed as UTF-8 are 80.
const std::string k79High = bytes(79, '\xB0');
const std::string k40Utf8 = [] {
  std::string text;
  for (int i = 0; i < 40; ++i)
    text += "\xC3\xA9";
  return text;
}();

INSTANTIATE_TEST_SUITE_P(
    Lengths, UnitLengthTest,
    ::testing::Values(UnitRow{{"/S"}, 0, "", "hello\r\nq\r\n" + k79u + "\r\n", {""}, 3, 1, 3},
                      UnitRow{{"/N"}, 0, "", "", {}, 0, 0, 0},
                      UnitRow{{"/Sq"}, 0, "", "q\r\n", {"Q"}, 1, 2, 2},
                      UnitRow{{"/Nq"}, 0, "", "hello\r\n" + k79u + "\r\n", {}, 2, 1, 3},
                      UnitRow{{"/S" + k79u}, 0, "", k79u + "\r\n", {bytes(79, 'U')}, 1, 3, 3},
                      UnitRow{{"/N" + k79u}, 0, "", "hello\r\nq\r\n", {}, 2, 1, 2},
                      UnitRow{{"/S" + k79High}, 0, "", "", {k79High}, 0, 0, 0},
                      UnitRow{{"/S" + k80u}, 1, unit_too_long("/S" + k80u)},
                      UnitRow{{"/N" + k80u}, 1, unit_too_long("/N" + k80u)},
                      UnitRow{{"/Shello", "/s" + k80u}, 1, unit_too_long("/s" + k80u)},
                      UnitRow{{"/S" + k40Utf8}, 1, unit_too_long("/S" + k40Utf8)},
                      UnitRow{{"/Sq", "/n" + k80u + "u"}, 1, unit_too_long("/n" + k80u + "u")}));

// An underscore stands for an underscore or a blank. A unit of one underscore finds either; with
// more than one, the underscores of every line count as blanks, so the unit finds any mix of
// them. The exclusion unit takes no part in that: it finds only the run of underscores as typed,
// or the run of blanks.
const std::string gaps = "a b\r\na_b\r\nab\r\na\tb\r\na  b\r\na__b\r\na _b\r\na_ _b\r\n";

INSTANTIATE_TEST_SUITE_P(
    Underscores, RecordsTest,
    ::testing::Values(RecordsRow{"OneUnderscore",
                                 gaps,
                                 {"/S_"},
                                 "a b\r\na_b\r\na  b\r\na__b\r\na _b\r\na_ _b\r\n",
                                 {"_"},
                                 {8, 6, 1, 8}},
                      RecordsRow{"TwoUnderscores",
                                 gaps,
                                 {"/S__"},
                                 "a  b\r\na__b\r\na _b\r\na_ _b\r\n",
                                 {"__"},
                                 {8, 4, 5, 8}},
                      RecordsRow{"ThreeUnderscores",
                                 gaps,
                                 {"/S___", "/L"},
                                 "@line: 8\r\na_ _b\r\n",
                                 {"___"},
                                 {8, 1, 8, 8},
                                 1},
                      // Only a search unit of more than one underscore makes the underscores of
                      // the lines count as blanks.
                      RecordsRow{"OneUnderscoreAndExclusion",
                                 gaps,
                                 {"/S_", "/N__"},
                                 "a b\r\na_b\r\na _b\r\na_ _b\r\n",
                                 {"_"},
                                 {8, 4, 1, 8}},
                      RecordsRow{"TwoUnderscoresExcluded",
                                 gaps,
                                 {"/N__"},
                                 "a b\r\na_b\r\nab\r\na\tb\r\na _b\r\na_ _b\r\n",
                                 {},
                                 {8, 6, 1, 8}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Input paths that are no regular file -----------------------------------------------------

const std::string input_text = "a cat\r\ndog\r\n";

struct InputPathRow {
  const char* name;
  std::function<void(const TempDir&)> make;  // makes "input" in the directory, or not
  std::string input;                         // the /I value
  bool needs_non_root = false;               // the superuser reads every file
};

void PrintTo(const InputPathRow& row, std::ostream* out) {
  *out << row.name;
}

class InputPathTest : public ::testing::TestWithParam<InputPathRow> {};

// The input cannot be opened: code 5 and the message, before any output file is made.
TEST_P(InputPathTest, Code5AndNoOutputFile) {
  const InputPathRow& row = GetParam();
  if (row.needs_non_root && ::geteuid() == 0) GTEST_SKIP() << "the superuser reads every file";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    row.make(dir);
    const std::vector<std::string> before = dir.names();
    const RunResult r =
        run_program(maybe_quiet({"/Scat", "/I" + row.input, "/Oout.txt"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 5);
    EXPECT_EQ(r.out, input_not_found_dump(row.input));
    EXPECT_EQ(dir.names(), before);
  }
}

void make_socket(const std::filesystem::path& path) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ASSERT_GE(fd, 0);
  struct sockaddr_un address {};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
  EXPECT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << std::strerror(errno);
  ::close(fd);  // the socket file stays
}

INSTANTIATE_TEST_SUITE_P(
    Paths, InputPathTest,
    ::testing::Values(
        InputPathRow{"Missing", [](const TempDir&) {}, "input"},
        InputPathRow{"Directory",
                     [](const TempDir& d) { std::filesystem::create_directory(d.file("input")); },
                     "input"},
        InputPathRow{"DirectoryWithSlash",
                     [](const TempDir& d) { std::filesystem::create_directory(d.file("input")); },
                     "input/"},
        InputPathRow{"UnderAFile", [](const TempDir& d) { d.write("input", input_text); },
                     "input/x"},
        // A socket cannot be opened as a file at all, not even by the superuser.
        InputPathRow{"Socket", [](const TempDir& d) { make_socket(d.file("input")); }, "input"},
        InputPathRow{
            "DanglingLink",
            [](const TempDir& d) { std::filesystem::create_symlink("gone", d.file("input")); },
            "input"},
        InputPathRow{
            "LinkToItself",
            [](const TempDir& d) { std::filesystem::create_symlink("input", d.file("input")); },
            "input"},
        InputPathRow{"Unreadable",
                     [](const TempDir& d) {
                       d.write("input", input_text);
                       std::filesystem::permissions(d.file("input"), std::filesystem::perms::none);
                     },
                     "input", true}),
    [](const auto& info) { return std::string(info.param.name); });

// /dev/null reads as an empty file: no line, and the run ends as usual.
TEST(InputPath, DevNullIsAnEmptyInput) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    const RunResult r =
        run_program(maybe_quiet({"/Scat", "/I/dev/null", "/Oout.txt"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 0);
    const std::string screen =
        final_screen_dump("/I/dev/null /S1\"CAT\" /Oout.txt",
                          "line:", "Quarl : 0 matches                 <elapsed>", {});
    EXPECT_EQ(mask_elapsed(r.out), quiet ? "" : screen);
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
              file_banner() + footer({"CAT"}, {"/dev/null", 0, 0, 0, 0, quiet}));
  }
}

// Writes bytes into a FIFO from a thread of its own, after a delay, once the program has opened
// it for reading, and then closes it: the end of the program's input. It gives up after a while,
// so that a program that never opens the FIFO cannot hang the test.
class FifoWriter {
 public:
  FifoWriter(const std::filesystem::path& path, std::string bytes, std::chrono::milliseconds delay)
      : path_(path), bytes_(std::move(bytes)) {
    ::signal(SIGPIPE, SIG_IGN);  // the reader may be gone before the last byte
    thread_ = std::thread([this, delay] { write_when_read(delay); });
  }
  ~FifoWriter() { done(); }
  FifoWriter(const FifoWriter&) = delete;
  FifoWriter& operator=(const FifoWriter&) = delete;

  // Joins the thread: whether the program had the FIFO open and took every byte.
  bool done() {
    if (thread_.joinable()) thread_.join();
    return written_;
  }

 private:
  void write_when_read(std::chrono::milliseconds delay) {
    std::this_thread::sleep_for(delay);
    int fd = -1;
    // Without a reader, a writer's opening that does not wait fails with ENXIO.
    if (!wait_until(
            [&] {
              fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              return fd >= 0;
            },
            TmuxSession::default_timeout))
      return;
    ::fcntl(fd, F_SETFL, 0);
    written_ = ::write(fd, bytes_.data(), bytes_.size()) == static_cast<ssize_t>(bytes_.size());
    ::close(fd);
  }

  std::filesystem::path path_;
  std::string bytes_;
  bool written_ = false;
  std::thread thread_;
};

// A FIFO is read to its end, the writer's closing. The program waits at its opening for a
// writer to come, as long as it takes.
TEST(InputPath, FifoIsReadToItsWritersEnd) {
  for (const auto delay : {0ms, 500ms}) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(std::string(mode_name(quiet)) + ", the writer after " +
                   std::to_string(delay.count()) + " ms");
      TempDir dir;
      ASSERT_EQ(::mkfifo(dir.file("in.fifo").c_str(), 0600), 0);
      FifoWriter writer(dir.file("in.fifo"), input_text, delay);
      const RunResult r =
          run_program(maybe_quiet({"/Scat", "/Iin.fifo", "/Oout.txt"}, quiet), dir.path());
      EXPECT_TRUE(writer.done());
      EXPECT_EQ(r.exit_code, 0);
      EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
                file_banner() + "a cat\r\n" + footer({"CAT"}, {"in.fifo", 2, 1, 1, 1, quiet}));
    }
  }
}

// --- Output paths that cannot be written ------------------------------------------------------

struct OutputPathRow {
  Args switches;  // with /Iin.txt
  int code;
  std::string name;  // in the message
};

void PrintTo(const OutputPathRow& row, std::ostream* out) {
  *out << describe(row.switches).substr(0, 100);
}

class OutputPathTest : public ::testing::TestWithParam<OutputPathRow> {};

// Code 6 for /O, 7 for /A, with the message; the input and everything else stay as they were.
TEST_P(OutputPathTest, CodeAndMessage) {
  const OutputPathRow& row = GetParam();
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(describe(row.switches) + " " + mode_name(quiet));
    TempDir dir;
    dir.write("in.txt", input_text);
    std::filesystem::create_directory(dir.file("sub"));
    dir.write("sub/kept.txt", "kept");
    Args args = row.switches;
    args.emplace_back("/Iin.txt");
    const RunResult r = run_program(maybe_quiet(args, quiet), dir.path());
    EXPECT_EQ(r.exit_code, row.code);
    EXPECT_EQ(r.out, cant_create_dump(row.name));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "sub"}));
    EXPECT_EQ(dir.read("sub/kept.txt"), "kept");
    EXPECT_EQ(dir.read("in.txt"), input_text);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Paths, OutputPathTest,
    ::testing::Values(OutputPathRow{{"/Scat", "/Onodir/out.txt"}, 6, "nodir/out.txt"},
                      OutputPathRow{{"/Scat", "/Osub"}, 6, "sub"},
                      OutputPathRow{{"/Scat", "/Osub/"}, 6, "sub/"},
                      OutputPathRow{{"/Scat", "/Oin.txt/out.txt"}, 6, "in.txt/out.txt"},
                      OutputPathRow{{"/Scat", "/Anodir/out.txt"}, 7, "nodir/out.txt"},
                      OutputPathRow{{"/Scat", "/Asub"}, 7, "sub"},
                      OutputPathRow{{"/Scat", "/Ain.txt/out.txt"}, 7, "in.txt/out.txt"},
                      OutputPathRow{{"/Ndog", "/K", "/Asub"}, 7, "sub"}));

// quarl.cap is a directory: the io error report (which needs a key, and gets none without a
// terminal), then the run goes on without capture, or stops at a missing input.
TEST(OutputPath, CaptureFileIsADirectory) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    std::filesystem::create_directory(dir.file("quarl.cap"));
    const RunResult missing =
        run_program(maybe_quiet({"/Scat", "/Imissing", "/K"}, quiet), dir.path());
    EXPECT_EQ(missing.exit_code, 5);
    EXPECT_EQ(missing.out, "- more -\n Error: Input filename not found! (missing)\n");

    dir.write("in.txt", input_text);
    const RunResult r =
        run_program(maybe_quiet({"/Scat", "/Iin.txt", "/K", "/L"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 0);
    if (quiet) {
      EXPECT_EQ(r.out, "- more -\n");
    }
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("quarl.cap")));
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "quarl.cap"}));
  }
}

// --- Very many arguments ----------------------------------------------------------------------

Args repeated(const std::string& arg, int times) {
  return Args(static_cast<std::size_t>(times), arg);
}

Args joined(std::initializer_list<Args> parts) {
  Args all;
  for (const Args& part : parts)
    all.insert(all.end(), part.begin(), part.end());
  return all;
}

const Args run_args = {"/Scat", "/Iin.txt", "/Oout.txt"};

// Every argument is read, however many there are; the later of two values wins, a repeated flag
// stays set, and the first bad argument decides. The arguments are made when the test runs, not
// held by every test of the binary.
struct ManyRow {
  const char* name;
  Args (*args)();
  int code;
  // For a run that writes out.txt, the footer's fields line there; else empty, and out gives the
  // standard output expected for the arguments.
  std::string totals;
  std::string (*out)(const Args&) = nullptr;
};

void PrintTo(const ManyRow& row, std::ostream* out) {
  *out << row.name;
}

class ManyArgumentsTest : public ::testing::TestWithParam<ManyRow> {};

TEST_P(ManyArgumentsTest, ReadToTheLast) {
  const ManyRow& row = GetParam();
  const Args args = row.args();
  TempDir dir;
  dir.write("in.txt", "a cat\r\ndog\r\ncat b\r\n");
  const RunResult r = run_program(args, dir.path(), 60);
  ASSERT_FALSE(r.timed_out);
  EXPECT_EQ(r.signal, 0);
  EXPECT_EQ(r.exit_code, row.code);
  if (row.totals.empty()) {
    EXPECT_EQ(r.out, row.out != nullptr ? row.out(args) : "");
    EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"});
    return;
  }
  EXPECT_EQ(totals(dir.read("out.txt")), row.totals);
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"in.txt", "out.txt"}));
}

INSTANTIATE_TEST_SUITE_P(
    Arguments, ManyArgumentsTest,
    ::testing::Values(ManyRow{"HundredThousandFlags",
                              [] {
                                return joined({run_args, repeated("/C", 100000)});
                              },
                              0, "I=in.txt S=3 M=2 F=1 E=3 Q=0 C=1 L=0 B=0 W=0 K=0"},
                      ManyRow{"TenThousandOfEach",
                              [] {
                                return joined({run_args, repeated("/C", 10000),
                                               repeated("/l", 10000), repeated("-W", 10000),
                                               repeated("/q", 10000), repeated("/P", 10000)});
                              },
                              0, "I=in.txt S=3 M=2 F=1 E=3 Q=1 C=1 L=1 B=0 W=1 K=0"},
                      // The first /S gives unit 1, the last one unit 2.
                      ManyRow{"TenThousandUnits",
                              [] {
                                Args args = {"/Scat"};
                                for (int i = 0; i < 10000; ++i)
                                  args.push_back("/S" + std::to_string(i));
                                return joined({args, {"/Sb", "/Iin.txt", "/Oout.txt"}});
                              },
                              0, "I=in.txt S=3 M=1 F=3 E=3 Q=0 C=0 L=0 B=0 W=0 K=0"},
                      ManyRow{"HundredThousandInputNames",
                              [] {
                                return joined({repeated("/Ix", 100000), run_args});
                              },
                              0, "I=in.txt S=3 M=2 F=1 E=3 Q=0 C=0 L=0 B=0 W=0 K=0"},
                      ManyRow{"HundredThousandCaptures",
                              [] {
                                return joined({repeated("/K", 100000), run_args});
                              },
                              0, "I=in.txt S=3 M=2 F=1 E=3 Q=0 C=0 L=0 B=0 W=0 K=0"},
                      ManyRow{"HundredThousandThenNoPrefix",
                              [] {
                                return joined({repeated("/W", 100000), {"oops"}});
                              },
                              2, "",
                              [](const Args& args) { return syntax_error_report(args, "oops"); }},
                      ManyRow{"HundredThousandThenQuestionMark",
                              [] {
                                return joined({repeated("/W", 100000), {"/?", "oops"}});
                              },
                              1, "", [](const Args&) { return banner_and_usage(); }},
                      ManyRow{"HundredThousandThenIllegalSwitch",
                              [] {
                                return joined({repeated("/W", 100000), {"/Z"}});
                              },
                              1, "", [](const Args&) { return illegal_switch("/Z"); }},
                      ManyRow{"HundredThousandWithoutInput",
                              [] {
                                return joined({{"/Scat"}, repeated("/W", 100000)});
                              },
                              3, "", [](const Args&) { return no_input_report(); }},
                      ManyRow{"HundredThousandQuietWithoutFiles",
                              [] {
                                return joined({{"/Scat", "/Iin.txt"}, repeated("/Q", 100000)});
                              },
                              0, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Bytes 128 to 255 in arguments ------------------------------------------------------------

// A unit is matched byte for byte, and only a to z fold: é (0x82 in code page 437) does not
// find É (0x90), nor é typed as UTF-8. The screen shows the bytes as code page 437 (the
// dump is UTF-8), the footer as they were typed.
TEST(HighBytes, UnitMatchedByteForByte) {
  const std::string input = "caf\x82 au lait\r\nCAF\x90\r\ncaf\xC3\xA9\r\n";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    dir.write("in.txt", input);
    const RunResult r = run_program(on_in_to_out({"/Scaf\x82"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 0);
    const std::string screen =
        final_screen_dump("/Iin.txt /S1\"CAF\xC3\xA9\" /Oout.txt",
                          "line:3                         First=1           Last=1",
                          "Quarl : 1 matches                 <elapsed>", {"caf\xC3\xA9 au lait"});
    EXPECT_EQ(mask_elapsed(r.out), quiet ? "" : screen);
    EXPECT_EQ(
        mask_run_texts(dir.read("out.txt")),
        file_banner() + "caf\x82 au lait\r\n" + footer({"CAF\x82"}, {"in.txt", 3, 1, 1, 1, quiet}));

    // Typed as UTF-8, é is the two bytes 0xC3 0xA9, shown as the glyphs of those bytes.
    const RunResult utf8 = run_program(on_in_to_out({"/Scaf\xC3\xA9", "/C"}, quiet), dir.path());
    EXPECT_EQ(utf8.exit_code, 0);
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
              file_banner() + "caf\xC3\xA9\r\n" +
                  footer({"caf\xC3\xA9"}, {"in.txt", 3, 1, 3, 3, quiet, 1}));
    if (!quiet) {
      EXPECT_NE(utf8.out.find("/S1\"caf\xE2\x94\x9C\xE2\x8C\x90\""), std::string::npos);
    }
  }
}

// File names are used byte for byte: the input is found, the output made under the name as
// typed; the command row shows them as code page 437, the footer as typed.
TEST(HighBytes, FileNamesUsedAsTyped) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(mode_name(quiet));
    TempDir dir;
    dir.write("caf\x82.txt", input_text);
    const RunResult r = run_program(
        maybe_quiet({"/Scat", "/Icaf\x82.txt", "/O\xE9t\xE9\xFF.txt"}, quiet), dir.path());
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(dir.names(), (std::vector<std::string>{"caf\x82.txt", "\xE9t\xE9\xFF.txt"}));
    EXPECT_EQ(mask_run_texts(dir.read("\xE9t\xE9\xFF.txt")),
              file_banner() + "a cat\r\n" + footer({"CAT"}, {"caf\x82.txt", 2, 1, 1, 1, quiet}));
    if (!quiet) {
      EXPECT_NE(r.out.find("/Icaf\xC3\xA9.txt /S1\"CAT\" /O\xCE\x98t\xCE\x98\xC2\xA0.txt\n"),
                std::string::npos)
          << r.out;
    }
  }
}

// --- On a real terminal: a FIFO without its other end, a screen smaller than 80x25 ----------

// True while pid is the program, not yet ended.
bool is_the_program(pid_t pid) {
  return read_file_if_there("/proc/" + std::to_string(pid) + "/comm") == "quarl\n";
}

// What the kernel says process pid waits in; empty when it cannot tell.
std::string waits_in(pid_t pid) {
  std::string text = read_file_if_there("/proc/" + std::to_string(pid) + "/wchan");
  return text == "0" ? "" : text;
}

// True once process pid waits at a FIFO's opening, as the kernel tells it: by the wait's name,
// or where it hides that, by the open(2) the process is blocked in; after a second where it
// tells neither.
bool waits_at_opening(pid_t pid, std::chrono::steady_clock::time_point started) {
  const std::string wait = waits_in(pid);
  if (!wait.empty()) return wait == "wait_for_partner";
  const test_waits::WaitingCall call = test_waits::waiting_call(pid);
  if (call.number >= 0) return call.number == SYS_openat;
  const std::string told = read_file_if_there("/proc/" + std::to_string(pid) + "/syscall");
  return told.empty() && std::chrono::steady_clock::now() - started > 1s;
}

class OnTerminal : public TmuxTest {
 protected:
  void TearDown() override {
    // A program still waiting at a FIFO's opening gets the other end, and at once its closing:
    // it does not outlive the test.
    if (fifo.empty()) return;
    for (const int flags : {O_WRONLY, O_RDONLY}) {
      const int fd = ::open(fifo.c_str(), flags | O_NONBLOCK | O_CLOEXEC);
      if (fd >= 0) ::close(fd);
    }
  }

  // Makes the FIFO name, starts the program with switches through sh -c, so that its process id
  // is known, and waits until it waits at the FIFO's opening (waits_at_opening). The shell
  // writes the exit status to the file "status".
  pid_t start_at_fifo_without_other_end(const std::string& name, const std::string& switches) {
    fifo = dir.file(name);
    if (::mkfifo(fifo.c_str(), 0600) != 0) return -1;
    tmux->type("sh -c 'echo $$ > pid; exec ./quarl " + switches + "'; echo $? > status");
    if (!wait_until([&] { return read_file_if_there(dir.file("pid")).ends_with("\n"); },
                    TmuxSession::default_timeout))
      return -1;
    const pid_t pid = std::stoi(read_file_if_there(dir.file("pid")));
    const auto started = std::chrono::steady_clock::now();
    if (!wait_until([&] { return waits_at_opening(pid, started); }, TmuxSession::default_timeout))
      return -1;
    return pid;
  }

  // Stops the program by stop, again every 100 ms while it lives (so that a signal that came
  // before the wait cannot leave it waiting), and gives its exit status.
  std::optional<int> stop_until_ended(pid_t pid, const std::function<void()>& stop) {
    wait_until(
        [&] {
          if (is_the_program(pid)) stop();
          return wait_until([&] { return dir.exists("status"); }, 100ms);
        },
        TmuxSession::default_timeout);
    return tmux->wait_for_status("status");
  }

  std::filesystem::path fifo;
};

// The input is a FIFO that no one writes: the program waits at its opening for a writer, as long
// as it takes, and Ctrl-C ends the wait as it ends a run: no message, code 130, the terminal as
// it was, and no output file, since that is opened after the input.
TEST_F(OnTerminal, CtrlCEndsTheWaitForAFifoWriter) {
  const pid_t pid = start_at_fifo_without_other_end("in.fifo", "/Scat /Iin.fifo /Oout.txt");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(stop_until_ended(pid, [&] { tmux->send_keys({"C-c"}); }), 130);
  EXPECT_EQ(tmux->capture().find("Error"), std::string::npos) << tmux->capture();
  EXPECT_EQ(dir.names(), (std::vector<std::string>{".tmux.conf", ".tmux.sock", "in.fifo", "pid",
                                                   "quarl", "status"}));
  EXPECT_TRUE(settings_as_before());
}

// Every file the program opens may be a FIFO whose other end never comes; SIGTERM ends each wait
// with code 143 and no message. A capture file opened before keeps its banner.
struct FifoRow {
  const char* name;
  std::string fifo;
  std::string switches;
  std::string capture = {};  // what quarl.cap holds at the end, when it is no FIFO
};

void PrintTo(const FifoRow& row, std::ostream* out) {
  *out << row.name;
}

class FifoWithoutOtherEnd : public OnTerminal, public ::testing::WithParamInterface<FifoRow> {};

TEST_P(FifoWithoutOtherEnd, SigtermEndsTheWait) {
  const FifoRow& row = GetParam();
  dir.write("in.txt", input_text);
  const pid_t pid = start_at_fifo_without_other_end(row.fifo, row.switches);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(stop_until_ended(pid, [&] { ::kill(pid, SIGTERM); }), 143);
  EXPECT_EQ(tmux->capture().find("rror"), std::string::npos) << tmux->capture();
  EXPECT_EQ(dir.read("in.txt"), input_text);
  if (!row.capture.empty()) {
    EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")), row.capture);
  }
  EXPECT_TRUE(settings_as_before());
}

INSTANTIATE_TEST_SUITE_P(
    Files, FifoWithoutOtherEnd,
    ::testing::Values(FifoRow{"Input", "in.fifo", "/Scat /Iin.fifo /K /Q", file_banner()},
                      FifoRow{"Output", "out.fifo", "/Scat /Iin.txt /Oout.fifo /Q"},
                      FifoRow{"Append", "out.fifo", "/Scat /Iin.txt /Aout.fifo"},
                      FifoRow{"Capture", "quarl.cap", "/Scat /Iin.txt /K"}),
    [](const auto& info) { return std::string(info.param.name); });

// The number of glyphs (code points) in a row of the screen.
std::size_t glyphs(const std::string& row) {
  std::size_t count = 0;
  for (const char byte : row)
    count += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  return count;
}

// The first columns of a row, without the blanks at its end, as tmux captures it.
std::string clipped(const std::string& row, std::size_t columns) {
  std::size_t at = 0;
  for (std::size_t seen = 0; at < row.size(); ++at) {
    if ((static_cast<unsigned char>(row[at]) & 0xC0) == 0x80) continue;
    if (seen++ == columns) break;
  }
  std::string part = row.substr(0, at);
  while (!part.empty() && part.back() == ' ')
    part.pop_back();
  return part;
}

// A terminal narrower or lower than 80x25 shows the top-left part of the display: each row is cut
// at the right edge (nothing wraps onto the next row) and rows below the bottom are not shown.
// The run goes on to its end, with its footer, and the terminal gets its settings back.
TEST_F(OnTerminal, SmallerScreenShowsTheDisplayClipped) {
  std::string input;
  for (int i = 1; i <= 30; ++i) {
    input += "cat " + std::to_string(i);
    if (i == 25) input.append(101, 'y');  // wraps in the pane's 80 columns
    input += "\r\n";
  }
  dir.write("in.txt", input);
  const std::string command = "clear; ./quarl /Scat /Iin.txt /Oout.txt /L";
  ASSERT_EQ(tmux->run(command), 0);
  const std::vector<std::string> full = screen_rows(tmux->capture());
  const std::string file = mask_run_texts(dir.read("out.txt"));

  for (const auto& size : {std::pair{60, 20}, std::pair{100, 15}}) {
    const int columns = size.first;
    const int rows = size.second;
    SCOPED_TRACE(std::to_string(columns) + "x" + std::to_string(rows));
    tmux->resize(columns, rows);
    ASSERT_TRUE(wait_until(
        [&] {
          return tmux->run("[ \"$(stty size)\" = '" + std::to_string(rows) + " " +
                           std::to_string(columns) + "' ]") == 0;
        },
        TmuxSession::default_timeout));
    ASSERT_EQ(tmux->run(command), 0);
    const std::vector<std::string> shown = screen_rows(tmux->capture());
    // The cursor ends on the bottom row, where the shell's prompt now stands.
    for (int row = 0; row + 1 < rows; ++row) {
      EXPECT_EQ(shown[row], clipped(full[row], static_cast<std::size_t>(columns)))
          << "row " << row + 1;
    }
    EXPECT_EQ(shown[rows - 1].substr(0, 1), "$");
    for (int row = 0; row < rows; ++row)
      EXPECT_LE(glyphs(shown[row]), static_cast<std::size_t>(columns));
    EXPECT_EQ(mask_run_texts(dir.read("out.txt")), file);
    EXPECT_TRUE(settings_as_before());
  }
  EXPECT_NE(file.find("I=in.txt S=30 M=30 F=1 E=30 Q=0 C=0 L=1 B=0 W=0 K=0"), std::string::npos);
}

}  // namespace
}  // namespace quarl::e2e
