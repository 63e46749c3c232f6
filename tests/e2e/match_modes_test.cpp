// Which lines a run reports: underscores, case, two units, whole words and exclusion, seen in
// the records of the output file and in the footer's units and fields.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

struct MatchCase {
  const char* name;
  Args switches;                   // units and flags, besides /I and /O
  std::vector<std::string> lines;  // the input, each line ended by LF
  std::vector<int> accepted;       // indices of the lines that must be reported
  std::vector<std::string> units;  // as the footer quotes them
  struct Opts {
    int c = 0;                     // the footer's C field
    int w = 0;                     // the footer's W field
    bool last_without_lf = false;  // the last line of the input has no LF
  } opts = {};
};

const MatchCase match_cases[] = {
    {"PlainUnitIgnoresCase",
     {"/Scat"},
     {"cat", "CAT", "Cat", "dog", "concatenate", "c a t", "ca t"},
     {0, 1, 2, 4},
     {"CAT"}},
    {"CaseSensitive",
     {"/Scat", "/C"},
     {"cat", "CAT", "Cat", "xcatx", "cAt"},
     {0, 3},
     {"cat"},
     {.c = 1}},
    {"CaseSensitiveKeepsTypedCase", {"/SCaT", "/C"}, {"cat", "CaT", "CAT"}, {1}, {"CaT"}, {.c = 1}},
    // Folding turns a to z into A to Z and nothing else: no locale rules for bytes above 127.
    {"FoldsOnlyAtoZ",
     {"/S\xE0x\xE7"},
     {"\xE0X\xE7", "\xC0X\xC7", "\xE0x\xE7", "\xC0x\xE7"},
     {0, 2},
     {"\xE0X\xE7"}},
    {"UnitWithBlank", {"/Sa b"}, {"a b", "a_b", "ab", "xA Bx"}, {0, 3}, {"A B"}},
    {"PercentInUnit", {"/S%s%n"}, {"a%s%n b", "%s", "%S%N"}, {0, 2}, {"%S%N"}},
    {"PunctuationAndDigitsAreNotFolded", {"/S[a]1"}, {"[A]1", "{A}1", "[a]1"}, {0, 2}, {"[A]1"}},
    {"UnderscoreStandsForBlankOrUnderscore",
     {"/Sa_b"},
     {"xa b", "xa_b", "ab", "a__b", "A B", "a  b"},
     {0, 1, 4},
     {"A_B"}},
    {"TwoUnderscoresBlankEveryLine",
     {"/Sa_b_c"},
     {"a_b c", "a b_c", "a_b_c", "a b c", "a bc", "a_bc", "A_B_C"},
     {0, 1, 2, 3, 6},
     {"A_B_C"}},
    {"UnderscoresOnly", {"/S__"}, {"x  y", "x_ y", "x__y", "x y", "_"}, {0, 1, 2}, {"__"}},
    {"UnderscoreUnitCaseSensitive",
     {"/Sa_B", "/C"},
     {"a B", "a_B", "a b", "A_B"},
     {0, 1},
     {"a_B"},
     {.c = 1}},
    // One underscore in each of two units: the compare lines keep their underscores.
    {"OneUnderscoreInEachUnit",
     {"/Sa_b", "/Sc_d"},
     {"a b c_d", "a_b c d", "ab cd", "a b", "c_d a_b"},
     {0, 1, 4},
     {"A_B", "C_D"}},
    {"TwoUnitsInAnyOrder",
     {"/Scat", "/Sdog"},
     {"cat dog", "dog cat", "catdog", "cat", "dog", "hotdog scatter"},
     {0, 1, 2, 5},
     {"CAT", "DOG"}},
    {"TwoUnitsOverlap", {"/Sabc", "/Sbcd"}, {"abcd", "abc", "bcd", "ab cd"}, {0}, {"ABC", "BCD"}},
    {"TwoUnitsTheSame", {"/Scat", "/Scat"}, {"cat", "dog"}, {0}, {"CAT", "CAT"}},
    {"UnitTwoOnlyIsNoMatch", {"/Scat", "/Sdog"}, {"dog", "hotdog"}, {}, {"CAT", "DOG"}},
    {"EmptyUnitMatchesEveryLine", {"/S"}, {"", "x", " "}, {0, 1, 2}, {""}},
    {"EmptySecondUnit", {"/Scat", "/S"}, {"cat", "dog", ""}, {0}, {"CAT", ""}},
    {"EmptyUnitsCaseSensitive", {"/S", "/S", "/C"}, {"a", ""}, {0, 1}, {"", ""}, {.c = 1}},
    // Whole words: the bytes around the one recorded occurrence.
    {"WholeWord",
     {"/Scat", "/W"},
     {"cat dog", "A cat.", "(CAT)", "cat_1", "catalog", "bobcat", "cat9", "catalog cat",
      "\xE9"
      "cat\xE9",
      "9cat", "\tcat\t", "cat"},
     {0, 1, 2, 3, 8, 10, 11},
     {"CAT"},
     {.w = 1, .last_without_lf = true}},
    {"WholeWordBothUnits",
     {"/Scat", "/Sdog", "/W"},
     {"cat dog", "cat hotdog", "bobcat dog", "dog, cat!", "dogx cat dog"},
     {0, 3},
     {"CAT", "DOG"},
     {.w = 1}},
    // The test looks at the bytes around the occurrence, whatever the unit's own first byte.
    {"WholeWordUnitStartingWithComma",
     {"/Sbaud", "/S,96", "/W"},
     {"at 24,96 baud", "at 24 ,96 baud", "at 24,96 bauds", "baud ,96", "baud ,960"},
     {1, 3},
     {"BAUD", ",96"},
     {.w = 1}},
    // ... and whatever its last byte: the blank form of "cat_" ends in a blank.
    {"WholeWordUnitEndingInUnderscore",
     {"/Scat_", "/W"},
     {"cat dog", "cat  dog", "cat_ x", "cat_x", "cat ", "xcat ."},
     {1, 2, 4},
     {"CAT_"},
     {.w = 1}},
    // An empty unit occurs at the first byte: only the byte after it (the first byte) decides.
    {"WholeWordEmptyUnit", {"/S", "/W"}, {"abc", " abc", "", ".x", "9"}, {1, 2, 3}, {""}, {.w = 1}},
    // The order the forms are tried in decides which occurrence the word test sees.
    {"WholeWordOneUnitBlankFormFirst",
     {"/Sa_b", "/W"},
     {"a_bx a b", "a bx a_b"},
     {0},
     {"A_B"},
     {.w = 1}},
    {"WholeWordTwoUnderscoreUnitsUnderscoreFormFirst",
     {"/Sa_b", "/Sc_d", "/W"},
     {"a bx a_b c_d", "a_bx a b c_d", "a_b c dx c_d", "a_b c_dx c d"},
     {0, 2},
     {"A_B", "C_D"},
     {.w = 1}},
    {"WholeWordFirstUnitUnderscoredBlankFormFirst",
     {"/Sa_b", "/Scat", "/W"},
     {"a_bx a b cat", "a bx a_b cat"},
     {0},
     {"A_B", "CAT"},
     {.w = 1}},
    {"WholeWordSecondUnitUnderscoredUnderscoreFormFirst",
     {"/Scat", "/Sc_d", "/W"},
     {"cat c dx c_d", "cat c_dx c d"},
     {0},
     {"CAT", "C_D"},
     {.w = 1}},
    {"WholeWordAfterBlanking",
     {"/Sa_b_c", "/W"},
     {"x_a_b_c_y", "xa_b_c", "a b c"},
     {0, 2},
     {"A_B_C"},
     {.w = 1}},
    // Exclusion: a line that holds the exclusion unit anywhere, in either form, is left out.
    {"Exclusion",
     {"/Scat", "/Ndog"},
     {"cat dog", "cat", "cat hotdogs", "CAT DOG", "dog", "cat d o g"},
     {1, 5},
     {"CAT"}},
    {"ExclusionWithUnderscore",
     {"/Scat", "/Nhot_dog"},
     {"cat hot dog", "cat hot_dog", "cat hotdog", "cat hot  dog"},
     {2, 3},
     {"CAT"}},
    {"ExclusionCaseSensitive",
     {"/Scat", "/NDog", "/C"},
     {"cat Dog", "cat dog", "cat DOG"},
     {1, 2},
     {"cat"},
     {.c = 1}},
    {"ExclusionIgnoresWholeWord",
     {"/Scat", "/Ndog", "/W"},
     {"cat hotdog", "cat", "cat dogs"},
     {1},
     {"CAT"},
     {.w = 1}},
    {"EmptyExclusionRejectsAll", {"/Scat", "/N"}, {"cat", "cat dog", ""}, {}, {"CAT"}},
    {"LaterExclusionReplacesEarlier",
     {"/Scat", "/Ndog", "/Nfish"},
     {"cat dog", "cat fish"},
     {0},
     {"CAT"}},
    // Exclusion only: every line without the unit is reported, and the footer quotes no unit.
    {"ExclusionOnly",
     {"/Ndog"},
     {"cat", "dog", "hotdog", "", "DOG x", "fish", "d o g"},
     {0, 3, 5, 6},
     {}},
    {"ExclusionOnlyWithUnderscore",
     {"/Nhot_dog"},
     {"hot dog", "hot_dog", "hotdog", "HOT DOG"},
     {2},
     {}},
    {"ExclusionOnlyWholeWordNotApplied",
     {"/Ndog", "/W"},
     {"catalog", "dog", "x", "hotdog"},
     {0, 2},
     {},
     {.w = 1}},
    {"ExclusionOnlyCaseSensitive", {"/Ndog", "/C"}, {"dog", "Dog", "DOG"}, {1, 2}, {}, {.c = 1}},
    {"ExclusionOnlyEmptyRejectsAll", {"/N"}, {"cat", ""}, {}, {}},
};

class MatchTest : public ::testing::TestWithParam<std::tuple<MatchCase, bool>> {};

TEST_P(MatchTest, ReportedLines) {
  const auto& [row, quiet] = GetParam();
  std::string input;
  for (std::size_t i = 0; i < row.lines.size(); ++i) {
    input += row.lines[i];
    if (!(row.opts.last_without_lf && i + 1 == row.lines.size())) input += "\n";
  }
  std::string records;
  for (const int i : row.accepted) {
    records += row.lines[static_cast<std::size_t>(i)];
    if (!(row.opts.last_without_lf && static_cast<std::size_t>(i) + 1 == row.lines.size())) {
      records += "\r\n";
    }
  }
  Totals totals{"in.txt", static_cast<long long>(row.lines.size()),
                static_cast<long long>(row.accepted.size())};
  if (!row.accepted.empty()) {
    totals.f = row.accepted.front() + 1;
    totals.e = row.accepted.back() + 1;
  }
  totals.q = quiet ? 1 : 0;
  totals.c = row.opts.c;
  totals.w = row.opts.w;

  TempDir dir;
  dir.write("in.txt", input);
  Args args = row.switches;
  args.insert(args.end(), {"/Iin.txt", "/Oout.txt"});
  const RunResult r = run_program(maybe_quiet(args, quiet), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + records + footer(row.units, totals));
}

INSTANTIATE_TEST_SUITE_P(Modes, MatchTest,
                         ::testing::Combine(::testing::ValuesIn(match_cases), ::testing::Bool()),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) +
                                  (std::get<1>(info.param) ? "_Quiet" : "_Display");
                         });

// The same selection goes to the capture file, with the capture file's footer.
TEST(MatchToCapture, WholeWordAndExclusionInCaptureFile) {
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "quiet" : "display");
    TempDir dir;
    dir.write("in.txt", "bobcat\ncat dog\ncat\nthe cat sat\n");
    const RunResult r = run_program(
        maybe_quiet({"/Scat", "/Ndog", "/W", "/L", "/K", "/Iin.txt"}, quiet), dir.path());
    ASSERT_EQ(r.exit_code, 0);
    EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")),
              file_banner() + "@line: 3\r\ncat\r\n@line: 4\r\nthe cat sat\r\n" +
                  footer({"CAT"}, {"in.txt", 4, 2, 3, 4, quiet ? 1 : 0, 0, 1, 0, 1, 1}));
  }
}

}  // namespace
}  // namespace quarl::e2e
