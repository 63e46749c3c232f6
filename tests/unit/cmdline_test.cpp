#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/parse_args.h"
#include "cmdline/texts.h"
#include "cmdline/version.h"
#include "run_support.h"

namespace quarl {
namespace {

using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::read_file_if_there;
using run_test::TempDir;

// One parse over args in a fresh directory, with the checks that follow it: the settings it
// leaves, the exit it took (if any) and what it wrote to standard output.
struct Parsed {
  // The working directory is changed only while this body runs, so a file that parsing opens lands
  // in dir; the tests read the members after the directory has been left.
  explicit Parsed(const std::vector<std::string>& args) : vector(args) {
    InDirectory in(dir.path());
    ParsedArgs parsed = parse_args(out, vector.argc(), vector.argv());
    settings = parsed.settings;
    exit_code = parsed.exit_code;
    // A code from the parser stands and the second check is skipped, so one command line never
    // collects two messages in the captured output.
    if (!exit_code) exit_code = check_required_switches(settings, out);
  }
  TempDir dir;
  // The texts in settings are views into these argument strings, so the vector has to live as long
  // as the settings are read.
  ArgumentVector vector;
  Settings settings;
  StandardOutput out;
  std::optional<int> exit_code;
};

// Keeps an absent value apart from an empty one: without /S the result is "-", while a bare /S
// gives "". A case whose real value is "-" could not be told from an absent one.
std::string text(const std::optional<std::string_view>& value) {
  return value ? std::string(*value) : "-";
}

std::string usage_output() {
  // The banner ends on its rule without a line feed, so the first "\n" here is what closes that
  // row.
  return program_banner() + "\n" + usage_text + "\n";
}

// Arguments are judged from left to right and the first one that ends the run decides: "/Sabc /?
// xyz" gives the usage with code 1, but "/Sabc xyz /?" stops at xyz with code 2. The length limit
// counts only what follows the switch letter, so 79 characters pass and 80 are refused.
TEST(ParseArgs, ExitsWithItsCodeAndMessage) {
  const std::string unit79(79, 'u');
  const std::string unit80(80, 'u');
  struct Case {
    std::vector<std::string> args;
    // -1 marks a command line that passes both checks and leaves no exit code.
    int code;
    std::string output;  // exact standard output
  };
  const Case cases[] = {
      {{}, 1, usage_output()},
      {{"/Ifile"}, 1, usage_output()},
      {{"?", "/Ix"}, 1, usage_output()},
      {{"/Sx", "/?"}, 1, usage_output()},
      {{"-?", "/Sx"}, 1, usage_output()},
      {{"x?", "/Sx"}, 1, usage_output()},
      {{"/Sabc", "/?", "xyz"}, 1, usage_output()},
      {{"/Zap", "/Sx"}, 1, "\n Error: Illegal switch or operator! (/Zap) ..\n"},
      {{"/", "/Sx"}, 1, "\n Error: Illegal switch or operator! (/) ..\n"},
      {{"/Sx", "-"}, 1, "\n Error: Illegal switch or operator! (-) ..\n"},
      {{"/Ix", "/S" + unit80},
       1,
       "\n Error: Search unit too long, 79 characters at most! (/S" + unit80 + ") ..\n"},
      {{"/Ix", "/N" + unit80},
       1,
       "\n Error: Search unit too long, 79 characters at most! (/N" + unit80 + ") ..\n"},
      {{"/Sabc", "xyz", "/?"},
       2,
       program_banner() + "\n ERROR: Quarl /Sabc xyz /? \n\nCommand syntax error in - xyz\n"
                          "Command arguments must be preceded by a / or -\n"},
      {{"/Sabc", ""},
       2,
       program_banner() + "\n ERROR: Quarl /Sabc  \n\nCommand syntax error in - \n"
                          "Command arguments must be preceded by a / or -\n"},
      {{"/Sabc", "/C"},
       3,
       "\n Error: No Input filename specified on command line.\n"
       " Use Quarl /i<InPut_Filename> /s<search_unit>\n" +
           std::string(usage_text) + "\n"},
      {{"/Ifile", "/C"},
       4,
       "\n Error: No search unit specified on command line.\n"
       " Use Quarl /s<search_unit> /i<InPut_Filename>\n" +
           std::string(usage_text) + "\n"},
      {{"/Ix", "/S" + unit79}, -1, ""},
      // Alone, --help and -h give the full usage and --version the version, with code 0; any
      // other single argument (-V, --HELP, --help=x) stays a command line too short.
      {{"--help"}, 0, help_text},
      {{"-h"}, 0, help_text},
      {{"--version"}, 0, version_text()},
      {{"-V"}, 1, usage_output()},
      {{"-H"}, 1, usage_output()},
      {{"--HELP"}, 1, usage_output()},
      {{"--help="}, 1, usage_output()},
      {{"--versio"}, 1, usage_output()},
      {{"-help"}, 1, usage_output()},
      {{"--"}, 1, usage_output()},
      // Beside other arguments they are switches whose letter is '-' or 'h': illegal ones.
      {{"--help", "/Sx"}, 1, "\n Error: Illegal switch or operator! (--help) ..\n"},
      {{"/Sx", "-h"}, 1, "\n Error: Illegal switch or operator! (-h) ..\n"},
      {{"--version", "/Ix", "/Sx"}, 1, "\n Error: Illegal switch or operator! (--version) ..\n"},
      {{"-h", "-h"}, 1, "\n Error: Illegal switch or operator! (-h) ..\n"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    if (c.code < 0) {
      EXPECT_FALSE(parsed.exit_code.has_value()) << label;
    } else {
      // An empty optional compares unequal to a number, so a parse that wrongly went on fails here
      // without being dereferenced.
      EXPECT_EQ(parsed.exit_code, c.code) << label;
    }
    // Compared for the accepted command line too, which must write nothing at all.
    EXPECT_EQ(parsed.out.captured(), c.output) << label;
  }
}

// The full usage names every switch, every exit code and every environment variable the
// program reads, in lines that fit an 80-column terminal and hold only printable ASCII.
TEST(HelpText, NamesEverySwitchExitCodeAndVariable) {
  const std::string help = help_text;
  // The loop below depends on this: for a last line without its line feed, find would give npos,
  // end + 1 would wrap to 0, and the loop would start again from the top without end.
  ASSERT_TRUE(help.ends_with("\n"));
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < help.size();) {
    const std::size_t end = help.find('\n', at);
    lines.push_back(help.substr(at, end - at));
    at = end + 1;
  }
  for (const std::string& line : lines) {
    EXPECT_LE(line.size(), 79u) << line;
    // Both bounds are needed whether char is signed or not: a byte above 127 is either negative
    // and below the blank, or above '~'.
    for (const char c : line)
      EXPECT_TRUE(c >= ' ' && c <= '~') << "a byte " << int(c) << " in: " << line;
  }
  // Matches from the start of a line, indent included, so a name that only turns up within a
  // description does not count as its entry.
  const auto has_line_starting = [&lines](const std::string& start) {
    for (const std::string& line : lines)
      if (line.starts_with(start)) return true;
    return false;
  };
  for (const char* entry :
       {"  /s<unit> ", "  /i<file> ", "  /n<unit> ", "  /o<file> ", "  /a<file> ", "  /k ", "  /c ",
        "  /w ", "  /l ", "  /p ", "  /q ", "  /? ", "  --help, -h ", "  --version "}) {
    EXPECT_TRUE(has_line_starting(entry)) << "no switch line " << entry;
  }
  for (const char* key : {"  K ", "  P ", "  C ", "  L ", "  W ", "  Q, X, Esc "})
    EXPECT_TRUE(has_line_starting(key)) << "no key line " << key;
  // The blank after the number matters: without it, the lines for 10, 11 or 12 would satisfy the
  // search for code 1.
  for (int code = 0; code <= 12; ++code) {
    const std::string start = "  " + std::to_string(code) + " ";
    EXPECT_TRUE(has_line_starting(start)) << "no exit code " << code;
  }
  EXPECT_TRUE(has_line_starting("  128+N "));
  for (const char* variable : {"TERM", "NO_COLOR", "ESCDELAY", "QUARL_CHARSET", "LC_ALL", "TZ"})
    EXPECT_TRUE(has_line_starting("  " + std::string(variable) + " ")) << variable;
}

TEST(VersionText, NamesTheReleaseTheLicenceAndTheDecompressors) {
  EXPECT_EQ(version_text(), "quarl " + std::string(release_version) +
                                "\nCopyright (c) 2026 The Quarl developers, under the MIT "
                                "licence\n" +
                                decompressors_line() + "\n");
  // The release is the whole project version: major.minor.patch, of which banners show two.
  EXPECT_EQ(std::string(release_version).rfind(std::string(program_version) + ".", 0), 0u);
}

TEST(ParseArgs, BannerEndsOnItsRuleOf65DoubleLines) {
  const std::string banner = program_banner();
  // The size is unsigned, so in a shorter banner size() - 65 would wrap and substr would throw
  // instead of failing the test cleanly.
  ASSERT_GE(banner.size(), 65u);
  EXPECT_EQ(banner.substr(banner.size() - 65), std::string(65, '\xCD'));
  EXPECT_EQ(banner.find("\nQUARL - Text file string search and copy utility "), 0u);
  // The line feed right before the last 65 bytes shows that the rule has a row of its own and is
  // no longer than 65.
  EXPECT_EQ(banner[banner.size() - 66], '\n');
}

// The names of the settings that are on, of those that tell which units and files the run has.
std::string flags_on(const Settings& settings) {
  // Names come in the fixed order of the add calls with one blank between them, so a case can
  // compare the whole set as one string, and a flag that is on unexpectedly fails it as well.
  std::string names;
  const auto add = [&names](bool flag, const char* name) {
    if (!flag) return;
    if (!names.empty()) names += ' ';
    names += name;
  };
  add(settings.second_unit.has_value(), "second");
  add(settings.exclusion_unit.has_value(), "exclusion");
  add(settings.exclusion_only(), "exclusion_only");
  add(settings.create_output, "create");
  add(settings.append_output, "append");
  add(settings.capture, "capture");
  return names;
}

TEST(ParseArgs, FillsTheSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string first, second, input, output, exclusion;  // "-" for an absent text
    std::string flags;                                    // as flags_on names them
  };
  // The first /S fills the first unit and each later one replaces the second, so A, B, C leaves A
  // and C. For /I and /N the last value wins, even an empty one. /O and /A share one output name,
  // the later of the two, yet both flags stay on. Either of them turns off the capture that /K
  // asks for, whichever comes first.
  const Case cases[] = {
      {{"/Sabc", "/Ifile"}, "abc", "-", "file", "-", "-", ""},
      {{"/sA", "/sB", "/sC", "/ix"}, "A", "C", "x", "-", "-", "second"},
      {{"-sA", "-Ix", "/S", "-I"}, "A", "", "", "-", "-", "second"},
      {{"/s", "/Ifile"}, "", "-", "file", "-", "-", ""},
      {{"/s?", "/I"}, "?", "-", "", "-", "-", ""},
      {{"/Ifile", "/Nxyz"}, "-", "-", "file", "-", "xyz", "exclusion exclusion_only"},
      {{"/Ifile", "/Sabc", "/Nxyz"}, "abc", "-", "file", "-", "xyz", "exclusion"},
      {{"/Ifile", "/N", "/na"}, "-", "-", "file", "-", "a", "exclusion exclusion_only"},
      {{"/K", "/Ofile", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "create"},
      {{"/Ofile", "/k", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "create"},
      {{"/K", "/Afile", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "append"},
      {{"/Ofile1", "/Afile2", "/Sx", "/Iy"}, "x", "-", "y", "file2", "-", "create append"},
      {{"/Afile1", "/ofile2", "/Sx", "/Iy"}, "x", "-", "y", "file2", "-", "create append"},
      {{"/K", "/Sx", "/Iy"}, "x", "-", "y", "-", "-", "capture"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    ASSERT_FALSE(parsed.exit_code.has_value()) << label << parsed.out.captured();
    const Settings& settings = parsed.settings;
    EXPECT_EQ(text(settings.first_unit), c.first) << label;
    EXPECT_EQ(text(settings.second_unit), c.second) << label;
    EXPECT_EQ(text(settings.input_name), c.input) << label;
    EXPECT_EQ(text(settings.output_name), c.output) << label;
    EXPECT_EQ(text(settings.exclusion_unit), c.exclusion) << label;
    EXPECT_EQ(flags_on(settings), c.flags) << label;
  }
}

// Quiet and paging are both recorded here as given; the settings do not resolve the conflict,
// which is left to starting_toggles.
TEST(ParseArgs, FlagSwitchesInEitherCaseIgnoreWhatFollowsTheLetter) {
  Parsed parsed({"/Cxyz", "-q", "/p", "-L", "/w", "/c", "/Sx", "/Iy"});
  ASSERT_FALSE(parsed.exit_code.has_value());
  const Settings& settings = parsed.settings;
  EXPECT_TRUE(settings.case_sensitive);
  EXPECT_TRUE(settings.quiet);
  EXPECT_TRUE(settings.paging);
  EXPECT_TRUE(settings.line_numbers);
  EXPECT_TRUE(settings.whole_words);
}

// A quiet run never pages; every other toggle starts as its switch set it.
TEST(ParseArgs, StartingToggles) {
  Parsed quiet({"/Q", "/P", "/C", "/L", "/W", "/K", "/Sx", "/Iy"});
  const Toggles toggles = starting_toggles(quiet.settings);
  EXPECT_FALSE(toggles.paging);
  EXPECT_TRUE(toggles.case_sensitive && toggles.line_numbers && toggles.whole_words);
  EXPECT_TRUE(toggles.capture_requested && toggles.capturing);
  EXPECT_FALSE(toggles.output_suspended);
  // The same /P without /Q does page, which shows that the quiet switch alone turned paging off
  // above.
  Parsed shown({"/P", "/Sx", "/Iy"});
  EXPECT_TRUE(starting_toggles(shown.settings).paging);
}

TEST(ParseArgs, ValuesStayTheArgumentTexts) {
  Parsed parsed({"/S a_b ", "/I in file"});
  ASSERT_FALSE(parsed.exit_code.has_value());
  // Comparing addresses, not just characters, proves that the unit is a view into the argument
  // itself, starting after the slash and the letter. Blanks at both ends therefore belong to the
  // unit.
  EXPECT_EQ(parsed.settings.first_unit->data(), parsed.vector.argv()[1] + 2);
  EXPECT_EQ(*parsed.settings.first_unit, " a_b ");
  EXPECT_EQ(*parsed.settings.input_name, " in file");
  EXPECT_EQ(std::string(parsed.vector.argv()[1]), "/S a_b ");
}

// The capture file of /K opens as soon as the switches are read, before the checks for a
// missing input name or unit; never with /O or /A.
TEST(ParseArgs, CaptureFileOpensBeforeTheChecks) {
  struct Case {
    std::vector<std::string> args;
    int code;
    bool capture_file;
  };
  const Case cases[] = {
      {{"/K", "/Sabc"}, 3, true},
      {{"/K", "/Ix"}, 4, true},
      {{"/K", "/Sabc", "/Imissing"}, 5, true},
      {{"/K", "/Sabc", "/Ix", "/Oout"}, 5, false},
      {{"/Sabc", "/Ix", "/K", "/Aout"}, 5, false},
  };
  for (const Case& c : cases) {
    TempDir dir;
    InProcessRun run;
    const std::string label = ::testing::PrintToString(c.args);
    EXPECT_EQ(run.run(c.args, dir.path()), c.code) << label;
    const std::string capture = read_file_if_there(dir.file("quarl.cap"));
    if (c.capture_file) {
      EXPECT_EQ(capture.find("\r\n ,+'''+, Quarl "), 0u) << label;
    } else {
      EXPECT_EQ(capture, "") << label;
    }
  }
}

// A value typed after a blank, as other programs take it (/i /path, -s GPL), is refused as an
// illegal switch or a syntax error, as ever; the run then has a word to say that a value follows
// its letter without a blank, with the two as they were likely meant. Only after a lone letter
// that takes a value, and only for those two refusals.
TEST(ParseArgs, ValueAfterABlankHasAWordOfItsOwn) {
  const std::string unit80(80, 'u');
  struct Case {
    std::vector<std::string> args;
    int code;
    const char* meant;  // nullptr for no word
  };
  const Case cases[] = {
      {{"/i", "/usr/share/doc/bash/copyright", "/sGPL"}, 1, "/i/usr/share/doc/bash/copyright"},
      {{"-s", "GPL", "-i", "file"}, 2, "-sGPL"},
      {{"/sGPL", "/I", "file"}, 2, "/Ifile"},
      {{"/sGPL", "/ifile", "/o", "out.txt"}, 2, "/oout.txt"},
      {{"/sGPL", "/ifile", "-A", "log.txt"}, 2, "-Alog.txt"},
      {{"/ifile", "/n", "draft"}, 2, "/ndraft"},
      {{"/sGPL", "/ifile", "/o", "-"}, 1, "/o-"},
      {{"/sGPL", "/i", "/x"}, 1, "/i/x"},
      // The letter before takes no value, or has its value, or is no switch.
      {{"/sGPL", "/c", "/tmp/x"}, 1, nullptr},
      {{"/sGPL", "/ifile", "GPL"}, 2, nullptr},
      {{"/sGPL", "-", "/ifile"}, 1, nullptr},
      {{"/sGPL", "file", "/ix"}, 2, nullptr},
      // Refused for something else: a unit too long, the usage.
      {{"/ifile", "/s", "/S" + unit80}, 1, nullptr},
      {{"/ifile", "/s", "/?"}, 1, nullptr},
      // The first argument has none before it.
      {{"GPL", "/ifile"}, 2, nullptr},
  };
  for (const Case& c : cases) {
    const std::string label = ::testing::PrintToString(c.args);
    ArgumentVector vector(c.args);
    StandardOutput out;
    const ParsedArgs parsed = parse_args(out, vector.argc(), vector.argv());
    EXPECT_EQ(parsed.exit_code, c.code) << label;
    EXPECT_EQ(parsed.value_after_blank.value_or("<none>"), c.meant ? c.meant : "<none>") << label;

    // The run says it where words are shown (a terminal for standard error; kept here), after
    // the message of the refusal, which stays as it was.
    TempDir dir;
    InProcessRun run;
    EXPECT_EQ(run.run(c.args, dir.path()), c.code) << label;
    EXPECT_EQ(run.stdout_text(), out.captured()) << label;
    const std::string word = c.meant
                                 ? "quarl: a switch's value follows its letter without a blank: " +
                                       std::string(c.meant) + "\n"
                                 : "";
    EXPECT_EQ(run.out.captured_hints(), word) << label;
  }
}

}  // namespace
}  // namespace quarl
