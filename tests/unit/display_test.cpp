// The full-screen display as the console model holds it: the initial drawing, the status area,
// the summary and the exit area, over whole runs of the program with a scripted console.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "display/status_area.h"
#include "display_support.h"

namespace quarl {
namespace {

using display_test::at_columns;
using display_test::colours;
using display_test::mask_elapsed;
using display_test::numbered_cats;
using display_test::paint;
using display_test::Painted;
using display_test::row;
using run_test::InProcessRun;
using run_test::ScriptedRun;

const std::string rule(80, '\xCD');

TEST(InitialDrawing, TitleRowRuleRowAndLabel) {
  ScriptedRun r("nothing here\r\n");
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  const Painted title = paint({{"Quarl/Tamzo v0.4 ", 4},
                               {"(c) 2026 The Quarl developers ", 3},
                               {"Free to use, copy and share", 7}});
  EXPECT_EQ(row(r.grid(), 1), title.text);
  EXPECT_EQ(colours(r.grid(), 1, 1, 74), title.colours);
  EXPECT_EQ(row(r.grid(), 5), rule);
  EXPECT_EQ(colours(r.grid(), 5, 1, 80), std::string(80, '1'));
  EXPECT_EQ(row(r.grid(), 3).substr(0, 6), "line:1");
  EXPECT_EQ(colours(r.grid(), 3, 1, 6), "444447");
  EXPECT_EQ(r.run.device.screen_takings(), 1);
}

// Each switch's name in white and its value in light grey; the units as prepared (folded
// unless /C), the exclusion unit in its underscore form.
TEST(InitialDrawing, CommandRowPieces) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::pair<std::string, int>> pieces;
  };
  const Case cases[] = {
      {{"/Scat", "/Iin"}, {{"/I", 15}, {"in", 7}, {" /S1", 15}, {"\"CAT\"", 7}}},
      {{"/Scat", "/S_dog", "/Nfi_sh", "/Iin", "/Oout"},
       {{"/I", 15},
        {"in", 7},
        {" /S1", 15},
        {"\"CAT\"", 7},
        {" /S2", 15},
        {"\"_DOG\"", 7},
        {" /N", 15},
        {"\"FI_SH\"", 7},
        {" /O", 15},
        {"out", 7}}},
      {{"/SCat", "/C", "/Iin", "/Aout"},
       {{"/I", 15}, {"in", 7}, {" /S1", 15}, {"\"Cat\"", 7}, {" /A", 15}, {"out", 7}}},
      {{"/Nx", "/Iin", "/Oout", "/Aout"},
       {{"/I", 15},
        {"in", 7},
        {" /N", 15},
        {"\"X\"", 7},
        {" /O", 15},
        {"out", 7},
        {" /A", 15},
        {"out", 7}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScriptedRun r("nothing\r\n");
    ASSERT_EQ(r.go(c.args), 0);
    const Painted expected = paint(c.pieces);
    EXPECT_EQ(row(r.grid(), 2), expected.text);
    EXPECT_EQ(colours(r.grid(), 2, 1, static_cast<int>(expected.text.size())), expected.colours);
  }
}

// A command row longer than 80 columns goes on over rows 3, 4 and 5. The label and its
// clearing blank row 3 again; rows 4 and 5 keep what the command row left there until the
// summary draws over row 4.
TEST(InitialDrawing, LongCommandRowWrapsOverTheRowsBelow) {
  const std::string unit(79, 'u');
  ScriptedRun r("no match\r\n");
  ASSERT_EQ(r.go({"/S" + unit, "/S" + unit, "/N" + unit, "/Iin"}), 0);
  const std::string units(79, 'U');
  const std::string command = "/Iin /S1\"" + units + "\" /S2\"" + units + "\" /N\"" + units + "\"";
  ASSERT_EQ(command.size(), 258u);
  EXPECT_EQ(row(r.grid(), 2), command.substr(0, 80));
  EXPECT_EQ(row(r.grid(), 3), "line:1");
  const std::string row4 = command.substr(160, 80);
  EXPECT_EQ(mask_elapsed(row(r.grid(), 4)),
            "Quarl : 0 matches" + row4.substr(17, 34 - 17) + "<elapsed>" + row4.substr(57));
  EXPECT_EQ(row(r.grid(), 5), command.substr(240) + rule.substr(18));
  EXPECT_EQ(colours(r.grid(), 5, 18, 19), "71");
}

TEST(InitialDrawing, IndicatorsOfTheSettingsThatAreOn) {
  struct Case {
    std::vector<std::string> args;
    std::string row3;  // the first 30 columns of status-area row 1
    std::string colours;
  };
  const Case cases[] = {
      // The label's clearing is made in its red; the blanks show only the background.
      {{"/Scat", "/Iin"}, "line:1", "444447" + std::string(25, '4')},
      {{"/Scat", "/Iin", "/K", "/P", "/C", "/L", "/W"},
       "line:1         /K /P /C /L /W",
       "444447444444444FF4FF4FF4FF4FF44"},
      // /K is void with /O: its slot stays blank.
      {{"/Scat", "/Iin", "/Oout", "/K", "/W"},
       "line:1                     /W",
       "444447444444444444444444444FF44"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    ScriptedRun r("x\r\n");
    ASSERT_EQ(r.go(c.args), 0);
    EXPECT_EQ(row(r.grid(), 3), c.row3);
    EXPECT_EQ(colours(r.grid(), 3, 1, 31), c.colours);
  }
}

TEST(StatusArea, FirstAndLastFieldsAndTheMatchCountLine) {
  struct Case {
    std::string input;
    std::vector<std::string> extra;
    std::string row3;
    std::string row4;
  };
  const Case cases[] = {
      {"dog\r\ncat\r\ndog\r\ncat\r\ncat\r\ndog\r\n",
       {},
       at_columns({{1, "line:6"}, {32, "First=2"}, {50, "Last=5"}}),
       at_columns({{1, "Quarl : 3 matches"}, {35, "<elapsed>"}})},
      {"dog\r\n", {}, "line:1", at_columns({{1, "Quarl : 0 matches"}, {35, "<elapsed>"}})},
      {"", {}, "line:", at_columns({{1, "Quarl : 0 matches"}, {35, "<elapsed>"}})},
      // The counter grows in place, 10 covering the 9.
      {numbered_cats(12),
       {"/Oout"},
       at_columns({{1, "line:12"}, {32, "First=1"}, {50, "Last=12"}}),
       at_columns({{1, "Quarl : 12 matches"}, {35, "<elapsed>"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    ScriptedRun r(c.input);
    std::vector<std::string> args{"/Scat", "/Iin"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(r.go(args), 0);
    EXPECT_EQ(row(r.grid(), 3), c.row3);
    EXPECT_EQ(mask_elapsed(row(r.grid(), 4)), c.row4);
  }
}

TEST(StatusArea, MatchCountColours) {
  ScriptedRun r("cat\r\ncat\r\n");
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  EXPECT_EQ(colours(r.grid(), 4, 1, 18), "7777777FFF77777777");
}

// The counter at full width reaches column 15 and leaves the K slot alone.
TEST(StatusArea, TenDigitCounterStopsBeforeTheKSlot) {
  InProcessRun run;
  run.con.take_screen();
  run.con.set_window(1, 3, 80, 4);
  run.con.move_cursor(16, 1);
  run.con.write("/K");
  show_line_counter(run.con, 2147483647);
  EXPECT_EQ(row(run.con.grid(), 3), "     2147483647/K");
}

// The files' counts of a run over several files stand at column 61, or as far left as one blank
// after the elapsed time lets them; a count is never cut: one that cannot fit is left out
// whole, the files passed over before the failures.
TEST(StatusArea, FilesSummaryKeepsEveryCountWhole) {
  struct Case {
    const char* name;
    const char* elapsed;  // nullptr: the clock told no time
    RunTotals totals;
    std::string row4;
  };
  const char* const short_time = "Scan took 0 min. 1 sec.";  // columns 35 to 57
  const Case cases[] = {
      {"Fits", short_time, {0, 3, 1, 0, 0}, at_columns({{35, short_time}, {61, "Files=3 Skip=1"}})},
      {"BeginsFurtherLeft",
       short_time,
       {0, 40531, 2501, 0, 0},
       at_columns({{35, short_time}, {59, "Files=40531 Skip=2501"}})},
      {"PassedOverLeftOut",
       short_time,
       {0, 40531, 25012, 0, 0},
       at_columns({{35, short_time}, {61, "Files=40531"}})},
      {"FailuresKept",
       short_time,
       {0, 40531, 25012, 3, 9},
       at_columns({{35, short_time}, {61, "Files=40531 Fail=12"}})},
      {"OnlyTheFilesRead",
       short_time,
       {0, 4053100, 25012, 300, 0},
       at_columns({{35, short_time}, {61, "Files=4053100"}})},
      {"NoTimeShown",
       nullptr,
       {0, 40531, 25012, 3, 0},
       at_columns({{51, "Files=40531 Skip=25012 Fail=3"}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    InProcessRun run;
    run.con.take_screen();
    run.con.set_window(1, 3, 80, 4);
    if (c.elapsed != nullptr) show_elapsed(run.con, c.elapsed);
    show_files_summary(run.con, c.totals, c.elapsed != nullptr ? std::strlen(c.elapsed) : 0);
    EXPECT_EQ(row(run.con.grid(), 4), c.row4);
  }
}

TEST(FinalScreen, ExitAreaBlankAndCursorAtRow24) {
  ScriptedRun r(numbered_cats(30));
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  EXPECT_EQ(row(r.grid(), 23), "cat 30");
  EXPECT_EQ(row(r.grid(), 24), "");
  EXPECT_EQ(row(r.grid(), 25), "");
  EXPECT_EQ(row(r.grid(), 6), "cat 13");
  EXPECT_EQ(r.run.device.final_cursor_x(), 1);
  EXPECT_EQ(r.run.device.final_cursor_y(), 24);
  EXPECT_TRUE(r.run.device.finished());
}

// A quiet run neither clears nor draws; console messages before the display are a stream.
TEST(FinalScreen, QuietRunLeavesTheScreenAlone) {
  ScriptedRun r(numbered_cats(3));
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/Oout", "/Q"}), 0);
  EXPECT_FALSE(r.run.con.used());
  EXPECT_EQ(r.run.device.screen_takings(), 0);
  EXPECT_EQ(r.run.device.streamed(), "");
}

TEST(FinalScreen, MessagesBeforeTheDisplayGoToTheStream) {
  ScriptedRun r("x\r\n");
  ASSERT_EQ(r.go({"/Scat", "/Imissing"}), 5);
  EXPECT_EQ(r.run.device.streamed(), "\r\n Error: Input filename not found! (missing)\n\r");
  EXPECT_EQ(r.run.device.screen_takings(), 0);
}

TEST(FinalScreen, SummaryShowsBrkAfterAStopKey) {
  ScriptedRun r(numbered_cats(5));
  r.run.device.push_key('q', 3);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/Oout"}), 0);
  EXPECT_EQ(mask_elapsed(row(r.grid(), 4)),
            at_columns({{1, "Quarl : 2 matches Brk"}, {35, "<elapsed>"}}));
  EXPECT_EQ(colours(r.grid(), 4, 1, 21), "7777777FFF7777777FFFF");
  EXPECT_EQ(row(r.grid(), 3), at_columns({{1, "line:3"}, {32, "First=1"}, {50, "Last=2"}}));
}

}  // namespace
}  // namespace quarl
