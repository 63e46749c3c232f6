// The result pane and its pager over whole runs with a scripted console: where lines and
// prompts stand, what the next page begins with, and the keys at the prompt.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_support.h"

namespace quarl {
namespace {

using display_test::at_a_wait;
using display_test::colours;
using display_test::mask_elapsed;
using display_test::numbered_cats;
using display_test::row;
using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

constexpr int pane_top_row = 6;  // screen row of the pane's first row

struct PagerRun {
  TempDir dir;
  InProcessRun run;

  explicit PagerRun(const std::string& input) { write_file(dir.file("in"), input); }
  int go(const std::vector<std::string>& args) { return run.run(args, dir.path()); }
  const Grid& grid() { return run.con.grid(); }
  // The screen at the index-th wait for a key.
  const ScriptedDevice::Snapshot& wait(std::size_t index) const {
    return run.device.screens_at_reads().at(index);
  }
  std::string file(const std::string& name) const { return read_file(dir.file(name)); }
};

std::string cat(int i) {
  return std::string("cat ") + (i < 10 ? "0" : "") + std::to_string(i);
}

// Rows first to last of the pane (counted from 1 inside the pane) as texts.
std::vector<std::string> pane_rows(const Grid& grid, int first, int last) {
  std::vector<std::string> rows;
  for (int y = first; y <= last; ++y)
    rows.push_back(row(grid, pane_top_row + y - 1));
  return rows;
}

std::vector<std::string> cats(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i)
    rows.push_back(cat(i));
  return rows;
}

TEST(Pager, FirstPromptAfterSixteenLinesWithARowLeftEmpty) {
  PagerRun r(numbered_cats(20));
  r.run.device.push_key(' ', at_a_wait);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/P"}), 0);
  ASSERT_EQ(r.run.device.reads(), 1);
  const auto& at_prompt = r.wait(0);
  EXPECT_EQ(pane_rows(at_prompt.grid, 1, 16), cats(1, 16));
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 16), "");
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 17), "- more -");
  EXPECT_EQ(colours(at_prompt.grid, pane_top_row + 17, 1, 9), "222222222");
  EXPECT_EQ(at_prompt.cursor_x, 10);
  EXPECT_EQ(at_prompt.cursor_y, pane_top_row + 17);
  // The status area shows where the scan stands while it waits.
  EXPECT_EQ(row(at_prompt.grid, 3).substr(0, 7), "line:16");

  // The next page begins with the line that stood above the prompt.
  std::vector<std::string> next_page = cats(16, 20);
  next_page.push_back("");
  EXPECT_EQ(pane_rows(r.grid(), 1, 6), next_page);
}

TEST(Pager, WithLineNumbersThePromptComesAfterEightMatches) {
  PagerRun r(numbered_cats(10));
  r.run.device.push_key(' ', at_a_wait);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/P", "/L"}), 0);
  ASSERT_EQ(r.run.device.reads(), 1);
  const auto& at_prompt = r.wait(0);
  EXPECT_EQ(row(at_prompt.grid, pane_top_row), "@line: 1");
  EXPECT_EQ(colours(at_prompt.grid, pane_top_row, 1, 8), "11111111");
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 1), "cat 01");
  EXPECT_EQ(colours(at_prompt.grid, pane_top_row + 1, 1, 6), "777777");
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 15), "cat 08");
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 17), "- more -");
  EXPECT_EQ(pane_rows(r.grid(), 1, 6), (std::vector<std::string>{"@line: 8", "cat 08", "@line: 9",
                                                                 "cat 09", "@line: 10", "cat 10"}));
}

// A line without a line feed gets no empty row: the prompt is written over the start of the
// row the line ended on.
TEST(Pager, PromptAfterALineWithoutLineFeedOverwritesIt) {
  const std::string last = "cat 16 " + std::string(93, 'z');  // ends on the pane's row 17
  PagerRun r(numbered_cats(15) + last);
  r.run.device.push_key(' ', at_a_wait);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/P"}), 0);
  ASSERT_EQ(r.run.device.reads(), 1);
  const auto& at_prompt = r.wait(0);
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 15), last.substr(0, 80));
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 16), "- more - " + last.substr(89));
  EXPECT_EQ(row(at_prompt.grid, pane_top_row + 17), "");
  EXPECT_EQ(at_prompt.cursor_x, 10);
  EXPECT_EQ(at_prompt.cursor_y, pane_top_row + 16);
}

TEST(Pager, PagingOffScrollsWithoutPrompt) {
  PagerRun r(numbered_cats(40));
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  EXPECT_EQ(r.run.device.reads(), 0);
  EXPECT_EQ(pane_rows(r.grid(), 1, 18), cats(23, 40));
}

// Lines of 80 characters take two rows: the wrap, then the line feed. The longest piece of
// 511 bytes takes seven.
TEST(Pager, LongLinesTakeSeveralRows) {
  const std::string eighty = "cat" + std::string(77, '=');
  const std::string longest = "cat" + std::string(507, '+');  // 511 bytes with its LF
  PagerRun r(eighty + "\r\n" + longest + "\r\ncat end\r\n");
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  EXPECT_EQ(row(r.grid(), pane_top_row), eighty);
  EXPECT_EQ(row(r.grid(), pane_top_row + 1), "");
  EXPECT_EQ(row(r.grid(), pane_top_row + 2), longest.substr(0, 80));
  EXPECT_EQ(row(r.grid(), pane_top_row + 8), longest.substr(480));
  EXPECT_EQ(row(r.grid(), pane_top_row + 9), "cat end");
}

// Pieces of a long line have no line feed: the next piece starts with a carriage return and is
// written over the last row of the one before.
TEST(Pager, PieceWithoutLineFeedIsOverwrittenByTheNext) {
  const std::string first_piece = "cat" + std::string(508, 'a');
  PagerRun r(first_piece + "cat tail\r\n");
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  EXPECT_EQ(row(r.grid(), pane_top_row + 5), std::string(80, 'a'));
  EXPECT_EQ(row(r.grid(), pane_top_row + 6), "cat tail" + std::string(23, 'a'));
}

// Keys at the prompt: L, C, W and K act and keep the wait going; P, a stop key or any other key
// ends it.
TEST(Pager, KeysAtThePrompt) {
  struct Case {
    std::string name;
    int lines;
    std::vector<int> keys;  // read at waits
    std::vector<std::string> extra_args;
    int reads;
    std::string totals;
    std::string pane_top;  // the pane's first row at the end
  };
  const Case cases[] = {
      {"space ends the wait",
       20,
       {' '},
       {},
       1,
       "I=in S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 16"},
      {"L turns line numbers on, then X stops",
       20,
       {'l', 'x'},
       {},
       2,
       "I=in S=16 M=15 F=1 E=15 Q=0 C=0 L=1 B=1 W=0 K=0",
       "cat 01"},
      {"L, then Enter: the repeated line under its number",
       20,
       {'L', 13},
       {},
       2,
       "I=in S=20 M=20 F=1 E=20 Q=0 C=0 L=1 B=0 W=0 K=0",
       "@line: 16"},
      {"W and C keep waiting",
       20,
       {'w', 'c', 'W', 'C', 'a'},
       {},
       5,
       "I=in S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 16"},
      {"P ends the wait and paging",
       40,
       {'p'},
       {},
       1,
       "I=in S=40 M=40 F=1 E=40 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 23"},
      {"Esc stops without counting the line on display",
       20,
       {27},
       {},
       1,
       "I=in S=16 M=15 F=1 E=15 Q=0 C=0 L=0 B=1 W=0 K=0",
       "cat 01"},
      {"Q stops", 20, {'q'}, {}, 1, "I=in S=16 M=15 F=1 E=15 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 01"},
      {"K in output mode keeps waiting",
       10,
       {'k', 'z'},
       {"/L"},
       2,
       "I=in S=10 M=10 F=1 E=10 Q=0 C=0 L=1 B=0 W=0 K=0",
       "@line: 8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PagerRun r(numbered_cats(c.lines));
    for (const int key : c.keys)
      r.run.device.push_key(key, at_a_wait);
    std::vector<std::string> args{"/Scat", "/Iin", "/P", "/Oout"};
    args.insert(args.end(), c.extra_args.begin(), c.extra_args.end());
    ASSERT_EQ(r.go(args), 0);
    EXPECT_EQ(r.run.device.reads(), c.reads);
    EXPECT_EQ(r.run.device.keys_left(), 0u);
    EXPECT_EQ(totals(r.file("out")), c.totals);
    EXPECT_EQ(row(r.grid(), pane_top_row), c.pane_top);
  }
}

// A stop at the prompt leaves the match count's label in the prompt's green.
TEST(Pager, StopAtThePromptKeepsTheLabelGreen) {
  struct Case {
    std::vector<int> keys;
    std::string label_colours;
  };
  const Case cases[] = {
      {{27}, "2222222"},
      // An indicator drawn at the prompt sets light grey again.
      {{'w', 27}, "7777777"},
  };
  for (const Case& c : cases) {
    PagerRun r(numbered_cats(20));
    for (const int key : c.keys)
      r.run.device.push_key(key, at_a_wait);
    ASSERT_EQ(r.go({"/Scat", "/Iin", "/P"}), 0);
    EXPECT_EQ(mask_elapsed(row(r.grid(), 4)).substr(0, 21), "Quarl : 15 matches Br");
    EXPECT_EQ(colours(r.grid(), 4, 1, 7), c.label_colours);
    EXPECT_EQ(colours(r.grid(), 4, 8, 11), "FFFF");
  }
}

// K at the prompt in output mode: the line on display keeps its line-number record but loses
// its match record, and so do the lines after it while writing stays suspended.
TEST(Pager, OutputHoldAtThePromptKeepsBackTheLineOnDisplay) {
  PagerRun r(numbered_cats(10));
  r.run.device.push_key('k', at_a_wait);
  r.run.device.push_key(' ', at_a_wait);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/P", "/L", "/Oout"}), 0);
  const std::string out = r.file("out");
  const auto records = out.find("@line: 1\r\n");
  ASSERT_NE(records, std::string::npos);
  std::string expected;
  for (int i = 1; i <= 7; ++i)
    expected += "@line: " + std::to_string(i) + "\r\n" + cat(i) + "\r\n";
  expected += "@line: 8\r\n@line: 9\r\n@line: 10\r\n\r\n";
  EXPECT_EQ(out.substr(records, expected.size()), expected);
  EXPECT_EQ(row(r.grid(), 3).substr(15, 2), "-k");
  EXPECT_EQ(colours(r.grid(), 3, 16, 17), "BB");
}

// An extended key at the prompt: its 0 ends the wait, and its scan code is taken by the poll
// of the next line, after that line is counted and before it is tested.
TEST(Pager, ExtendedKeyAtThePrompt) {
  struct Case {
    int scan_code;
    std::string totals;
    int reads;
  };
  const Case cases[] = {
      {81, "I=in S=17 M=16 F=1 E=16 Q=0 C=0 L=0 B=1 W=0 K=0", 2},  // Page Down: Q
      {80, "I=in S=40 M=40 F=1 E=40 Q=0 C=0 L=0 B=0 W=0 K=0", 2},  // Down: P, paging off
      {72, "I=in S=40 M=40 F=1 E=40 Q=0 C=0 L=0 B=0 W=0 K=0", 3},  // Up: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan_code);
    PagerRun r(numbered_cats(40));
    r.run.device.push_key(0, at_a_wait);
    r.run.device.push_key(c.scan_code);
    if (c.scan_code == 72) r.run.device.push_key('p', at_a_wait);  // the second prompt
    ASSERT_EQ(r.go({"/Scat", "/Iin", "/P", "/Oout"}), 0);
    EXPECT_EQ(totals(r.file("out")), c.totals);
    EXPECT_EQ(r.run.device.reads(), c.reads);
    EXPECT_EQ(r.run.device.keys_left(), 0u);
  }
}

}  // namespace
}  // namespace quarl
