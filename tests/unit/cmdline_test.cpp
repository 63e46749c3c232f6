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
  return value ? value : "<absent>";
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

TEST(ParseArgs, FillsTheSettings) {
  struct Case {
    std::vector<std::string> args;
    std::string sp1, sp2, ip, op, np;
    int srch2, neg, negsrch, ofile, afile, kfile, kon;
  };
  const Case cases[] = {
      {{"/Sabc", "/Ifile"}, "abc", "<absent>", "file", "<absent>", "<absent>", 0, 0, 0, 0, 0, 0, 0},
      {{"/sA", "/sB", "/sC", "/ix"}, "A", "C", "x", "<absent>", "<absent>", 1, 0, 0, 0, 0, 0, 0},
      {{"-sA", "-Ix", "/S", "-I"}, "A", "", "", "<absent>", "<absent>", 1, 0, 0, 0, 0, 0, 0},
      {{"/s", "/Ifile"}, "", "<absent>", "file", "<absent>", "<absent>", 0, 0, 0, 0, 0, 0, 0},
      {{"/s?", "/I"}, "?", "<absent>", "", "<absent>", "<absent>", 0, 0, 0, 0, 0, 0, 0},
      {{"/Ifile", "/Nxyz"}, "<absent>", "<absent>", "file", "<absent>", "xyz", 0, 1, 1, 0, 0, 0, 0},
      {{"/Ifile", "/Sabc", "/Nxyz"},
       "abc",
       "<absent>",
       "file",
       "<absent>",
       "xyz",
       0,
       1,
       0,
       0,
       0,
       0,
       0},
      {{"/Ifile", "/N", "/na"},
       "<absent>",
       "<absent>",
       "file",
       "<absent>",
       "a",
       0,
       1,
       1,
       0,
       0,
       0,
       0},
      {{"/K", "/Ofile", "/Sx", "/Iy"},
       "x",
       "<absent>",
       "y",
       "file",
       "<absent>",
       0,
       0,
       0,
       1,
       0,
       0,
       0},
      {{"/Ofile", "/k", "/Sx", "/Iy"},
       "x",
       "<absent>",
       "y",
       "file",
       "<absent>",
       0,
       0,
       0,
       1,
       0,
       0,
       0},
      {{"/K", "/Afile", "/Sx", "/Iy"},
       "x",
       "<absent>",
       "y",
       "file",
       "<absent>",
       0,
       0,
       0,
       0,
       1,
       0,
       0},
      {{"/Ofile1", "/Afile2", "/Sx", "/Iy"},
       "x",
       "<absent>",
       "y",
       "file2",
       "<absent>",
       0,
       0,
       0,
       1,
       1,
       0,
       0},
      {{"/Afile1", "/ofile2", "/Sx", "/Iy"},
       "x",
       "<absent>",
       "y",
       "file2",
       "<absent>",
       0,
       0,
       0,
       1,
       1,
       0,
       0},
      {{"/K", "/Sx", "/Iy"}, "x", "<absent>", "y", "<absent>", "<absent>", 0, 0, 0, 0, 0, 1, 1},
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
    EXPECT_EQ(rs.srch2, c.srch2) << label;
    EXPECT_EQ(rs.neg, c.neg) << label;
    EXPECT_EQ(rs.negsrch, c.negsrch) << label;
    EXPECT_EQ(rs.ofile, c.ofile) << label;
    EXPECT_EQ(rs.afile, c.afile) << label;
    EXPECT_EQ(rs.kfile, c.kfile) << label;
    EXPECT_EQ(rs.kon, c.kon) << label;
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
  EXPECT_EQ(text(parsed.rs->sp1), " a_b ");
  EXPECT_EQ(text(parsed.rs->ip), " in file");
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
