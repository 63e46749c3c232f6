#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/parse_args.h"
#include "console/console.h"
#include "support/scripted_device.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "frame/scan_loop.h"
#include "platform/standard_output.h"
#include "run_support.h"
#include "search/acceptline.h"
#include "search/matchline.h"
#include "search/units.h"

namespace quarl {
namespace {

using run_test::ArgumentVector;

// A run prepared from switches as the main sequence prepares it, fed one line at a time.
struct Prepared {
  explicit Prepared(const std::vector<std::string>& switches) : vector(with_input(switches)) {
    try {
      parse_args(*rs, con, out, vector.argc(), vector.argv());
    } catch (const RunEnd& end) {
      ADD_FAILURE() << "parse ended with " << end.code << ": " << out.captured();
    }
    prepforms(*rs);
    prepunits(*rs);
  }
  static std::vector<std::string> with_input(std::vector<std::string> switches) {
    switches.push_back("/Iinput");
    return switches;
  }

  // Hands one line to the decision; true when it was accepted.
  bool decide(const std::string& text) {
    const std::int64_t before = rs->matches;
    feed(text);
    matchline(*rs, con);
    return rs->matches == before + 1;
  }
  void feed(const std::string& text) {
    ASSERT_LT(text.size(), line_buffer_size);
    std::memcpy(rs->line, text.c_str(), text.size() + 1);
    rs->line_length = text.size();
    ++rs->lineno;
    make_compare_copy(*rs);
  }

  ArgumentVector vector;
  std::unique_ptr<RunState> rs = std::make_unique<RunState>();
  ScriptedDevice device;
  Console con{device};
  StandardOutput out;
};

std::string text(const char* value) {
  return value ? value : "-";
}

TEST(Units, PreparedForms) {
  struct Case {
    std::vector<std::string> switches;
    std::string su1, sp1, p1;
    int alt1, usc1, uline;
    std::string su2, sp2;
    std::string nsrch, np;
  };
  const Case cases[] = {
      {{"/Sa_b"}, "A B", "A_B", "a b", 1, 1, 0, "", "-", "", "-"},
      {{"/Sa_b_c"}, "A B C", "A_B_C", "a b c", 1, 2, 1, "", "-", "", "-"},
      {{"/S__"}, "  ", "__", "  ", 1, 2, 1, "", "-", "", "-"},
      {{"/Sabc"}, "ABC", "ABC", "-", 0, 0, 0, "", "-", "", "-"},
      {{"/S"}, "", "", "-", 0, 0, 0, "", "-", "", "-"},
      {{"/Sa_1", "/Sb_2"}, "A 1", "A_1", "a 1", 1, 1, 0, "B 2", "B_2", "", "-"},
      {{"/Sx", "/Sb__c"}, "X", "X", "-", 0, 0, 1, "B  C", "B__C", "", "-"},
      {{"/Nx_y"}, "", "-", "-", 0, 0, 0, "", "-", "X_Y", "X Y"},
      {{"/Sq", "/Nx__y"}, "Q", "Q", "-", 0, 0, 0, "", "-", "X__Y", "X  Y"},
      {{"/Sa\xe9_"}, "A\xe9 ", "A\xe9_", "a\xe9 ", 1, 1, 0, "", "-", "", "-"},
      {{"/C", "/Sa_B"}, "a B", "a_B", "a B", 1, 1, 0, "", "-", "", "-"},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    const RunState& rs = *prepared.rs;
    const std::string label = ::testing::PrintToString(c.switches);
    EXPECT_EQ(std::string(rs.su1), c.su1) << label;
    EXPECT_EQ(text(rs.sp1), c.sp1) << label;
    EXPECT_EQ(text(rs.p1), c.p1) << label;
    EXPECT_EQ(rs.alt1, c.alt1) << label;
    EXPECT_EQ(rs.usc1, c.usc1) << label;
    EXPECT_EQ(rs.uline, c.uline) << label;
    EXPECT_EQ(std::string(rs.su2), c.su2) << label;
    EXPECT_EQ(text(rs.sp2), c.sp2) << label;
    EXPECT_EQ(std::string(rs.nsrch), c.nsrch) << label;
    EXPECT_EQ(text(rs.np), c.np) << label;
  }
}

TEST(Units, SavedCopiesKeepTheCaseAsTyped) {
  Prepared prepared({"/Sa_b", "/SCd", "/Nx_y"});
  const RunState& rs = *prepared.rs;
  EXPECT_STREQ(rs.su1sav, "a b");
  EXPECT_STREQ(rs.sp1sav, "a_b");
  EXPECT_STREQ(rs.su2sav, "Cd");
  EXPECT_STREQ(rs.sp2sav, "Cd");
  EXPECT_STREQ(rs.nsrchsav, "x_y");
  EXPECT_STREQ(rs.npsav, "x y");
}

TEST(Units, RecaseTwiceBringsBackTheStart) {
  Prepared prepared({"/Sa_b", "/SCd", "/Nx_y"});
  RunState& rs = *prepared.rs;
  rs.Case = 1;
  recase(rs);
  EXPECT_STREQ(rs.su1, "a b");
  EXPECT_STREQ(rs.sp1, "a_b");
  EXPECT_STREQ(rs.su2, "Cd");
  EXPECT_STREQ(rs.sp2, "Cd");
  EXPECT_STREQ(rs.nsrch, "x_y");
  EXPECT_STREQ(rs.np, "x y");
  rs.Case = 0;
  recase(rs);
  EXPECT_STREQ(rs.su1, "A B");
  EXPECT_STREQ(rs.sp1, "A_B");
  EXPECT_STREQ(rs.su2, "CD");
  EXPECT_STREQ(rs.sp2, "CD");
  EXPECT_STREQ(rs.nsrch, "X_Y");
  EXPECT_STREQ(rs.np, "X Y");
  EXPECT_STREQ(rs.p1, "a b");
}

TEST(Units, A79CharacterUnitFitsEveryBuffer) {
  const std::string unit = std::string(39, 'a') + "_" + std::string(39, 'b');
  Prepared prepared({"/S" + unit});
  const RunState& rs = *prepared.rs;
  EXPECT_EQ(rs.sul1, 79);
  EXPECT_EQ(std::strlen(rs.su1), 79u);
  EXPECT_EQ(std::string(rs.sp1sav), unit);
  EXPECT_TRUE(prepared.decide("x" + std::string(39, 'A') + " " + std::string(39, 'B')));
}

TEST(MatchMode, FollowsTheUnitsGiven) {
  struct Case {
    std::vector<std::string> switches;
    int mode;
  };
  const Case cases[] = {
      {{"/Nx"}, 0},         {{"/Sa_b"}, 1},        {{"/Sab"}, 2},
      {{"/Sa", "/Sb"}, 3},  {{"/Sa_", "/S_b"}, 4}, {{"/Sa_", "/Sb"}, 5},
      {{"/Sa", "/Sb_"}, 6}, {{"/Sa", "/Nx"}, 2},   {{"/Nx_y"}, 0},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    EXPECT_EQ(match_mode(*prepared.rs), c.mode) << ::testing::PrintToString(c.switches);
  }
}

// The line, whether it is handed over, and where the units were found (-1: not looked at).
TEST(MatchLine, FindsTheFormsInTheOrderOfItsMode) {
  struct Case {
    std::vector<std::string> switches;
    std::string line;
    bool accepted;
    int hit1, hit2;
  };
  const Case cases[] = {
      // One unit with an underscore: the blank form is tried first.
      {{"/Sa_b"}, "xa b", true, 1, -1},
      {{"/Sa_b"}, "xa_b", true, 1, -1},
      {{"/Sa_b"}, "a_b a b", true, 4, -1},
      {{"/Sa_b"}, "ab", false, -1, -1},
      // More than one underscore blanks the line's underscores, so the blank form decides.
      {{"/Sa_b_c"}, "a_b c", true, 0, -1},
      {{"/Sa_b_c"}, "xa_b_c", true, 1, -1},
      // Two units with underscores: the underscore form first.
      {{"/Sa_b", "/Sc_d"}, "a b c_d", true, 0, 4},
      {{"/Sa_b", "/Sc_d"}, "a_b a b c d", true, 0, 8},
      {{"/Sa_b", "/Sc"}, "a_b a b c", true, 4, 8},
      {{"/Sa", "/Sc_d"}, "c d c_d a", true, 8, 4},
      // Either order, overlapping, the same occurrence.
      {{"/Sdog", "/Scat"}, "cat and dog", true, 8, 0},
      {{"/Sabc", "/Sbcd"}, "xabcd", true, 1, 2},
      {{"/Sabc", "/Sabc"}, "abc", true, 0, 0},
      {{"/Sdog", "/Scat"}, "cat only", false, -1, -1},
      // An empty unit occurs at the start of every line.
      {{"/S"}, "anything", true, 0, -1},
      {{"/S"}, "", true, 0, -1},
      {{"/Sx", "/S"}, "ax", true, 1, 0},
      // Case.
      {{"/Sabc"}, "ABC", true, 0, -1},
      {{"/C", "/Sabc"}, "ABC", false, -1, -1},
      {{"/C", "/SaBc"}, "xaBc", true, 1, -1},
      // Folding is a-z only: bytes 128-255 compare as they are.
      {{"/S\xe9t\xe9"}, "\xe9T\xe9", true, 0, -1},
      {{"/S\xe9t\xe9"}, "\xc9T\xc9", false, -1, -1},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    prepared.rs->hit1 = prepared.rs->hit2 = -1;
    const std::string label = ::testing::PrintToString(c.switches) + " " + c.line;
    EXPECT_EQ(prepared.decide(c.line), c.accepted) << label;
    if (!c.accepted) continue;
    EXPECT_EQ(prepared.rs->hit1, c.hit1) << label;
    EXPECT_EQ(prepared.rs->hit2, c.hit2) << label;
  }
}

TEST(MatchLine, UnitTwoIsLookedForOnlyAfterUnitOne) {
  Prepared prepared({"/Sdog", "/Scat"});
  prepared.rs->hit2 = 77;
  EXPECT_FALSE(prepared.decide("a cat"));
  EXPECT_EQ(prepared.rs->hit2, 77);
}

TEST(AcceptLine, WholeWordAndExclusionTests) {
  struct Case {
    std::vector<std::string> switches;
    std::string line;
    bool accepted;
  };
  const Case cases[] = {
      {{"/W", "/Scat"}, "cat dog\n", true},
      {{"/W", "/Scat"}, "A cat.\n", true},
      {{"/W", "/Scat"}, "(CAT)\n", true},
      {{"/W", "/Scat"}, "cat", true},
      {{"/W", "/Scat"}, "cat_1\n", true},
      {{"/W", "/Scat"},
       "\xe9"
       "cat\xe9\n",
       true},
      {{"/W", "/Scat"}, "catalog\n", false},
      {{"/W", "/Scat"}, "bobcat\n", false},
      {{"/W", "/Scat"}, "cat9\n", false},
      {{"/W", "/Scat"}, "catalog cat\n", false},
      {{"/W", "/Scat", "/Sdog"}, "cat dog\n", true},
      {{"/W", "/Scat", "/Sdog"}, "cat dogs\n", false},
      {{"/W", "/Scat", "/Sdog"}, "cats dog\n", false},
      {{"/W", "/Sat", "/S,96"}, "at 24,96 baud\n", false},
      {{"/W", "/Sat", "/S,96"}, "at -,96 baud\n", true},
      // A unit's own edges do not matter, only the bytes around it.
      {{"/W", "/Sb_"}, "ab c\n", false},
      {{"/W", "/Sb_"}, "b c\n", false},
      {{"/W", "/Sb_"}, "b .\n", true},
      {{"/W", "/S"}, "x\n", false},
      {{"/W", "/S"}, " x\n", true},
      // With an underscore unit the whole-word test looks at the blanked compare line.
      {{"/W", "/Sa_b_c"}, "xa_b_c\n", false},
      {{"/W", "/Sa_b_c"}, "_a_b_c_\n", true},
      // Exclusion: anywhere, in either form, also inside a word; not subject to /W.
      {{"/Sx", "/Nfoo"}, "x xFOOx\n", false},
      {{"/Sx", "/Nf_o"}, "x f o\n", false},
      {{"/Sx", "/Nf_o"}, "x f_o\n", false},
      {{"/Sx", "/Nf_o"}, "x fo\n", true},
      {{"/Sx", "/N"}, "x\n", false},
      {{"/W", "/Sx", "/Nfoo"}, "x afoob\n", false},
      // Exclusion only.
      {{"/Nfoo"}, "bar\n", true},
      {{"/Nfoo"}, "xfoox\n", false},
      {{"/Nf_o"}, "f o\n", false},
      {{"/N"}, "\n", false},
      {{"/W", "/Nfoo"}, "bar\n", true},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    EXPECT_EQ(prepared.decide(c.line), c.accepted)
        << ::testing::PrintToString(c.switches) << " " << c.line;
  }
}

TEST(AcceptLine, RecordsFirstAndLastAndTouchesNothingOnRejection) {
  Prepared prepared({"/W", "/Scat"});
  RunState& rs = *prepared.rs;
  EXPECT_FALSE(prepared.decide("catalog\n"));
  EXPECT_EQ(rs.gotfirst, 0);
  EXPECT_EQ(rs.first, 0);
  EXPECT_TRUE(prepared.decide("a cat\n"));
  EXPECT_FALSE(prepared.decide("bobcat\n"));
  EXPECT_TRUE(prepared.decide("cat\n"));
  EXPECT_FALSE(prepared.decide("dog\n"));
  EXPECT_EQ(rs.first, 2);
  EXPECT_EQ(rs.last, 4);
  EXPECT_EQ(rs.matches, 2);
}

TEST(CompareCopy, FoldsAndBlanksTheWholeLine) {
  struct Case {
    std::vector<std::string> switches;
    std::string line, cline;
  };
  const Case cases[] = {
      {{"/Sx"}, "ab_c\xe9z\n", "AB_C\xe9Z\n"},   {{"/C", "/Sx"}, "ab_c\n", "ab_c\n"},
      {{"/Sa_b_c"}, "a_b_c __\n", "A B C   \n"}, {{"/Sa_b", "/Sc_d"}, "a_b\n", "A_B\n"},
      {{"/Sx", "/Na__b"}, "a_b\n", "A_B\n"},
  };
  for (const Case& c : cases) {
    Prepared prepared(c.switches);
    prepared.feed(c.line);
    EXPECT_EQ(std::string(prepared.rs->cline), c.cline) << ::testing::PrintToString(c.switches);
  }
}

}  // namespace
}  // namespace quarl
