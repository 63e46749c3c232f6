// The terminal shared with another program of the job (tmux): a pager after the program in a
// pipe reads the same terminal as the display's keys, and both change its settings. The pager
// never sees the end of its input on the terminal, and the terminal is left as it was, whichever
// of the two ends first.

#include <signal.h>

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

// The pager with the settings it has without the developer's environment (LESS=-F would quit at
// once on a short text), as a shell command (or the arguments of env).
constexpr const char* pager = "LESS= LESSOPEN= LESSCLOSE= less";

class SharedTerminal : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    ASSERT_EQ(run_tool({"less", "--version"}).exit_code, 0) << "less is not installed";
  }

  // Types the program's command line, reading in.fifo and writing its records to standard
  // output, into the pager; the program's exit status goes to "quarl-status", the pager's to
  // "status", its process id to "pager-pid".
  void start(const std::string& switches) {
    tmux->type("{ ./quarl /S9600 /Iin.fifo /O- " + switches + "; echo $? > quarl-status; } | " +
               "sh -c 'echo $$ > pager-pid; exec env " + pager + "'; echo $? > status");
  }
  std::vector<std::string> screen() const { return screen_rows(tmux->capture()); }
};

// The pager takes the terminal first (as it does in the usual race: it starts faster), then the
// program: the pager goes on reading keys while the display is drawn (its reads are not made to
// return at once with nothing), shows the records once the program has ended, and quits at q.
// The program put back the pager's settings, and the pager the terminal's own.
TEST_F(SharedTerminal, PagerThatTookTheTerminalFirstShowsTheRecordsAndQuitsAtItsKey) {
  InputFifo input(dir.file("in.fifo"));
  start("");
  ASSERT_TRUE(tmux->wait_for_canonical(false)) << "the pager did not take the terminal";
  ASSERT_TRUE(input.open_when_read());
  input.write("one 9600\r\ntwo\r\nthree 9600\r\n");
  input.close();
  ASSERT_EQ(tmux->wait_for_status("quarl-status"), 0) << tmux->capture();
  EXPECT_TRUE(tmux->wait_for_text("(END)")) << tmux->capture();
  EXPECT_TRUE(tmux->wait_for_text("three 9600")) << tmux->capture();
  // The pager is seen waiting (for its key): a pager that found its input on the terminal ended
  // would have ended instead.
  const pid_t pager_pid = std::stoi(dir.read("pager-pid"));
  EXPECT_TRUE(
      wait_until([&] { return process_ended(pager_pid) || waiting_call(pager_pid).number >= 0; },
                 TmuxSession::default_timeout));
  EXPECT_FALSE(process_ended(pager_pid)) << "the pager ended before its q";
  EXPECT_FALSE(dir.exists("status")) << "the pager ended before its q";
  tmux->send_keys({"q"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_TRUE(settings_as_before());
  EXPECT_EQ(tmux->run("stty -a > after.txt; stty -a > idle.txt"), 0);
  EXPECT_EQ(dir.read("after.txt"), dir.read("idle.txt"));
}

// The pager ends while the program still runs, waiting for more input (SIGTERM, on which it
// puts its settings back as at q; a q could be taken by the display, which reads the same
// terminal): the program leaves alone the settings the pager put back (or puts back its own
// when the pager put back the program's), and once its records find no reader it ends at once
// and quietly (128 + SIGPIPE).
TEST_F(SharedTerminal, PagerThatEndsFirstKeepsTheTerminalItPutBack) {
  InputFifo input(dir.file("in.fifo"));
  tmux->type(
      "{ sh -c 'echo $$ > pid; exec ./quarl /S9600 /Iin.fifo /O-'; echo $? > quarl-status; } | "
      "sh -c 'echo $$ > pager-pid; exec env " +
      std::string(pager) + "'; echo $? > status");
  ASSERT_TRUE(input.open_when_read());
  input.write("one 9600\r\n");
  ASSERT_TRUE(wait_until([&] { return dir.exists("pid") && dir.exists("pager-pid"); },
                         TmuxSession::default_timeout));
  const pid_t pid = std::stoi(dir.read("pid"));
  const pid_t pager_pid = std::stoi(dir.read("pager-pid"));
  // Both have the terminal in their settings: the program waits for input, the pager in a
  // system call of its own (for the records, or for a key).
  ASSERT_TRUE(input.wait_until_drained_by(pid));
  ASSERT_TRUE(wait_until([&] { return waiting_call(pager_pid).number >= 0; },
                         TmuxSession::default_timeout));
  ASSERT_EQ(::kill(pager_pid, SIGTERM), 0);
  ASSERT_TRUE(wait_until([&] { return process_ended(pager_pid); }, TmuxSession::default_timeout));
  // The records of the lines read go to the pipe at the program's next wait: with no reader.
  input.write("two 9600\r\n");
  EXPECT_EQ(tmux->wait_for_status("quarl-status"), 141) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_status("status").has_value()) << tmux->capture();
  input.close();
  EXPECT_TRUE(settings_as_before());
}

}  // namespace
}  // namespace quarl::e2e
