// The command line end to end: usage, --help and --version, illegal switches, syntax errors,
// missing /I or unit, unit length, prefixes and letter case, and the capture file opened before
// the late checks.

#include <unistd.h>

#include <regex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

using Args = std::vector<std::string>;

// A run whose command line is refused: exact standard output, exit code, and nothing created.
struct Refusal {
  Args args;
  int code;
  std::string out;
};

void expect_refusal(const Refusal& row) {
  TempDir dir;
  dir.write("in.txt", "abc\n");
  const RunResult r = run_program(row.args, dir.path());
  EXPECT_EQ(r.exit_code, row.code);
  EXPECT_EQ(r.out, row.out);
  EXPECT_EQ(dir.names(), std::vector<std::string>{"in.txt"}) << "a refused run creates no file";
  EXPECT_EQ(dir.read("in.txt"), "abc\n");
}

class UsageTest : public ::testing::TestWithParam<Args> {};

TEST_P(UsageTest, BannerAndUsageWithCode1) {
  SCOPED_TRACE(describe(GetParam()));
  expect_refusal({GetParam(), 1, banner_and_usage()});
}

INSTANTIATE_TEST_SUITE_P(FewerThanTwoArguments, UsageTest,
                         ::testing::Values(Args{}, Args{"/Iin.txt"}, Args{"/Sabc"}, Args{"xyz"},
                                           Args{"/Z"}, Args{"?"}, Args{""}));

// Of the single arguments a user may try for help, only --help, -h and --version are answered;
// the others stay a command line of fewer than two arguments.
INSTANTIATE_TEST_SUITE_P(NoHelpOrVersion, UsageTest,
                         ::testing::Values(Args{"-V"}, Args{"-v"}, Args{"-H"}, Args{"--HELP"},
                                           Args{"--Version"}, Args{"--help=all"}, Args{"--"},
                                           Args{"/h"}, Args{"-help"}, Args{" --help"}));

// The line of --version that names the decompressors, as a pattern: the formats this build
// reads, each with its library and the version the program finds at run time, then those it was
// built without.
std::string decompressors_pattern() {
  struct Format {
    const char* name;
    const char* library;  // empty: not built
  };
  const Format formats[] = {
#ifdef QUARL_READS_GZIP
      {"gzip", "zlib"},
#else
      {"gzip", ""},
#endif
#ifdef QUARL_READS_BZIP2
      {"bzip2", "libbz2"},
#else
      {"bzip2", ""},
#endif
#ifdef QUARL_READS_XZ
      {"xz", "liblzma"},
#else
      {"xz", ""},
#endif
#ifdef QUARL_READS_ZSTD
      {"zstd", "libzstd"},
#else
      {"zstd", ""},
#endif
  };
  std::string built, without;
  for (const Format& format : formats) {
    const bool is_built = *format.library != 0;
    std::string& list = is_built ? built : without;
    list += (list.empty() ? "" : ", ") + std::string(format.name);
    if (is_built) list += std::string(" \\(") + format.library + " [0-9]+(\\.[0-9]+)*\\)";
  }
  return "Decompressors: " + (built.empty() ? "none" : built) +
         (without.empty() ? "" : "; built without " + without) + "\n";
}

// --help (or -h) and --version alone: their text on standard output, code 0, nothing made.
TEST(HelpAndVersion, AloneTheyAnswerWithCode0) {
  const std::string version =
      "quarl 0.4.0\nCopyright (c) 2026 The Quarl developers, under the MIT licence\n";
  TempDir dir;
  const RunResult help = run_program({"--help"}, dir.path());
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_TRUE(help.out.starts_with("Usage: quarl /s<unit> /i<file> [/s<unit2>]")) << help.out;
  EXPECT_TRUE(help.out.ends_with("\nSee man quarl for the whole of it.\n")) << help.out;
  EXPECT_EQ(help.out.find('\r'), std::string::npos);
  EXPECT_EQ(help.err, "");
  const RunResult short_help = run_program({"-h"}, dir.path());
  EXPECT_EQ(short_help.exit_code, 0);
  EXPECT_EQ(short_help.out, help.out);
  const RunResult release = run_program({"--version"}, dir.path());
  EXPECT_EQ(release.exit_code, 0);
  ASSERT_TRUE(release.out.starts_with(version)) << release.out;
  EXPECT_TRUE(
      std::regex_match(release.out.substr(version.size()), std::regex(decompressors_pattern())))
      << release.out << "\ndoes not end with a line of the pattern " << decompressors_pattern();
  EXPECT_EQ(release.err, "");
  EXPECT_TRUE(dir.names().empty()) << "neither made a file";
}

// A help or version text that cannot be written is no success.
TEST(HelpAndVersion, LostOnAFullStandardOutputGives11) {
  if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  for (const char* arg : {"--help", "-h", "--version"}) {
    SCOPED_TRACE(arg);
    TempDir dir;
    StartOptions options;
    options.standard_output = "/dev/full";
    const RunResult r = StartedProgram({arg}, dir.path(), options).wait();
    EXPECT_EQ(r.exit_code, 11);
    EXPECT_EQ(r.err, "quarl: standard output: No space left on device\n");
  }
}

// '?' as the first or the second character of any argument gives the usage; that test comes
// before all others for that argument, and the first failing argument decides.
INSTANTIATE_TEST_SUITE_P(
    QuestionMark, UsageTest,
    ::testing::Values(Args{"?", "/Sabc"}, Args{"/?", "/Sabc"}, Args{"-?", "/Sabc"},
                      Args{"x?", "/Sabc"}, Args{"/Sabc", "/?"}, Args{"/Sabc", "/Iin.txt", "??"},
                      Args{"/Sabc", "a?b"}, Args{"/?", "xyz"}, Args{"/?", "/Z"},
                      Args{"/Sabc", "/Iin.txt", "/?", "/Oout.txt"}, Args{"?x", "/Iin.txt"},
                      Args{"/Iin.txt", "/S", "-?", "/K"}));

TEST(UsageTest, BannerBytesPassUnchangedToAPipe) {
  TempDir dir;
  const RunResult r = run_program({}, dir.path());
  ASSERT_EQ(r.exit_code, 1);
  // The title line, the notice line and the rule of 65 bytes 0xCD, each ended by one LF.
  const std::string head =
      "\nQUARL - Text file string search and copy utility (c) 2026 The Quarl "
      "developers\nFree to use, copy and share\n" +
      std::string(65, '\xCD') + "\n\nUsage:  Quarl ";
  EXPECT_EQ(r.out.substr(0, head.size()), head);
  EXPECT_EQ(r.out.find('\r'), std::string::npos) << "standard output gets no CR";
  EXPECT_TRUE(r.out.ends_with("for all Quarl features.\n"));
}

class RefusalTest : public ::testing::TestWithParam<Refusal> {};

TEST_P(RefusalTest, ExactOutputAndCode) {
  SCOPED_TRACE(describe(GetParam().args));
  expect_refusal(GetParam());
}

INSTANTIATE_TEST_SUITE_P(
    IllegalSwitch, RefusalTest,
    ::testing::Values(Refusal{{"/", "/Sabc"}, 1, illegal_switch("/")},
                      Refusal{{"-", "/Sabc"}, 1, illegal_switch("-")},
                      Refusal{{"/Sabc", "/Z"}, 1, illegal_switch("/Z")},
                      Refusal{{"/Xyz", "/Sabc", "/Iin.txt"}, 1, illegal_switch("/Xyz")},
                      Refusal{{"-b", "/Sabc"}, 1, illegal_switch("-b")},
                      Refusal{{"/1", "/Sabc"}, 1, illegal_switch("/1")},
                      Refusal{{"/Sabc", "/Iin.txt", "/R", "xyz"}, 1, illegal_switch("/R")},
                      Refusal{{"/Sabc", "/Zq", "/?"}, 1, illegal_switch("/Zq")},
                      Refusal{{"/Iin.txt", "/Sabc", "/Oout.txt", "/e"}, 1, illegal_switch("/e")},
                      Refusal{{"/Sabc", "/Iin.txt", "/ "}, 1, illegal_switch("/ ")},
                      Refusal{{"/Sabc", "/Z%s%n"}, 1, illegal_switch("/Z%s%n")},
                      // Beside other arguments, --help, -h and --version are switches too.
                      Refusal{{"--help", "/Sabc"}, 1, illegal_switch("--help")},
                      Refusal{{"/Sabc", "/Iin.txt", "-h"}, 1, illegal_switch("-h")},
                      Refusal{{"--version", "--version"}, 1, illegal_switch("--version")}));

INSTANTIATE_TEST_SUITE_P(
    SyntaxError, RefusalTest,
    ::testing::Values(
        Refusal{{"/Sabc", "xyz"}, 2, syntax_error_report({"/Sabc", "xyz"}, "xyz")},
        Refusal{{"/Sabc", "xyz", "/?"}, 2, syntax_error_report({"/Sabc", "xyz", "/?"}, "xyz")},
        Refusal{{"xyz", "/?"}, 2, syntax_error_report({"xyz", "/?"}, "xyz")},
        Refusal{{"/Sabc", "xyz", "/Z"}, 2, syntax_error_report({"/Sabc", "xyz", "/Z"}, "xyz")},
        Refusal{{"/Sa", "/Iin.txt", "+x", "bad"},
                2,
                syntax_error_report({"/Sa", "/Iin.txt", "+x", "bad"}, "+x")},
        Refusal{{"/Sabc", ""}, 2, syntax_error_report({"/Sabc", ""}, "")},
        Refusal{{"\\Sabc", "/Iin.txt"}, 2, syntax_error_report({"\\Sabc", "/Iin.txt"}, "\\Sabc")},
        Refusal{{"Sabc", "Iin.txt"}, 2, syntax_error_report({"Sabc", "Iin.txt"}, "Sabc")},
        Refusal{{"/S%s", "x%s%n"}, 2, syntax_error_report({"/S%s", "x%s%n"}, "x%s%n")}));

INSTANTIATE_TEST_SUITE_P(NoInputName, RefusalTest,
                         ::testing::Values(Refusal{{"/Sabc", "/C"}, 3, no_input_report()},
                                           Refusal{{"/Sabc", "/Q"}, 3, no_input_report()},
                                           Refusal{{"/Nabc", "/Oout.txt"}, 3, no_input_report()},
                                           Refusal{
                                               {"/Sabc", "/Aout.txt", "/L"}, 3, no_input_report()},
                                           Refusal{{"/C", "/Q"}, 3, no_input_report()},
                                           Refusal{{"/Sabc", "/S"}, 3, no_input_report()}));

INSTANTIATE_TEST_SUITE_P(
    NoSearchUnit, RefusalTest,
    ::testing::Values(Refusal{{"/Iin.txt", "/C"}, 4, no_unit_report()},
                      Refusal{{"/Iin.txt", "/Oout.txt"}, 4, no_unit_report()},
                      Refusal{{"/Iin.txt", "/Q", "/Aout.txt"}, 4, no_unit_report()},
                      Refusal{{"-iin.txt", "-w"}, 4, no_unit_report()}));

// A unit of more than 79 characters is refused when its argument is read, like an illegal switch.
const std::string k80(80, 'u');
const std::string k79(79, 'u');

INSTANTIATE_TEST_SUITE_P(
    UnitTooLong, RefusalTest,
    ::testing::Values(Refusal{{"/S" + k80, "/Iin.txt"}, 1, unit_too_long("/S" + k80)},
                      Refusal{{"/s" + k80, "/Iin.txt", "/Oout.txt"}, 1, unit_too_long("/s" + k80)},
                      Refusal{{"-S" + k80 + "vw", "/Iin.txt"}, 1, unit_too_long("-S" + k80 + "vw")},
                      Refusal{{"/Iin.txt", "/N" + k80}, 1, unit_too_long("/N" + k80)},
                      Refusal{{"/Sabc", "/S" + k80, "/Iin.txt"}, 1, unit_too_long("/S" + k80)},
                      Refusal{{"/S" + k80}, 1, banner_and_usage()},
                      Refusal{{"/S" + k80, "xyz"}, 1, unit_too_long("/S" + k80)},
                      Refusal{{"/S" + k80, "/Q"}, 1, unit_too_long("/S" + k80)},
                      Refusal{
                          {"xyz", "/S" + k80}, 2, syntax_error_report({"xyz", "/S" + k80}, "xyz")},
                      Refusal{{"/Z", "/N" + k80}, 1, illegal_switch("/Z")}));

// A unit of exactly 79 characters works, as search unit and as exclusion unit.
TEST(UnitLength, SeventyNineCharactersWork) {
  TempDir dir;
  dir.write("in.txt", "x" + k79 + "x\nno\n" + k79.substr(1) + "\n");
  const RunResult r = run_program({"/S" + k79, "/Iin.txt", "/Oout.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(
      mask_run_texts(dir.read("out.txt")),
      file_banner() + "x" + k79 + "x\r\n" + footer({std::string(79, 'U')}, {"in.txt", 3, 1, 1, 1}));

  const RunResult n = run_program({"/N" + k79, "/Iin.txt", "/Oout.txt"}, dir.path());
  ASSERT_EQ(n.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "no\r\n" + k79.substr(1) + "\r\n" + footer({}, {"in.txt", 3, 2, 2, 3}));
}

// The prefixes / and - and both cases of every letter start the same switch.
class PrefixTest : public ::testing::TestWithParam<Args> {};

TEST_P(PrefixTest, SameFileAsTheReference) {
  SCOPED_TRACE(describe(GetParam()));
  TempDir dir;
  dir.write("in.txt", "a cat\ndog\nCAT b\n");
  const RunResult r = run_program(GetParam(), dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "a cat\r\nCAT b\r\n" + footer({"CAT"}, {"in.txt", 3, 2, 1, 3}));
}

INSTANTIATE_TEST_SUITE_P(Prefixes, PrefixTest,
                         ::testing::Values(Args{"/Scat", "/Iin.txt", "/Oout.txt"},
                                           Args{"-scat", "-iin.txt", "-oout.txt"},
                                           Args{"-Scat", "/iin.txt", "-Oout.txt"},
                                           Args{"/scat", "-Iin.txt", "/oout.txt"},
                                           Args{"/Imissing.txt", "/Scat", "/Iin.txt", "/Oout.txt"},
                                           Args{"/Oother.txt", "/Scat", "/Iin.txt", "/Oout.txt"}));

// Flag switches in any case and prefix, ignoring what follows the letter, repeated or not.
struct FlagRow {
  Args flags;
  int q, c, l, w;
};

class FlagTest : public ::testing::TestWithParam<FlagRow> {};

TEST_P(FlagTest, FooterShowsTheFlags) {
  const FlagRow& row = GetParam();
  SCOPED_TRACE(describe(row.flags));
  TempDir dir;
  dir.write("in.txt", "a cat\n");
  Args args = {"/Scat", "/Iin.txt", "/Oout.txt"};
  args.insert(args.end(), row.flags.begin(), row.flags.end());
  const RunResult r = run_program(args, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  const std::string unit = row.c ? "cat" : "CAT";
  const std::string lnum = row.l ? "@line: 1\r\n" : "";
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + lnum + "a cat\r\n" +
                footer({unit}, {"in.txt", 1, 1, 1, 1, row.q, row.c, row.l, 0, row.w, 0}));
}

INSTANTIATE_TEST_SUITE_P(Flags, FlagTest,
                         ::testing::Values(FlagRow{{}, 0, 0, 0, 0}, FlagRow{{"/Q"}, 1, 0, 0, 0},
                                           FlagRow{{"-q"}, 1, 0, 0, 0}, FlagRow{{"/c"}, 0, 1, 0, 0},
                                           FlagRow{{"-L"}, 0, 0, 1, 0}, FlagRow{{"-w"}, 0, 0, 0, 1},
                                           FlagRow{{"/P"}, 0, 0, 0, 0},
                                           FlagRow{{"-p", "/q"}, 1, 0, 0, 0},
                                           FlagRow{{"/Cxyz", "/Lfoo", "/Wbar", "/Qq"}, 1, 1, 1, 1},
                                           FlagRow{{"/C", "/C", "-c"}, 0, 1, 0, 0},
                                           FlagRow{{"-c", "-l", "-w", "-q"}, 1, 1, 1, 1}));

// '/s?' is a unit made of the one character '?': only the first two characters are tested.
TEST(QuestionMarkUnit, SlashSQuestionIsAUnit) {
  TempDir dir;
  dir.write("in.txt", "what?\nno\n");
  const RunResult r = run_program({"/s?", "/Iin.txt", "/Oout.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "what?\r\n" + footer({"?"}, {"in.txt", 2, 1, 1, 1}));
}

// /sA /sB /sC: the third unit replaces the second.
TEST(RepeatedSwitches, ThirdUnitReplacesTheSecond) {
  TempDir dir;
  dir.write("in.txt", "a b\na c\nb c\n");
  const RunResult r = run_program({"/sa", "/sb", "/sc", "/Iin.txt", "/Oout.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_run_texts(dir.read("out.txt")),
            file_banner() + "a c\r\n" + footer({"A", "C"}, {"in.txt", 3, 1, 2, 2}));
}

// An empty /I counts as an input name: opening it fails later.
TEST(EmptyValues, EmptyInputNameGivesCode5) {
  TempDir dir;
  const RunResult r = run_program({"/i", "/sabc", "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, input_not_found_dump(""));
  EXPECT_FALSE(dir.exists("out.txt"));
}

// Only the first two characters are tested for '?': "/I?" names the input "?".
TEST(EmptyValues, QuestionMarkAsThirdCharacterIsAValue) {
  TempDir dir;
  const RunResult r = run_program({"/I?", "/Scat", "/Oout.txt"}, dir.path());
  EXPECT_EQ(r.exit_code, 5);
  EXPECT_EQ(r.out, input_not_found_dump("?"));
}

// /K opens the capture file when all switches are read, before the checks for /I and a unit.
struct EarlyCapture {
  Args args;
  int code;
  std::string out;
};

class EarlyCaptureTest : public ::testing::TestWithParam<EarlyCapture> {};

TEST_P(EarlyCaptureTest, NewCaptureFileHoldsItsBannerOnly) {
  SCOPED_TRACE(describe(GetParam().args));
  TempDir dir;
  const RunResult r = run_program(GetParam().args, dir.path());
  EXPECT_EQ(r.exit_code, GetParam().code);
  EXPECT_EQ(r.out, GetParam().out);
  ASSERT_TRUE(dir.exists("quarl.cap"));
  EXPECT_EQ(dir.read("quarl.cap"), file_banner());
}

TEST_P(EarlyCaptureTest, ExistingCaptureFileGetsItsHeaderOnly) {
  SCOPED_TRACE(describe(GetParam().args));
  TempDir dir;
  dir.write("quarl.cap", "old\nbytes");
  const RunResult r = run_program(GetParam().args, dir.path());
  EXPECT_EQ(r.exit_code, GetParam().code);
  EXPECT_EQ(r.out, GetParam().out);
  EXPECT_EQ(mask_run_texts(dir.read("quarl.cap")), "old\nbytes" + appending_header());
}

INSTANTIATE_TEST_SUITE_P(
    BeforeLateChecks, EarlyCaptureTest,
    ::testing::Values(
        EarlyCapture{{"/K", "/Sabc"}, 3, no_input_report()},
        EarlyCapture{{"/Sabc", "-k"}, 3, no_input_report()},
        EarlyCapture{{"/K", "/Iin.txt"}, 4, no_unit_report()},
        EarlyCapture{{"/K", "/Q", "/Iin.txt"}, 4, no_unit_report()},
        EarlyCapture{{"/K", "/Sabc", "/Imissing.txt"}, 5, input_not_found_dump("missing.txt")},
        EarlyCapture{
            {"/K", "/Q", "/Sabc", "/Imissing.txt"}, 5, input_not_found_dump("missing.txt")}));

// /K is void when /O or /A stands anywhere on the line, also when the run then fails.
TEST(EarlyCapture, VoidWithOutputFile) {
  for (const Args& args : {Args{"/K", "/Oout.txt", "/Sabc"}, Args{"/Sabc", "/Aout.txt", "/K"}}) {
    SCOPED_TRACE(describe(args));
    TempDir dir;
    const RunResult r = run_program(args, dir.path());
    EXPECT_EQ(r.exit_code, 3);
    EXPECT_EQ(r.out, no_input_report());
    EXPECT_TRUE(dir.names().empty());
  }
}

}  // namespace
}  // namespace quarl::e2e
