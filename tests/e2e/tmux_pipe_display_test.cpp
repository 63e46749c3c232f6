// The display of a run whose input comes in bursts through a FIFO, on a real terminal (tmux):
// what was read is on the screen while the run waits for more, keys typed and signals sent
// during the wait act, and a quiet run leaves the screen alone while it waits.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

constexpr const char* first_burst = "one 9600\r\ntwo 9600\r\nthree\r\n";
constexpr const char* second_burst = "four 9600\r\n";

class PipeDisplay : public TmuxTest {
 protected:
  // Types the program's command line (reading in.fifo, writing out.txt) as the one that sh runs
  // after writing its process id to "pid"; the exit status goes to "status". Waits until the
  // program has opened the FIFO.
  bool start(InputFifo& input, const std::string& switches) {
    return start_with(input, "/S9600 /Iin.fifo /Oout.txt " + switches);
  }
  // The same with the whole of the program's arguments given.
  bool start_with(InputFifo& input, const std::string& arguments) {
    tmux->type("sh -c 'echo $$ > pid; exec ./quarl " + arguments + "'; echo $? > status");
    if (!input.open_when_read()) return false;
    pid = std::stoi(dir.read("pid"));
    return true;
  }
  std::vector<std::string> screen() const { return screen_rows(tmux->capture()); }
  // The display shows the lines of the first burst and counts three lines read.
  bool shows_first_burst() const {
    const std::vector<std::string> rows = screen();
    return rows[2].rfind("line:3 ", 0) == 0 && rows[5] == "one 9600" && rows[6] == "two 9600";
  }

  // A byte typed waits in the pane's terminal for the program to read it.
  bool key_queued() const {
    const int fd = ::open(tmux->pane_tty().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int queued = 0;
    const bool got = ::ioctl(fd, FIONREAD, &queued) == 0;
    ::close(fd);
    return got && queued > 0;
  }
  // The bytes the program has read so far, from any file (its input and its terminal).
  long bytes_read() const { return bytes_read_by(pid); }
  // Sends keys while the run waits for input, and waits until they have reached the program: they
  // wait in its terminal, or it has read them (it watches the terminal while it waits).
  bool send_during_the_wait(const std::vector<std::string>& keys) {
    const long before = bytes_read();
    tmux->send_keys(keys);
    return wait_until([&] { return key_queued() || bytes_read() > before; },
                      TmuxSession::default_timeout);
  }

  pid_t pid = -1;
};

// Lines "9600 <n>" from first to last, each one a match of /S9600.
std::string numbered_hits(int first, int last) {
  std::string lines;
  for (int i = first; i <= last; ++i)
    lines += "9600 " + std::to_string(i) + "\r\n";
  return lines;
}

// Each burst is on the screen while the run waits for the next one; a quiet run draws nothing
// meanwhile (the screen stays as the shell left it), and both write the same records.
TEST_F(PipeDisplay, EachBurstIsShownBeforeTheNextArrives) {
  struct Case {
    std::string switches;
    bool display;
  };
  const Case cases[] = {{"", true}, {"/Q", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display ? "display" : "quiet");
    std::filesystem::remove(dir.file("in.fifo"));
    std::filesystem::remove(dir.file("status"));
    InputFifo input(dir.file("in.fifo"));
    ASSERT_TRUE(start(input, c.switches));
    ASSERT_TRUE(input.wait_until_drained_by(pid));  // waits in its first read
    // What the screen shows once everything written so far is on it: a quiet run that drew
    // while it waited would show there, or in one of the screens compared with it below.
    ASSERT_TRUE(tmux->caught_up());
    const std::string before = tmux->capture();
    // A quiet run leaves the command line typed where it is.
    if (!c.display) {
      EXPECT_NE(before.find("exec ./quarl /S9600"), std::string::npos) << before;
    }

    input.write(first_burst);
    if (c.display) {
      EXPECT_TRUE(wait_until([&] { return shows_first_burst(); }, TmuxSession::default_timeout))
          << tmux->capture();
    } else {
      ASSERT_TRUE(input.wait_until_drained_by(pid));
      ASSERT_TRUE(tmux->caught_up());
      EXPECT_EQ(tmux->capture(), before);
    }

    input.write(second_burst);
    if (c.display) {
      EXPECT_TRUE(
          wait_until([&] { return screen()[7] == "four 9600"; }, TmuxSession::default_timeout))
          << tmux->capture();
      EXPECT_EQ(screen()[2].substr(0, 7), "line:4 ");
    } else {
      ASSERT_TRUE(input.wait_until_drained_by(pid));
      ASSERT_TRUE(tmux->caught_up());
      EXPECT_EQ(tmux->capture(), before);
    }
    input.close();
    ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    const std::string quiet = c.display ? "0" : "1";
    EXPECT_EQ(totals(dir.read("out.txt")),
              "I=in.fifo S=4 M=3 F=1 E=4 Q=" + quiet + " C=0 L=0 B=0 W=0 K=0");
    EXPECT_TRUE(settings_as_before());
  }
}

// A key typed while the run waits for input is taken at the next line read, but for a stop key
// (below). Each row: the lines before the wait (the display shows the counter of the last before
// the key is typed), the key typed, the lines after it, and what the run leaves: the footer's
// totals, the summary row of a run with the display, and what else the key did.
struct KeyDuringTheWait {
  const char* name;
  std::string switches;
  std::string before;
  int lines_before;
  std::string key;  // as tmux names it
  std::string after;
  std::string totals;
  std::string summary;  // the start of the summary row; empty for none to look at
  void (*also)(const std::string& written, const std::vector<std::string>& screen) = nullptr;
};

std::ostream& operator<<(std::ostream& os, const KeyDuringTheWait& row) {
  return os << row.name;
}

class KeyDuringTheWaitTest : public PipeDisplay,
                             public ::testing::WithParamInterface<KeyDuringTheWait> {};

TEST_P(KeyDuringTheWaitTest, IsTakenAtTheNextLine) {
  const KeyDuringTheWait& row = GetParam();
  const bool display = row.switches.find("/Q") == std::string::npos;
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start(input, row.switches));
  input.write(row.before);
  if (display) {
    const std::string counter = "line:" + std::to_string(row.lines_before) + " ";
    ASSERT_TRUE(wait_until([&] { return screen()[2].rfind(counter, 0) == 0; },
                           TmuxSession::default_timeout))
        << tmux->capture();
  }
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  ASSERT_TRUE(send_during_the_wait({row.key}));
  input.write(row.after);
  input.close();
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  const std::string written = dir.read("out.txt");
  EXPECT_EQ(totals(written), row.totals);
  if (!row.summary.empty()) {
    EXPECT_EQ(screen()[3].substr(0, row.summary.size()), row.summary);
  }
  if (row.also != nullptr) row.also(written, screen());
  EXPECT_TRUE(settings_as_before());
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyDuringTheWaitTest,
    ::testing::Values(
        // A cursor key's bytes arrive at once, and with the default escape wait they stay one
        // key: Left arrow is its 0 on the next line and K (the output held) on the line after
        // it, and the run goes on to its end.
        KeyDuringTheWait{"ArrowStaysOneKey", "", numbered_hits(1, 5), 5, "Left",
                         numbered_hits(6, 15),
                         "I=in.fifo S=15 M=15 F=1 E=15 Q=0 C=0 L=0 B=0 W=0 K=0", "",
                         [](const std::string& written, const std::vector<std::string>& screen) {
                           EXPECT_NE(written.find("9600 6\r\n"), std::string::npos) << written;
                           EXPECT_EQ(written.find("9600 7\r\n"), std::string::npos) << written;
                           EXPECT_EQ(screen[2].substr(15, 2), "-k");
                         }},
        // Page Down is 0 and the scan code of Q: it still takes its two lines, the 0 on the
        // next one and the Q on the one after, which is counted and not tested.
        KeyDuringTheWait{"PageDownTakesItsTwoLines", "", numbered_hits(1, 5), 5, "NPage",
                         numbered_hits(6, 15), "I=in.fifo S=7 M=6 F=1 E=6 Q=0 C=0 L=0 B=1 W=0 K=0",
                         "Quarl : 6 matches Brk"},
        // In a quiet run too, as Alt+1 (0 and x).
        KeyDuringTheWait{"AltOneTakesItsTwoLinesInAQuietRun", "/Q", numbered_hits(1, 5), 5, "M-1",
                         numbered_hits(6, 15), "I=in.fifo S=7 M=6 F=1 E=6 Q=1 C=0 L=0 B=0 W=0 K=0",
                         ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A stop key typed while the run waits ends it at once, as a stop signal does there: no more
// input comes, and the line that never came is not counted. Each row: the lines before the
// wait, the keys typed in it, and the footer's totals and the summary row the run leaves.
struct StopDuringTheWait {
  const char* name;
  std::string switches;
  std::string before;
  int lines_before;
  std::vector<std::string> keys;  // as tmux names them
  std::string totals;
  std::string summary;  // the start of the summary row; empty for none to look at
};

std::ostream& operator<<(std::ostream& os, const StopDuringTheWait& row) {
  return os << row.name;
}

class StopDuringTheWaitTest : public PipeDisplay,
                              public ::testing::WithParamInterface<StopDuringTheWait> {};

TEST_P(StopDuringTheWaitTest, EndsTheRunAtOnce) {
  const StopDuringTheWait& row = GetParam();
  const bool display = row.switches.find("/Q") == std::string::npos;
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start(input, row.switches));
  input.write(row.before);
  if (display) {
    const std::string counter = "line:" + std::to_string(row.lines_before) + " ";
    ASSERT_TRUE(wait_until([&] { return screen()[2].rfind(counter, 0) == 0; },
                           TmuxSession::default_timeout))
        << tmux->capture();
  }
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  tmux->send_keys(row.keys);
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")), row.totals);
  const std::vector<std::string> rows = screen();
  if (!row.summary.empty()) {
    EXPECT_EQ(rows[3].substr(0, row.summary.size()), row.summary);
  }
  // Keys typed before the stop key in the wait never acted: no indicator is drawn.
  if (display) {
    EXPECT_EQ(rows[2].find("/L"), std::string::npos) << tmux->capture();
    EXPECT_EQ(rows[2].find("/W"), std::string::npos) << tmux->capture();
  }
  EXPECT_TRUE(settings_as_before());
}

// The burst before the wait of the first row is long enough that the device would not have
// looked at the terminal on that line by its count of lines alone.
std::string burst_of_twenty_lines() {
  std::string burst = first_burst;
  for (int i = 4; i <= 20; ++i)
    burst += "filler " + std::to_string(i) + "\r\n";
  return burst;
}

INSTANTIATE_TEST_SUITE_P(
    Keys, StopDuringTheWaitTest,
    ::testing::Values(
        StopDuringTheWait{"Q",
                          "",
                          burst_of_twenty_lines(),
                          20,
                          {"q"},
                          "I=in.fifo S=20 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0",
                          "Quarl : 2 matches Brk"},
        // In a quiet run too: the terminal is looked at before the wait (and watched during
        // it), not only every so many lines.
        StopDuringTheWait{"QInAQuietRun",
                          "/Q",
                          numbered_hits(1, 300),
                          300,
                          {"q"},
                          "I=in.fifo S=300 M=300 F=1 E=300 Q=1 C=0 L=0 B=0 W=0 K=0",
                          ""},
        // Esc, once its wait for the rest of a sequence is over, though no line comes.
        StopDuringTheWait{"Esc",
                          "",
                          numbered_hits(1, 5),
                          5,
                          {"Escape"},
                          "I=in.fifo S=5 M=5 F=1 E=5 Q=0 C=0 L=0 B=1 W=0 K=0",
                          "Quarl : 5 matches Brk"},
        // Keys before the stop key in the same wait never act, as no line comes for them.
        StopDuringTheWait{"KeysBeforeItNeverAct",
                          "",
                          first_burst,
                          3,
                          {"l", "w", "x"},
                          "I=in.fifo S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0",
                          "Quarl : 2 matches Brk"}),
    [](const auto& info) { return std::string(info.param.name); });

// Esc typed before the first line: the run ends with no line read, and the footer says it was
// stopped.
TEST_F(PipeDisplay, EscTypedBeforeTheFirstLineEndsTheRunThere) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_with(input, "/K /Iin.fifo /Nyx"));
  ASSERT_TRUE(
      wait_until([&] { return screen()[2].rfind("line:", 0) == 0; }, TmuxSession::default_timeout))
      << tmux->capture();
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  tmux->send_keys({"Escape"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_EQ(totals(dir.read("quarl.cap")), "I=in.fifo S=0 M=0 F=0 E=0 Q=0 C=0 L=0 B=1 W=0 K=1");
  EXPECT_TRUE(settings_as_before());
}

// A line half come when a stop key or a stop signal ends the wait is neither counted nor
// written, with the display and in a quiet run.
TEST_F(PipeDisplay, LineHalfComeAtTheStopIsDropped) {
  struct Case {
    const char* name;
    std::string switches;
    bool by_key;
    int status;
    const char* totals;
  };
  const Case cases[] = {
      {"Q", "", true, 0, "I=in.fifo S=2 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0"},
      {"Q, quiet", "/Q", true, 0, "I=in.fifo S=2 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=0"},
      {"SIGTERM", "", false, 143, "I=in.fifo S=2 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0"},
      {"SIGTERM, quiet", "/Q", false, 143, "I=in.fifo S=2 M=2 F=1 E=2 Q=1 C=0 L=0 B=0 W=0 K=0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("in.fifo"));
    std::filesystem::remove(dir.file("status"));
    InputFifo input(dir.file("in.fifo"));
    ASSERT_TRUE(start(input, c.switches));
    input.write("one 9600\r\ntwo 9600\r\nthree 9600 and");
    ASSERT_TRUE(input.wait_until_drained_by(pid));
    if (c.by_key) {
      tmux->send_keys({"q"});
    } else {
      ASSERT_EQ(::kill(pid, SIGTERM), 0);
    }
    ASSERT_EQ(tmux->wait_for_status("status"), c.status) << tmux->capture();
    const std::string written = dir.read("out.txt");
    EXPECT_EQ(totals(written), c.totals);
    EXPECT_EQ(written.find("three"), std::string::npos) << written;
    EXPECT_TRUE(settings_as_before());
  }
}

// An input that may wait is not waited for before the screen is drawn: in a UTF-8 locale the
// display stands at once in UTF-8, and the FIFO's first block, when it comes and is not UTF-8,
// chooses code page 437 for the screen, the command row drawn again with it.
TEST_F(PipeDisplay, FirstBlockOfAFifoChoosesTheCharacterSetWhenItComes) {
  InputFifo input(dir.file("in.fifo"));
  dir.write("unit", "/SLu\u00eds");
  tmux->type(
      "LC_ALL=C.UTF-8 sh -c 'echo $$ > pid; exec ./quarl /S9600 \"$(cat unit)\" /Iin.fifo "
      "/Oout.txt'; echo $? > status");
  ASSERT_TRUE(input.open_when_read());
  pid = std::stoi(dir.read("pid"));
  ASSERT_TRUE(
      wait_until([&] { return screen()[2].rfind("line:", 0) == 0; }, TmuxSession::default_timeout))
      << tmux->capture();
  EXPECT_NE(screen()[1].find("/S2\"LU\u00edS\""), std::string::npos) << tmux->capture();
  input.write("Andr\x82 Lu\u00eds 9600\r\n");
  ASSERT_TRUE(wait_until([&] { return screen()[5] == "Andr\u00e9 Lu\u251c\u00a1s 9600"; },
                         TmuxSession::default_timeout))
      << tmux->capture();
  EXPECT_NE(screen()[1].find("/S2\"LU\u251c\u00a1S\""), std::string::npos) << tmux->capture();
  input.close();
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")).substr(0, 22), "I=in.fifo S=1 M=1 F=1 ");
}

// SIGTERM ends the wait at once, as a stop key would on a line that never came.
TEST_F(PipeDisplay, StopSignalEndsTheWait) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start(input, ""));
  input.write(first_burst);
  ASSERT_TRUE(wait_until([&] { return shows_first_burst(); }, TmuxSession::default_timeout));
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  ASSERT_EQ(tmux->wait_for_status("status"), 143) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.fifo S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0");
  EXPECT_TRUE(settings_as_before());
}

// Stopped with Ctrl-Z while it waits and taken back with fg, the run draws its display again at
// once, before any further line comes.
TEST_F(PipeDisplay, FgDuringTheWaitDrawsTheDisplayAgain) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start(input, ""));
  input.write(first_burst);
  ASSERT_TRUE(wait_until([&] { return shows_first_burst(); }, TmuxSession::default_timeout));
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(wait_until([&] { return settings_as_before(); }, TmuxSession::default_timeout));
  // The stopped job's status, and the shell goes on with the command after it.
  ASSERT_EQ(tmux->wait_for_status("status"), 128 + SIGTSTP);
  // The screen cleared first, so that the display seen after fg is one drawn anew.
  ASSERT_EQ(tmux->run("clear"), 0);
  ASSERT_FALSE(shows_first_burst()) << tmux->capture();
  tmux->type("fg; echo $? > fg-status");
  // Drawn anew: the command line typed is gone and the display is back.
  EXPECT_TRUE(wait_until(
      [&] { return tmux->capture().find("fg-status") == std::string::npos && shows_first_burst(); },
      TmuxSession::default_timeout))
      << tmux->capture();
  input.close();
  EXPECT_EQ(tmux->wait_for_status("fg-status"), 0) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.fifo S=3 M=2 F=1 E=2 Q=0 C=0 L=0 B=0 W=0 K=0");
}

}  // namespace
}  // namespace quarl::e2e
