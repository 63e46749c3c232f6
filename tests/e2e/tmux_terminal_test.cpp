// The program on a real terminal (tmux): console messages as a plain stream at the cursor,
// whatever standard output is; the terminal's settings as they were after every way out;
// stop signals and job control in quiet runs.

#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "input_fifo.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

// Many short lines, so that a quiet scan looks at the terminal many times.
std::string many_lines(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += "record " + std::to_string(i) + (i % 100 == 0 ? " hit\r\n" : "\r\n");
  return text;
}

class TerminalRun : public TmuxTest {
 protected:
  // Types command, which must read its input from the FIFO, hands it its first lines and
  // waits until the run reads keys in the foreground (the pane out of canonical mode).
  bool start_reading_keys(InputFifo& input, const std::string& command) {
    tmux->type(command);
    if (!input.open_when_read()) return false;
    input.write(many_lines(100));
    return tmux->wait_for_canonical(false);
  }
};

TEST_F(TerminalRun, ErrorMessageIsAPlainStreamAtTheCursor) {
  const std::string before = tmux->stty_settings();
  EXPECT_EQ(tmux->run("printf MARK; ./quarl /Imissing /Sx"), 5);
  const std::vector<std::string> lines = screen_rows(tmux->capture());
  bool found = false;
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (lines[i] != "MARK") continue;
    EXPECT_EQ(lines[i + 1], " Error: Input filename not found! (missing)");
    found = true;
  }
  EXPECT_TRUE(found) << tmux->capture();
  EXPECT_EQ(tmux->stty_settings(), before);
}

TEST_F(TerminalRun, RedirectedStandardOutputLeavesTheMessageOnTheTerminal) {
  EXPECT_EQ(tmux->run("./quarl /Imissing /Sx > out.txt"), 5);
  EXPECT_TRUE(tmux->wait_for_text(" Error: Input filename not found! (missing)"));
  EXPECT_EQ(dir.read("out.txt"), "");
}

TEST_F(TerminalRun, QuietRunLeavesTheSettingsAsTheyWere) {
  dir.write("in.txt", many_lines(20000));
  const std::string before = tmux->stty_settings();
  EXPECT_EQ(tmux->run("./quarl /Shit /Iin.txt /Oout.txt /Q"), 0);
  EXPECT_EQ(tmux->stty_settings(), before);
  EXPECT_NE(dir.read("out.txt").find("S=20000 M=200"), std::string::npos);
}

TEST_F(TerminalRun, DisplayRunLeavesTheSettingsAsTheyWere) {
  dir.write("in.txt", many_lines(2000));
  const std::string before = tmux->stty_settings();
  EXPECT_EQ(tmux->run("./quarl /Shit /Iin.txt /Oout.txt"), 0);
  EXPECT_EQ(tmux->stty_settings(), before);
}

// In the background the run never reads the terminal, so the terminal never stops it, and it
// never changes the settings the shell reads its commands in.
TEST_F(TerminalRun, QuietRunInTheBackgroundIsNeverStopped) {
  dir.write("in.txt", many_lines(200000));
  tmux->type("(./quarl /Shit /Iin.txt /Oout.txt /Q; echo $? > bg-status) &");
  EXPECT_EQ(tmux->wait_for_status("bg-status"), 0) << tmux->capture();
  EXPECT_NE(dir.read("out.txt").find("S=200000 M=2000"), std::string::npos);
  EXPECT_TRUE(settings_as_before());
}

TEST_F(TerminalRun, CtrlCStopsAQuietRunWithItsFooterAndCode130) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_reading_keys(input, "./quarl /Shit /Iin.fifo /Oout.txt /Q; echo $? > status"))
      << "the run reads keys in the foreground";
  tmux->send_keys({"C-c"});
  // The terminal turns ^C into SIGINT a moment later; the scan sees it at the next line.
  EXPECT_TRUE(input.feed_lines_until([&] { return dir.exists("status"); }));
  EXPECT_EQ(tmux->wait_for_status("status"), 130);
  const std::string out = dir.read("out.txt");
  EXPECT_NE(out.find(" Q=1 "), std::string::npos) << out;
  EXPECT_NE(out.find(" B=0 "), std::string::npos) << out;
  EXPECT_TRUE(settings_as_before());
}

TEST_F(TerminalRun, SigtermStopsAQuietRunWithItsFooterAndCode143) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_reading_keys(
      input, "sh -c 'echo $$ > pid; exec ./quarl /Shit /Iin.fifo /Oout.txt /Q'; echo $? > status"));
  const pid_t pid = std::stoi(dir.read("pid"));
  // The run ends at the signal, also while it waits for the next line: the input stays open.
  ASSERT_EQ(::kill(pid, SIGTERM), 0);
  EXPECT_EQ(tmux->wait_for_status("status"), 143);
  EXPECT_NE(dir.read("out.txt").find(" B=0 "), std::string::npos);
  EXPECT_TRUE(settings_as_before());
}

// Ctrl-\ ends the run as SIGQUIT does (no footer, code 131), but the terminal's settings come
// back first.
TEST_F(TerminalRun, CtrlBackslashEndsTheRunWithTheSettingsBack) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_reading_keys(
      input, "ulimit -c 0; ./quarl /Shit /Iin.fifo /Oout.txt /Q; echo $? > status"));
  tmux->send_keys({"C-\\"});
  EXPECT_EQ(tmux->wait_for_status("status"), 128 + SIGQUIT);
  EXPECT_TRUE(settings_as_before());
}

// Ctrl-Z gives the terminal its settings back before the run stops; fg takes it back, and the
// run goes on to its normal end.
TEST_F(TerminalRun, CtrlZGivesTheTerminalBackAndFgTakesItAgain) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_reading_keys(input, "./quarl /Shit /Iin.fifo /Oout.txt /Q"));
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(wait_until([&] { return settings_as_before(); }, TmuxSession::default_timeout))
      << "the settings as they were while the run is stopped";

  tmux->type("fg; echo $? > status");
  // Lines make the scan look at the terminal again.
  EXPECT_TRUE(input.feed_lines_until([&] {
    const auto settings = tmux->pane_settings();
    return settings && (settings->c_lflag & ICANON) == 0;
  })) << "the run reads keys again";
  input.close();
  EXPECT_EQ(tmux->wait_for_status("status"), 0);
  EXPECT_NE(dir.read("out.txt").find(" Q=1 "), std::string::npos);
  EXPECT_TRUE(settings_as_before());
}

// Stopped and sent on in the background, the run finishes there without touching the terminal.
TEST_F(TerminalRun, CtrlZThenBgFinishesInTheBackground) {
  InputFifo input(dir.file("in.fifo"));
  ASSERT_TRUE(start_reading_keys(input, "./quarl /Shit /Iin.fifo /Oout.txt /Q"));
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(wait_until([&] { return settings_as_before(); }, TmuxSession::default_timeout));

  tmux->type("bg");
  tmux->type("wait; echo $? > status");
  input.write(many_lines(5000));
  input.close();
  EXPECT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  EXPECT_NE(dir.read("out.txt").find("S=5100 M=51"), std::string::npos);
  EXPECT_TRUE(settings_as_before());
}

}  // namespace
}  // namespace quarl::e2e
