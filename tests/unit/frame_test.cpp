#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "display_support.h"
#include "run_support.h"

namespace quarl {
namespace {

using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

std::string ten_lines() {
  std::string text;
  for (int i = 1; i <= 10; ++i)
    text += "line " + std::to_string(i) + " hit\r\n";
  return text;
}

// A quiet run takes a waiting key on every line; only Q, X and Esc act, and they stop the run
// before the line they arrive on is tested, without counting as a user's break.
TEST(QuietKeys, StopTheRunAtTheLineTheyArriveOn) {
  struct Case {
    std::vector<int> keys;  // key codes, all arriving at the poll of line 4
    std::string expected;
  };
  const Case cases[] = {
      {{'q'}, "I=in S=4 M=3 F=1 E=3 Q=1 C=0 L=0 B=0 W=0 K=0"},
      {{'X'}, "I=in S=4 M=3 F=1 E=3 Q=1 C=0 L=0 B=0 W=0 K=0"},
      {{27}, "I=in S=4 M=3 F=1 E=3 Q=1 C=0 L=0 B=0 W=0 K=0"},
      {{'a', 'b'}, "I=in S=10 M=10 F=1 E=10 Q=1 C=0 L=0 B=0 W=0 K=0"},
      // Keys queue up and are taken one per line: the Q waits behind the 'a'.
      {{'a', 'Q'}, "I=in S=5 M=4 F=1 E=4 Q=1 C=0 L=0 B=0 W=0 K=0"},
      // An extended key is two keys on two lines; the second code folded: 113 is 'q'.
      {{0, 113}, "I=in S=5 M=4 F=1 E=4 Q=1 C=0 L=0 B=0 W=0 K=0"},
      {{0, 75}, "I=in S=10 M=10 F=1 E=10 Q=1 C=0 L=0 B=0 W=0 K=0"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    write_file(dir.file("in"), ten_lines());
    InProcessRun run;
    for (const int key : c.keys)
      run.device.push_key(key, 4);
    EXPECT_EQ(run.run({"/Shit", "/Iin", "/Oout", "/Q"}, dir.path()), 0);
    EXPECT_EQ(totals(read_file(dir.file("out"))), c.expected) << ::testing::PrintToString(c.keys);
    EXPECT_EQ(run.device.keys_left(), 0u);
  }
}

TEST(QuietKeys, AQuietRunPollsOncePerLine) {
  TempDir dir;
  write_file(dir.file("in"), ten_lines());
  InProcessRun run;
  EXPECT_EQ(run.run({"/Shit", "/Iin", "/Oout", "/Q"}, dir.path()), 0);
  EXPECT_EQ(run.device.polls(), 10);
  EXPECT_FALSE(run.con.used());
}

TEST(RunEnds, EveryFileIsClosedAndKeptOnAnErrorExit) {
  TempDir dir;
  InProcessRun run;
  EXPECT_EQ(run.run({"/K", "/Sx", "/Imissing"}, dir.path()), 5);
  const std::string cap = read_file(dir.file("quarl.cap"));
  EXPECT_EQ(cap.substr(0, 24), "\r\n ,+'''+, Quarl 0.4 * (");
  EXPECT_EQ(cap.substr(cap.size() - 4), "\r\n\r\n");
  EXPECT_EQ(run.con.row_text(2).substr(0, 40), " Error: Input filename not found! (missi");
  EXPECT_TRUE(run.device.finished());
}

TEST(RunEnds, ManyRunsInOneProcess) {
  TempDir dir;
  write_file(dir.file("in"), "abc\r\nxyz\r\n");
  for (int i = 0; i < 50; ++i) {
    InProcessRun run;
    EXPECT_EQ(run.run({"/Sb", "/Iin", "/Oout"}, dir.path()), 0);
  }
  EXPECT_EQ(totals(read_file(dir.file("out"))), "I=in S=2 M=1 F=1 E=1 Q=0 C=0 L=0 B=0 W=0 K=0");
}

// A capture file opened earlier that is also the input is read only as far as it reached
// before this run wrote to it.
TEST(RunEnds, TheCaptureFileAsInputIsReadOnce) {
  TempDir dir;
  write_file(dir.file("quarl.cap"), "one hit\r\ntwo hit\r\n");
  InProcessRun run;
  EXPECT_EQ(run.run({"/K", "/Shit", "/Iquarl.cap", "/Q"}, dir.path()), 0);
  const std::string cap = read_file(dir.file("quarl.cap"));
  EXPECT_EQ(cap.substr(0, 18), "one hit\r\ntwo hit\r\n");
  EXPECT_EQ(totals(cap), "I=quarl.cap S=2 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=1");
}

// The output is never the input, whatever kind of file it is: a device too is refused.
TEST(RunEnds, DevNullIsNoOutputWhenItIsTheInput) {
  TempDir dir;
  InProcessRun same;
  EXPECT_EQ(same.run({"/Sx", "/I/dev/null", "/O/dev/null"}, dir.path()), 6);
  InProcessRun other;
  EXPECT_EQ(other.run({"/Sx", "/I/dev/null", "/O/dev/zero"}, dir.path()), 0);
}

}  // namespace
}  // namespace quarl
