// The keys during a scan with the display on: what each toggles and redraws, from which line it
// acts, the stop keys, extended keys as two keys, the capture file's opening and its io error
// report, and the stop signals.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <string>
#include <vector>

#include "display_support.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

using display_test::at_a_wait;
using display_test::at_columns;
using display_test::colours;
using display_test::mask_elapsed;
using display_test::row;
using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

// Five lines, each holding the unit "cat" in lower case, the third also "Cat".
const char five_cats[] = "cat 1\r\ncat 2\r\nCat cat 3\r\ncat 4\r\ncat 5\r\n";

struct KeyRun {
  TempDir dir;
  InProcessRun run;

  explicit KeyRun(const std::string& input = five_cats) { write_file(dir.file("in"), input); }
  int go(const std::vector<std::string>& args) { return run.run(args, dir.path()); }
  const Grid& grid() { return run.con.grid(); }
  std::string file(const std::string& name) const { return read_file(dir.file(name)); }
  bool exists(const std::string& name) const { return ::access(dir.file(name).c_str(), F_OK) == 0; }
};

std::string fold_word(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// The match records in a file, one line each, without the banner and footer.
std::string records(const std::string& file) {
  std::string kept;
  std::size_t at = 0;
  while (at < file.size()) {
    const std::size_t end = file.find("\r\n", at);
    const std::string line = file.substr(at, end - at);
    if (line.size() >= 3 && (fold_word(line.substr(0, 3)) == "CAT" || line.rfind("@line", 0) == 0))
      kept += line + "|";
    if (end == std::string::npos) break;
    at = end + 2;
  }
  return kept;
}

// One key pressed on line 3 of a run with /O: what it changes and from when.
TEST(ScanKeys, EachKeyOnTheLineItArrivesOn) {
  struct Case {
    std::vector<int> keys;  // all waiting from line 3's poll, taken one a line
    std::string totals;
    std::string records;
    std::string slots;  // columns 16 to 29 of status-area row 1
  };
  const Case cases[] = {
      {{'a'},
       "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|",
       ""},
      {{'k'}, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0", "cat 1|cat 2|", "-k"},
      {{'K', 'K'}, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0", "cat 1|cat 2|cat 4|cat 5|", ""},
      {{'p'},
       "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|",
       "   /P"},
      {{'l'},
       "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=1 B=0 W=0 K=0",
       "cat 1|cat 2|@line: 3|Cat cat 3|@line: 4|cat 4|@line: 5|cat 5|",
       "         /L"},
      {{'L', 'l'},
       "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 1|cat 2|@line: 3|Cat cat 3|cat 4|cat 5|",
       ""},
      {{'w'},
       "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=1 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|",
       "            /W"},
      {{'q'}, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|", ""},
      {{'X'}, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|", ""},
      {{27}, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|", ""},
      // Keys queue up, one a line: the Q waits behind the P.
      {{'p', 'Q'},
       "I=in S=4 M=3 F=1 E=3 Q=0 C=0 L=0 B=1 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|",
       "   /P"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.keys));
    KeyRun r;
    for (const int key : c.keys)
      r.run.device.push_key(key, 3);
    ASSERT_EQ(r.go({"/Scat", "/Iin", "/Oout"}), 0);
    EXPECT_EQ(totals(r.file("out")), c.totals);
    EXPECT_EQ(records(r.file("out")), c.records);
    const std::string slots = row(r.grid(), 3).substr(15, 14);
    EXPECT_EQ(slots.substr(0, slots.find_last_not_of(' ') + 1), c.slots);
    EXPECT_FALSE(r.exists("quarl.cap"));
    EXPECT_EQ(r.run.device.keys_left(), 0u);
  }
}

TEST(ScanKeys, IndicatorColours) {
  struct Case {
    std::vector<std::string> args;
    int key;
    int column;
    std::string colours;
  };
  const Case cases[] = {
      {{"/Oout"}, 'k', 16, "BB"}, {{}, 'k', 16, "FF"}, {{}, 'p', 19, "FF"},
      {{}, 'c', 22, "FF"},        {{}, 'l', 25, "FF"}, {{}, 'w', 28, "FF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    KeyRun r;
    r.run.device.push_key(c.key, 2);
    std::vector<std::string> args{"/Scat", "/Iin"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    ASSERT_EQ(r.go(args), 0);
    EXPECT_EQ(colours(r.grid(), 3, c.column, c.column + 1), c.colours);
  }
}

// An extended key is two keys on two lines: the 0 does nothing, and the scan code is folded and
// acts like the letter of that code on the next line.
TEST(ScanKeys, ExtendedKeysActAsTheLetterOfTheirScanCode) {
  struct Case {
    int scan_code;
    std::string totals;
    std::string records;
  };
  const Case cases[] = {
      {75, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},   // K
      {107, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},  // k
      {80, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|"},                                           // P
      {81, "I=in S=4 M=3 F=1 E=3 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},   // Q
      {113, "I=in S=4 M=3 F=1 E=3 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},  // q
      {88, "I=in S=4 M=3 F=1 E=3 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},   // X
      {120, "I=in S=4 M=3 F=1 E=3 Q=0 C=0 L=0 B=1 W=0 K=0", "cat 1|cat 2|Cat cat 3|"},  // x
      // C on line 4: that line's copy is folded, the unit no longer is.
      {67, "I=in S=5 M=4 F=1 E=5 Q=0 C=1 L=0 B=0 W=0 K=0", "cat 1|cat 2|Cat cat 3|cat 5|"},
      {99, "I=in S=5 M=4 F=1 E=5 Q=0 C=1 L=0 B=0 W=0 K=0", "cat 1|cat 2|Cat cat 3|cat 5|"},
      {108, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=1 B=0 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|@line: 4|cat 4|@line: 5|cat 5|"},  // l
      {87, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=1 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|"},  // W
      {119, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=1 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|"},  // w
      {72, "I=in S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=0 W=0 K=0",
       "cat 1|cat 2|Cat cat 3|cat 4|cat 5|"},  // H: nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scan_code);
    KeyRun r;
    r.run.device.push_extended(c.scan_code, 3);
    ASSERT_EQ(r.go({"/Scat", "/Iin", "/Oout"}), 0);
    EXPECT_EQ(totals(r.file("out")), c.totals);
    EXPECT_EQ(records(r.file("out")), c.records);
    EXPECT_EQ(r.run.device.reads(), 2);
  }
}

// The C key prepares the units again at once, while the compare copy of the line it is taken
// on was made under the old setting: that line is compared as the two stand.
TEST(ScanKeys, CaseKeyChangesTheUnitsAtOnceAndCompareCopiesFromTheNextLine) {
  struct Case {
    std::string unit;
    std::vector<std::string> extra;
    std::string records;
    std::string footer_unit;
  };
  const Case cases[] = {
      // On: line 3's copy is in upper case, the unit "cat" is not: no match on line 3.
      {"cat", {}, "cat 1|cat 2|cat 4|cat 5|", "\"cat\""},
      // Off: line 3's copy keeps its case ("Cat cat 3"), the unit is "CAT": no match either.
      {"cat", {"/C"}, "cat 1|cat 2|cat 4|cat 5|", "\"CAT\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extra.empty() ? "turned on" : "turned off");
    KeyRun r;
    r.run.device.push_key('c', 3);
    std::vector<std::string> args{"/S" + c.unit, "/Iin", "/Oout"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    ASSERT_EQ(r.go(args), 0);
    const std::string out = r.file("out");
    EXPECT_EQ(records(out), c.records);
    EXPECT_NE(out.find(c.footer_unit + " I=in"), std::string::npos) << out;
  }
}

// C twice leaves the units as they were; each of the two lines it is taken on compares a copy
// made under the other setting, so neither matches.
TEST(ScanKeys, CaseKeyTwiceRestoresTheUnits) {
  KeyRun r("CAT\r\ncat\r\nCat\r\ncAT\r\n");
  r.run.device.push_key('c', 2);
  r.run.device.push_key('C', 3);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/Oout"}), 0);
  const std::string out = r.file("out");
  EXPECT_EQ(records(out), "CAT|cAT|");
  EXPECT_NE(out.find("\"CAT\" I=in S=4 M=2 F=1 E=4 Q=0 C=0"), std::string::npos) << out;
}

// Outside output mode the first K creates the capture file and turns capture writing on;
// the second turns it off; the capture file gets its footer either way.
TEST(CaptureKey, OpensTheCaptureFileAtTheFirstPress) {
  struct Case {
    std::vector<std::pair<int, long>> keys;  // key, poll it arrives on
    std::string records;
    std::string slot;
  };
  const Case cases[] = {
      {{{'k', 2}}, "cat 2|Cat cat 3|cat 4|cat 5|", "/K"},
      {{{'k', 2}, {'K', 4}}, "cat 2|Cat cat 3|", ""},
      {{{'l', 1}, {'k', 3}}, "@line: 3|Cat cat 3|@line: 4|cat 4|@line: 5|cat 5|", "/K"},
  };
  for (const Case& c : cases) {
    KeyRun r;
    for (const auto& [key, poll] : c.keys)
      r.run.device.push_key(key, poll);
    ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
    ASSERT_TRUE(r.exists("quarl.cap"));
    const std::string cap = r.file("quarl.cap");
    EXPECT_EQ(cap.rfind("\r\n ,+'''+, Quarl 0.4 * ", 0), 0u) << cap;
    EXPECT_EQ(records(cap), c.records);
    EXPECT_NE(totals(cap).find(" K=1"), std::string::npos);
    const std::string slot = row(r.grid(), 3).substr(15, 2);
    EXPECT_EQ(slot == "  " ? "" : slot, c.slot);
  }
}

// With /K given, the first K press turns capture writing off.
TEST(CaptureKey, WithSlashKTheFirstPressTurnsCaptureOff) {
  KeyRun r;
  r.run.device.push_key('k', 3);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/K"}), 0);
  EXPECT_EQ(records(r.file("quarl.cap")), "cat 1|cat 2|");
  EXPECT_EQ(row(r.grid(), 3).substr(15, 2), "  ");
}

// A capture file that cannot be opened during the scan: the report lands on status-area row 1
// after the line counter, waits for a key that is then discarded, and leaves "- more -" with
// the rest of the row cleared; the counter and the K indicator are drawn over it again.
TEST(CaptureKey, IoErrorReportDuringTheScan) {
  KeyRun r;
  ASSERT_EQ(::mkdir(r.dir.file("quarl.cap").c_str(), 0755), 0);
  r.run.device.push_key('k', 2);
  r.run.device.push_key('q', at_a_wait);  // read by the report, so it stops nothing
  ASSERT_EQ(r.go({"/Scat", "/Iin"}), 0);
  ASSERT_EQ(r.run.device.reads(), 2);
  const auto& at_report = r.run.device.screens_at_reads().at(1);
  EXPECT_EQ(row(at_report.grid, 3),
            at_columns({{1, "line:2io error: QUARL.CAP"}, {32, "First=1"}}));
  EXPECT_EQ(at_report.cursor_x, 27);
  EXPECT_EQ(row(r.grid(), 3), at_columns({{1, "- mor5 -"}, {16, "/K"}, {50, "Last=5"}}));
  EXPECT_EQ(mask_elapsed(row(r.grid(), 4)),
            at_columns({{1, "Quarl : 5 matches"}, {35, "<elapsed>"}}));
  EXPECT_EQ(r.run.device.keys_left(), 0u);
}

// The report of a failed opening from the command line comes before the display, as a plain
// stream, and the initial drawing clears it away.
TEST(CaptureKey, IoErrorReportBeforeTheDisplayIsAStream) {
  KeyRun r;
  ASSERT_EQ(::mkdir(r.dir.file("quarl.cap").c_str(), 0755), 0);
  r.run.device.push_key('z', at_a_wait);
  ASSERT_EQ(r.go({"/Scat", "/Iin", "/K"}), 0);
  EXPECT_EQ(r.run.device.streamed(), "io error: QUARL.CAP \r- more -");
  EXPECT_EQ(r.run.device.screen_takings(), 1);
  EXPECT_EQ(row(r.grid(), 1).rfind("Quarl/Tamzo", 0), 0u);
}

// A device that lets a stop signal arrive at a given poll or at a wait, as Ctrl-C would.
class SignallingDevice : public ScriptedDevice {
 public:
  SignallingDevice(int signal_number, long at_poll) : signal_(signal_number), at_poll_(at_poll) {}
  bool key_waiting(const ScreenView& screen) override {
    if (polls() + 1 == at_poll_) note_stop_signal(signal_);
    return ScriptedDevice::key_waiting(screen);
  }
  // The poll at which the signal arrives is one a scan must make, not skip.
  long polls_without_key() override {
    const long quiet = ScriptedDevice::polls_without_key();
    if (at_poll_ <= polls()) return quiet;
    return std::min(quiet, at_poll_ - polls() - 1);
  }
  // The wait is interrupted by the signal.
  int read_key(const ScreenView& screen) override {
    if (at_poll_ == 0) {
      note_stop_signal(signal_);
      return 'l';
    }
    return ScriptedDevice::read_key(screen);
  }

 private:
  int signal_;
  long at_poll_;
};

class StopSignals : public ::testing::Test {
 protected:
  void SetUp() override { clear_stop_signal(); }
  void TearDown() override { clear_stop_signal(); }
};

// A stop signal ends the run as a stop key does, with B=1, and the exit code tells the signal.
TEST_F(StopSignals, EndTheRunLikeAStopKey) {
  struct Case {
    int signal_number;
    long at_poll;  // 0: at the pager prompt
    std::vector<std::string> extra;
    std::string totals;
    int code;
  };
  const Case cases[] = {
      {SIGINT, 3, {}, "I=in S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0", 130},
      {SIGTERM, 5, {}, "I=in S=5 M=4 F=1 E=4 Q=0 C=0 L=0 B=1 W=0 K=0", 143},
      {SIGHUP, 1, {}, "I=in S=1 M=0 F=0 E=0 Q=0 C=0 L=0 B=1 W=0 K=0", 129},
      // A quiet run stops as its stop keys stop it, without B=1.
      {SIGTERM, 4, {"/Q"}, "I=in S=4 M=3 F=1 E=3 Q=1 C=0 L=0 B=0 W=0 K=0", 143},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.signal_number);
    clear_stop_signal();
    TempDir dir;
    write_file(dir.file("in"), five_cats);
    SignallingDevice device(c.signal_number, c.at_poll);
    Console con(device);
    StandardOutput out;
    run_test::InDirectory in(dir.path());
    std::vector<std::string> args{"/Scat", "/Iin", "/Oout"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    run_test::ArgumentVector vector(args);
    EXPECT_EQ(run_quarl(vector.argc(), vector.argv(), con, out), c.code);
    EXPECT_EQ(totals(read_file(dir.file("out"))), c.totals);
  }
}

TEST_F(StopSignals, AtThePagerPrompt) {
  TempDir dir;
  std::string input;
  for (int i = 1; i <= 20; ++i)
    input += "cat " + std::to_string(i) + "\r\n";
  write_file(dir.file("in"), input);
  SignallingDevice device(SIGINT, 0);
  Console con(device);
  StandardOutput out;
  run_test::InDirectory in(dir.path());
  run_test::ArgumentVector vector({"/Scat", "/Iin", "/Oout", "/P"});
  EXPECT_EQ(run_quarl(vector.argc(), vector.argv(), con, out), 130);
  EXPECT_EQ(totals(read_file(dir.file("out"))), "I=in S=16 M=15 F=1 E=15 Q=0 C=0 L=0 B=1 W=0 K=0");
  // The key the wait returned is not taken: line numbers stay off.
  EXPECT_EQ(row(con.grid(), 3).substr(24, 2), "  ");
}

}  // namespace
}  // namespace quarl
