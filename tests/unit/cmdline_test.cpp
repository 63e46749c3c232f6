#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/parse_args.h"
#include "cmdline/texts.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "run_support.h"

namespace quarl {
namespace {

using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::TempDir;

// One parse over args in a fresh directory: the state it leaves, the exit it took (if any)
// and what it wrote to standard output.
struct Parsed {
  explicit Parsed(const std::vector<std::string>& args) : vector(args) {
    InDirectory in(dir.path());
    try {
      parse_args(*rs, con, out, vector.argc(), vector.argv());
    } catch (const RunEnd& end) {
      exit_code = end.code;
    }
  }
  TempDir dir;
  ArgumentVector vector;
  std::unique_ptr<RunState> rs = std::make_unique<RunState>();
  ScriptedDevice device;
  Console con{device};
  StandardOutput out;
  std::optional<int> exit_code;
};

std::string text(const char* value) {
  return value ? value : "-";
}

std::string usage_output() {
  return program_banner() + "\n" + usage_text + "\n";
}

TEST(ParseArgs, ExitsWithItsCodeAndMessage) {
  const std::string unit79(79, 'u');
  const std::string unit80(80, 'u');
  struct Case {
    std::vector<std::string> args;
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
  };
  for (const Case& c : cases) {
    Parsed parsed(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    if (c.code < 0) {
      EXPECT_FALSE(parsed.exit_code.has_value()) << label;
    } else {
      EXPECT_EQ(parsed.exit_code, c.code) << label;
    }
    EXPECT_EQ(parsed.out.captured(), c.output) << label;
  }
}

TEST(ParseArgs, BannerEndsOnItsRuleOf65DoubleLines) {
  const std::string banner = program_banner();
  ASSERT_GE(banner.size(), 65u);
  EXPECT_EQ(banner.substr(banner.size() - 65), std::string(65, '\xCD'));
  EXPECT_EQ(banner.find("\nQUARL - Text file string search and copy utility "), 0u);
  EXPECT_EQ(banner[banner.size() - 66], '\n');
}

// The names of the flags that are on, of srch2, neg, negsrch, ofile, afile, kfile and kon.
std::string flags_on(const RunState& rs) {
  std::string names;
  const auto add = [&names](Flag flag, const char* name) {
    if (!flag) return;
    if (!names.empty()) names += ' ';
    names += name;
  };
  add(rs.srch2, "srch2");
  add(rs.neg, "neg");
  add(rs.negsrch, "negsrch");
  add(rs.ofile, "ofile");
  add(rs.afile, "afile");
  add(rs.kfile, "kfile");
  add(rs.kon, "kon");
  return names;
}

TEST(ParseArgs, FillsTheSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string sp1, sp2, ip, op, np;  // "-" for an absent text
    std::string flags;                 // as flags_on names them
  };
  const Case cases[] = {
      {{"/Sabc", "/Ifile"}, "abc", "-", "file", "-", "-", ""},
      {{"/sA", "/sB", "/sC", "/ix"}, "A", "C", "x", "-", "-", "srch2"},
      {{"-sA", "-Ix", "/S", "-I"}, "A", "", "", "-", "-", "srch2"},
      {{"/s", "/Ifile"}, "", "-", "file", "-", "-", ""},
      {{"/s?", "/I"}, "?", "-", "", "-", "-", ""},
      {{"/Ifile", "/Nxyz"}, "-", "-", "file", "-", "xyz", "neg negsrch"},
      {{"/Ifile", "/Sabc", "/Nxyz"}, "abc", "-", "file", "-", "xyz", "neg"},
      {{"/Ifile", "/N", "/na"}, "-", "-", "file", "-", "a", "neg negsrch"},
      {{"/K", "/Ofile", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "ofile"},
      {{"/Ofile", "/k", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "ofile"},
      {{"/K", "/Afile", "/Sx", "/Iy"}, "x", "-", "y", "file", "-", "afile"},
      {{"/Ofile1", "/Afile2", "/Sx", "/Iy"}, "x", "-", "y", "file2", "-", "ofile afile"},
      {{"/Afile1", "/ofile2", "/Sx", "/Iy"}, "x", "-", "y", "file2", "-", "ofile afile"},
      {{"/K", "/Sx", "/Iy"}, "x", "-", "y", "-", "-", "kfile kon"},
  };
  for (const Case& c : cases) {
    Parsed parsed(c.args);
    const std::string label = ::testing::PrintToString(c.args);
    ASSERT_FALSE(parsed.exit_code.has_value()) << label << parsed.out.captured();
    const RunState& rs = *parsed.rs;
    EXPECT_EQ(text(rs.sp1), c.sp1) << label;
    EXPECT_EQ(text(rs.sp2), c.sp2) << label;
    EXPECT_EQ(text(rs.ip), c.ip) << label;
    EXPECT_EQ(text(rs.op), c.op) << label;
    EXPECT_EQ(text(rs.np), c.np) << label;
    EXPECT_EQ(rs.sul1, static_cast<int>(rs.sp1 ? c.sp1.size() : 0)) << label;
    EXPECT_EQ(rs.sul2, static_cast<int>(rs.sp2 ? c.sp2.size() : 0)) << label;
    EXPECT_EQ(flags_on(rs), c.flags) << label;
  }
}

TEST(ParseArgs, FlagSwitchesInEitherCaseIgnoreWhatFollowsTheLetter) {
  Parsed parsed({"/Cxyz", "-q", "/p", "-L", "/w", "/c", "/Sx", "/Iy"});
  ASSERT_FALSE(parsed.exit_code.has_value());
  const RunState& rs = *parsed.rs;
  EXPECT_EQ(rs.Case, 1);
  EXPECT_EQ(rs.q, 1);
  EXPECT_EQ(rs.pause, 1);
  EXPECT_EQ(rs.lnum, 1);
  EXPECT_EQ(rs.whole, 1);
}

TEST(ParseArgs, ValuesStayTheArgumentTexts) {
  Parsed parsed({"/S a_b ", "/I in file"});
  ASSERT_FALSE(parsed.exit_code.has_value());
  EXPECT_EQ(parsed.rs->sp1, parsed.vector.argv()[1] + 2);
  EXPECT_EQ(std::string(parsed.rs->sp1), " a_b ");
  EXPECT_EQ(std::string(parsed.rs->ip), " in file");
}

TEST(ParseArgs, OpensTheCaptureFileBeforeTheMissingInputIsReported) {
  Parsed parsed({"/K", "/Sabc"});
  EXPECT_EQ(parsed.exit_code, 3);
  EXPECT_EQ(parsed.rs->kopen, 1);
  EXPECT_TRUE(parsed.rs->outfp.is_open());
}

TEST(ParseArgs, NoCaptureFileWithOutputFile) {
  Parsed parsed({"/K", "/Sabc", "/Ix", "/Oout"});
  ASSERT_FALSE(parsed.exit_code.has_value());
  EXPECT_EQ(parsed.rs->kopen, 0);
  EXPECT_FALSE(parsed.rs->outfp.is_open());
}

}  // namespace
}  // namespace quarl
