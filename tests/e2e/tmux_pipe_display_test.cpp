// The display of a run whose input comes in bursts through a FIFO, on a real terminal (tmux):
// what was read is on the screen while the run waits for more, keys typed and signals sent
// during the wait act, and a quiet run leaves the screen alone while it waits.

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <unistd.h>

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
    tmux->type("sh -c 'echo $$ > pid; exec ./quarl /S9600 /Iin.fifo /Oout.txt " + switches +
               "'; echo $? > status");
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

  pid_t pid = -1;
};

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
    std::filesystem::remove(dir / "in.fifo");
    std::filesystem::remove(dir / "status");
    InputFifo input(dir / "in.fifo");
    ASSERT_TRUE(start(input, c.switches));
    ASSERT_TRUE(input.wait_until_drained_by(pid));  // waits in its first read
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

// A key typed while the run waits is taken at the next line read: Q stops the run there, before
// that line is tested. The burst before the wait is long enough that the device would not have
// looked at the terminal on that line by its count of lines alone.
TEST_F(PipeDisplay, KeyTypedDuringTheWaitIsTakenAtTheNextLine) {
  InputFifo input(dir / "in.fifo");
  ASSERT_TRUE(start(input, ""));
  std::string burst = first_burst;
  for (int i = 4; i <= 20; ++i)
    burst += "filler " + std::to_string(i) + "\r\n";
  input.write(burst);
  ASSERT_TRUE(wait_until([&] { return screen()[2].rfind("line:20 ", 0) == 0; },
                         TmuxSession::default_timeout))
      << tmux->capture();
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  tmux->send_keys({"q"});
  ASSERT_TRUE(wait_until([&] { return key_queued(); }, TmuxSession::default_timeout));
  input.write(second_burst);
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.fifo S=21 M=2 F=1 E=2 Q=0 C=0 L=0 B=1 W=0 K=0");
  EXPECT_EQ(screen()[3].substr(0, 21), "Quarl : 2 matches Brk");
  EXPECT_TRUE(settings_as_before());
}

// SIGTERM ends the wait at once, as a stop key would on a line that never came.
TEST_F(PipeDisplay, StopSignalEndsTheWait) {
  InputFifo input(dir / "in.fifo");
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
  InputFifo input(dir / "in.fifo");
  ASSERT_TRUE(start(input, ""));
  input.write(first_burst);
  ASSERT_TRUE(wait_until([&] { return shows_first_burst(); }, TmuxSession::default_timeout));
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(wait_until([&] { return settings_as_before(); }, TmuxSession::default_timeout));
  // The stopped job's status, and the shell goes on with the command after it.
  ASSERT_EQ(tmux->wait_for_status("status"), 128 + SIGTSTP);
  tmux->type("clear; fg; echo $? > fg-status");
  // Drawn anew: the command line typed is gone (cleared) and the display is back.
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
