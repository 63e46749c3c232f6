// The bytes of an output file (/O): banner, records, line-number records and footer, and what the
// reading of a DOS text file does to the lines (CRs, Ctrl-Z, NUL, 511-byte pieces). Every case
// runs quiet and with the display on; the files must be the same but for the footer's Q field.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

class OutputFileTest : public ::testing::TestWithParam<bool> {
 protected:
  bool quiet() const { return GetParam(); }
  int q() const { return quiet() ? 1 : 0; }
};

std::string mode_name(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "Quiet" : "Display";
}

TEST_P(OutputFileTest, BannerRecordsFooter) {
  TempDir dir;
  dir.write("in.txt", "hello cat\r\nno\r\nCAT end\r\n");
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  if (quiet()) {
    EXPECT_EQ(r.out, "");
  }
  const std::string bytes = dir.read("out.txt");
  RunTexts found;
  EXPECT_EQ(mask_run_texts(bytes, &found), file_banner() + "hello cat\r\nCAT end\r\n" +
                                               footer({"CAT"}, {"in.txt", 3, 2, 1, 3, q()}));
  EXPECT_TRUE(every_lf_after_cr(bytes));
  ASSERT_EQ(found.version_lines.size(), 1u);
  EXPECT_TRUE(found.version_lines[0].starts_with("Quarl 0.4 " + std::string(notice1)))
      << found.version_lines[0];
  // The file ends on the rule of 80 bytes 0xC4 and one CR LF; nothing (no Ctrl-Z) after it.
  EXPECT_TRUE(bytes.ends_with(" sec.\r\n" + std::string(80, '\xC4') + "\r\n"));
}

TEST_P(OutputFileTest, ExistingOutputFileIsEmptiedFirst) {
  TempDir dir;
  dir.write("in.txt", "a cat\n");
  dir.write("out.txt", std::string(5000, 'j') + "\n");
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "a cat\r\n" + footer({"CAT"}, {"in.txt", 1, 1, 1, 1, q()}));
}

TEST_P(OutputFileTest, NoMatchGivesBannerAndFooterOnly) {
  TempDir dir;
  dir.write("in.txt", "dog\nbird\n");
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + footer({"CAT"}, {"in.txt", 2, 0, 0, 0, q()}));
}

TEST_P(OutputFileTest, LineNumberRecordBeforeEachRecord) {
  TempDir dir;
  dir.write("in.txt", "cat a\ndog\ncat b\n\ncat c");
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/L", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "@line: 1\r\ncat a\r\n@line: 3\r\ncat b\r\n@line: 5\r\ncat c" +
                footer({"CAT"}, {"in.txt", 5, 3, 1, 5, q(), 0, 1}));
}

// A few MiB of input with lines of every length class, CR LF ends falling on every alignment of
// the reader's buffers, and a Ctrl-Z after the last line: every line counted, every match whole.
TEST_P(OutputFileTest, LargeInputCountsEveryLine) {
  std::string input;
  std::string records;
  long long matches = 0;
  long long last = 0;
  constexpr int line_count = 60000;
  for (int i = 1; i <= line_count; ++i) {
    std::string text =
        "line " + std::to_string(i) + " " + std::string(static_cast<std::size_t>(i % 53), '.');
    if (i % 97 == 0) {
      text += " Cat\xB0";
      records += "@line: " + std::to_string(i) + "\r\n" + text + "\r\n";
      ++matches;
      last = i;
    }
    input += text + "\r\n";
  }
  input +=
      "\x1A"
      "cat after the end\r\n";
  TempDir dir;
  dir.write("in.txt", input);
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/L", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + records +
                footer({"CAT"}, {"in.txt", line_count, matches, 97, last, q(), 0, 1}));
}

// Every line of a large input reported: the output is the input in CR LF form.
TEST_P(OutputFileTest, LargeOutputWrittenWhole) {
  std::string input;
  std::string records;
  constexpr int line_count = 40000;
  for (int i = 1; i <= line_count; ++i) {
    const std::string text =
        std::to_string(i * 7919) + std::string(static_cast<std::size_t>(i % 61), '\xDB');
    input += text + "\n";
    records += text + "\r\n";
  }
  TempDir dir;
  dir.write("in.txt", input);
  const RunResult r =
      run_program(maybe_quiet({"/S", "/Iin.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + records +
                footer({""}, {"in.txt", line_count, line_count, 1, line_count, q()}));
}

// The footer names the input as it was typed.
TEST_P(OutputFileTest, FooterNamesInputAsTyped) {
  TempDir dir;
  dir.write("in.txt", "a cat\n");
  std::filesystem::create_directory(dir.file("sub"));
  const RunResult r =
      run_program(maybe_quiet({"/Scat", "/I./sub/../in.txt", "/Oout.txt"}, quiet()), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "a cat\r\n" + footer({"CAT"}, {"./sub/../in.txt", 1, 1, 1, 1, q()}));
}

// How a line of the input turns into records. `records` is what stands between the banner and
// the footer.
struct ReadCase {
  const char* name;
  std::string input;
  Args switches;  // besides /I and /O
  std::string records;
  std::vector<std::string> units;  // as the footer quotes them
  struct Counts {
    long long s, m, f, e;  // the footer's S, M, F and E fields
  } counts;
  int l = 0;  // the footer's L field
};

const std::string x_508(508, 'x');
const std::string x_507(507, 'x');
const std::string long_1200 = [] {
  std::string line(1200, 'y');
  line.replace(1100, 3, "cat");
  return line;
}();
const std::string cr_a = [] {
  std::string text;
  for (int i = 0; i < 511; ++i)
    text += "a\r";
  return text;
}();

const ReadCase read_cases[] = {
    {"LoneLfBecomesCrLf", "cat a\ncat b\n", {"/Scat"}, "cat a\r\ncat b\r\n", {"CAT"}, {2, 2, 1, 2}},
    {"CrsDroppedAnywhere",
     "c\rat one\r\r\ntwo\rcat\r\nthree\r",
     {"/Scat"},
     "cat one\r\ntwocat\r\n",
     {"CAT"},
     {3, 2, 1, 2}},
    {"LoneCrIsNoLineEnd", "cat\rdog\nbird\n", {"/Sdog"}, "catdog\r\n", {"DOG"}, {2, 1, 1, 1}},
    {"HighBytesPass",
     "\x80"
     "cat\xFF \xE9\xCD\xC4\x1B\x7F\t\n",
     {"/Scat"},
     "\x80"
     "cat\xFF \xE9\xCD\xC4\x1B\x7F\t\r\n",
     {"CAT"},
     {1, 1, 1, 1}},
    {"CtrlZEndsInputMidLine",
     "cat one\ncat two\x1A cat three\ncat four\n",
     {"/Scat"},
     "cat one\r\ncat two",
     {"CAT"},
     {2, 2, 1, 2}},
    {"CtrlZFirstGivesEmptyInput",
     "\x1A"
     "cat\n",
     {"/Scat"},
     "",
     {"CAT"},
     {0, 0, 0, 0}},
    {"CtrlZAfterLf", "cat\n\x1A\ncat\n", {"/Scat"}, "cat\r\n", {"CAT"}, {1, 1, 1, 1}},
    {"NulEndsTextAndDropsLf",
     std::string("cat\0tail\nnext cat\n", 18),
     {"/Scat"},
     "catnext cat\r\n",
     {"CAT"},
     {2, 2, 1, 2}},
    {"NulHidesLaterMatch",
     std::string("xx\0cat\ncat\n", 11),
     {"/Scat"},
     "cat\r\n",
     {"CAT"},
     {2, 1, 2, 2}},
    {"LastLineWithoutLf", "dog\ncat", {"/Scat"}, "cat", {"CAT"}, {2, 1, 2, 2}},
    {"EmptyInput", "", {"/Scat"}, "", {"CAT"}, {0, 0, 0, 0}},
    {"OnlyCrs", "\r\r\r", {"/Scat"}, "", {"CAT"}, {0, 0, 0, 0}},
    {"EmptyLinesCount", "\n\n\n", {"/Scat"}, "", {"CAT"}, {3, 0, 0, 0}},
    {"EmptyUnitMatchesEveryLine", "\nx\n\n", {"/S"}, "\r\nx\r\n\r\n", {""}, {3, 3, 1, 3}},
    // A line of 510 bytes and its LF is one read.
    {"TextOf510AndLfIsOneRead",
     "cat" + x_507 + "\ncat\n",
     {"/Scat", "/L"},
     "@line: 1\r\ncat" + x_507 + "\r\n@line: 2\r\ncat\r\n",
     {"CAT"},
     {2, 2, 1, 2},
     1},
    // 511 bytes before the LF: the LF comes as a line of its own.
    {"TextOf511AndLfIsTwoPieces",
     "cat" + x_508 + "\ncat end\n",
     {"/Scat", "/L"},
     "@line: 1\r\ncat" + x_508 + "@line: 3\r\ncat end\r\n",
     {"CAT"},
     {3, 2, 1, 3},
     1},
    {"LongLinePiecesCountAsLines",
     long_1200 + "\ncat\n",
     {"/Scat", "/L"},
     "@line: 3\r\n" + long_1200.substr(1022) + "\r\n@line: 4\r\ncat\r\n",
     {"CAT"},
     {4, 2, 3, 4},
     1},
    {"EveryPieceOfALongLineIsTested",
     long_1200 + "\n",
     {"/Sy"},
     long_1200.substr(0, 511) + long_1200.substr(511, 511) + long_1200.substr(1022) + "\r\n",
     {"Y"},
     {3, 3, 1, 3}},
    {"NoMatchAcrossPieces", std::string(509, 'x') + "cat\n", {"/Scat"}, "", {"CAT"}, {2, 0, 0, 0}},
    // Pieces are counted after the CRs are dropped.
    {"PiecesCountedAfterCrsDropped",
     cr_a + "cat\n",
     {"/Scat", "/L"},
     "@line: 2\r\ncat\r\n",
     {"CAT"},
     {2, 1, 2, 2},
     1},
    // The bytes after a NUL still count towards the 511 of a piece.
    {"BytesAfterNulCountInPiece",
     std::string("cat\0", 4) + x_507 + "yyy cat\n",
     {"/Scat", "/L"},
     "@line: 1\r\ncat@line: 2\r\nyyy cat\r\n",
     {"CAT"},
     {2, 2, 1, 2},
     1},
};

class ReadCaseTest : public ::testing::TestWithParam<std::tuple<ReadCase, bool>> {};

TEST_P(ReadCaseTest, Records) {
  const auto& [row, quiet] = GetParam();
  TempDir dir;
  dir.write("in.txt", row.input);
  Args args = row.switches;
  args.insert(args.end(), {"/Iin.txt", "/Oout.txt"});
  const RunResult r = run_program(maybe_quiet(args, quiet), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  const std::string bytes = dir.read("out.txt");
  EXPECT_EQ(mask_run_texts(bytes),
            file_banner() + row.records +
                footer(row.units, {"in.txt", row.counts.s, row.counts.m, row.counts.f, row.counts.e,
                                   quiet ? 1 : 0, 0, row.l}));
  EXPECT_TRUE(every_lf_after_cr(bytes));
  EXPECT_EQ(bytes.find("\r\r"), std::string::npos);
  EXPECT_EQ(bytes.find('\x1A'), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Reading, ReadCaseTest,
                         ::testing::Combine(::testing::ValuesIn(read_cases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Quiet" : "_Display");
                         });

INSTANTIATE_TEST_SUITE_P(Modes, OutputFileTest, ::testing::Bool(), mode_name);

}  // namespace
}  // namespace quarl::e2e
