// The full-screen display on a real terminal (tmux, 80x25): what the screen shows at the pager
// prompt and at the end, in which colours, and the keys sent while the program waits there.
// Keys go only to a program that waits at its prompt, so nothing races a running scan.

#include <signal.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

class DisplayOnTerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tmux = std::make_unique<TmuxSession>(dir.path());
    ASSERT_TRUE(tmux->ready()) << "no shell prompt in tmux";
    settings_before = tmux->stty_settings();
  }

  // Starts the program on a file of count matching lines in a cleared screen (so that the
  // prompt found is this run's, not one a run before left on the screen); it ends by writing
  // its exit status to the file "status".
  void start(int count, const std::string& switches) {
    dir.write("in.txt", cat_lines(1, count, "\r\n"));
    ASSERT_EQ(tmux->run("clear"), 0);
    tmux->type("clear; ./quarl /Scat /Iin.txt /Oout.txt " + switches + "; echo $? > status");
  }
  bool at_prompt() const { return tmux->wait_for_text("- more -"); }
  std::vector<std::string> screen() const { return screen_rows(tmux->capture()); }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
  std::string settings_before;
};

TEST_F(DisplayOnTerminal, PagerPromptThenTheNextPage) {
  start(20, "/P");
  ASSERT_TRUE(at_prompt()) << tmux->capture();
  std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[0], "Quarl/Tamzo v0.4 (c) 2026 The Quarl developers Free to use, copy and share");
  EXPECT_EQ(rows[1], "/Iin.txt /S1\"CAT\" /Oout.txt");
  EXPECT_EQ(rows[2], "line:16           /P           First=1");
  std::string rule;
  for (int i = 0; i < 80; ++i)
    rule += "\u2550";
  EXPECT_EQ(rows[4], rule);
  for (int i = 1; i <= 16; ++i)
    EXPECT_EQ(rows[4 + i], "cat " + std::to_string(i));
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[22], "- more -");

  tmux->send_keys({"Space"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_prompt()) << tmux->capture();
  rows = screen();
  for (int i = 16; i <= 20; ++i)
    EXPECT_EQ(rows[5 + i - 16], "cat " + std::to_string(i));
  EXPECT_EQ(rows[3].substr(0, 18), "Quarl : 20 matches");
  EXPECT_EQ(rows[2], "line:20           /P           First=1           Last=20");
  // The shell's prompt follows at the start of row 24.
  EXPECT_EQ(rows[23], "$");
  EXPECT_EQ(tmux->stty_settings(), settings_before);
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.txt S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0");
}

TEST_F(DisplayOnTerminal, ColoursOfTheElements) {
  start(20, "/P /L");
  ASSERT_TRUE(at_prompt());
  const std::vector<std::string> rows = screen_rows(tmux->capture_with_colours());
  const auto starts_with = [](const std::string& row, const std::string& start) {
    return row.rfind(start, 0) == 0;
  };
  EXPECT_TRUE(starts_with(rows[0], "\x1b[31mQuarl/Tamzo")) << rows[0];
  EXPECT_NE(rows[0].find("\x1b[38;5;30m(c)"), std::string::npos) << rows[0];
  // White is bold in the terminal's own foreground; tmux ends bold with a reset.
  EXPECT_TRUE(starts_with(rows[1], "\x1b[1m/I\x1b[0m\x1b[39m\x1b[49min.txt")) << rows[1];
  EXPECT_TRUE(starts_with(rows[2], "\x1b[31mline:\x1b[39m8")) << rows[2];
  EXPECT_NE(rows[2].find("\x1b[1m/L"), std::string::npos) << rows[2];
  EXPECT_TRUE(starts_with(rows[4], "\x1b[94m\u2550")) << rows[4];
  // tmux carries the rule's blue over to the next row, and shows the blank in the default.
  EXPECT_EQ(rows[5], "@line:\x1b[39m \x1b[94m1");
  EXPECT_EQ(rows[6], "\x1b[39mcat 1");
  EXPECT_TRUE(starts_with(rows[22], "\x1b[38;5;28m-")) << rows[22];
  tmux->send_keys({"q"});
  EXPECT_EQ(tmux->wait_for_status("status"), 0);
}

// Keys at the prompt: an indicator toggled while the prompt stays, then Esc (told apart from a
// key's sequence by a short wait) stops the run without counting the line on display.
TEST_F(DisplayOnTerminal, ToggleThenEscapeAtThePrompt) {
  start(20, "/P");
  ASSERT_TRUE(at_prompt());
  tmux->send_keys({"l"});
  ASSERT_TRUE(tmux->wait_for_text("/P    /L")) << tmux->capture();
  EXPECT_EQ(screen()[22], "- more -");
  tmux->send_keys({"Escape"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  const std::vector<std::string> rows = screen();
  EXPECT_EQ(rows[3].substr(0, 22), "Quarl : 15 matches Brk");
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.txt S=16 M=15 F=1 E=15 Q=0 C=0 L=1 B=1 W=0 K=0");
  EXPECT_EQ(tmux->stty_settings(), settings_before);
}

// Extended keys through the terminal's own sequences: Page Down ends the wait with its 0 and
// stops the run at the next line with its scan code (81, 'Q'); Left arrow (75, 'K') suspends
// the output file.
TEST_F(DisplayOnTerminal, ExtendedKeysFromTheTerminal) {
  struct Case {
    std::vector<std::string> keys;
    std::string totals;
    std::string row3;
  };
  const Case cases[] = {
      {{"NPage"},
       "I=in.txt S=17 M=16 F=1 E=16 Q=0 C=0 L=0 B=1 W=0 K=0",
       "line:17           /P           First=1           Last=16"},
      {{"Left"},
       "I=in.txt S=20 M=20 F=1 E=20 Q=0 C=0 L=0 B=0 W=0 K=0",
       "line:20        -k /P           First=1           Last=20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys[0]);
    std::filesystem::remove(dir.file("status"));
    start(20, "/P");
    ASSERT_TRUE(at_prompt());
    tmux->send_keys(c.keys);
    ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    EXPECT_EQ(totals(dir.read("out.txt")), c.totals);
    EXPECT_EQ(screen()[2], c.row3);
  }
}

// Ctrl-C at the prompt ends the run as a stop key does, with the footer written, the settings
// back, and the exit code of SIGINT.
TEST_F(DisplayOnTerminal, CtrlCAtThePrompt) {
  start(20, "/P");
  ASSERT_TRUE(at_prompt());
  tmux->send_keys({"C-c"});
  ASSERT_EQ(tmux->wait_for_status("status"), 130) << tmux->capture();
  EXPECT_EQ(totals(dir.read("out.txt")), "I=in.txt S=16 M=15 F=1 E=15 Q=0 C=0 L=0 B=1 W=0 K=0");
  EXPECT_EQ(screen()[3].substr(0, 22), "Quarl : 15 matches Brk");
  EXPECT_EQ(tmux->stty_settings(), settings_before);
}

// Ctrl-Z at the prompt gives the terminal back; fg redraws the whole display and the wait goes
// on where it was. The screen is cleared before fg, so that what it shows then is the redrawing.
TEST_F(DisplayOnTerminal, CtrlZAtThePromptThenFgRedraws) {
  start(20, "/P");
  ASSERT_TRUE(at_prompt());
  tmux->send_keys({"C-z"});
  ASSERT_TRUE(wait_until([&] { return tmux->stty_settings() == settings_before; },
                         TmuxSession::default_timeout));
  ASSERT_EQ(tmux->run("clear"), 0);
  ASSERT_EQ(tmux->capture().find("- more -"), std::string::npos) << tmux->capture();
  tmux->type("fg");
  ASSERT_TRUE(tmux->wait_for_text("- more -")) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_text("Quarl/Tamzo"));
  EXPECT_EQ(screen()[5], "cat 1");
  tmux->send_keys({"Space"});
  ASSERT_TRUE(tmux->wait_for_text("Quarl : 20 matches")) << tmux->capture();
}

// A TAB in a matched line of ASCII text moves on to the next multiple of 8 columns in a UTF-8
// locale, and is drawn as its glyph in code page 437; the final display stays on the main
// screen after the program.
TEST_F(DisplayOnTerminal, TabOfAsciiTextInEachCharacterSet) {
  dir.write("in.txt", "int\tmain(void)\t{\r\n");
  const struct {
    const char* env;
    const char* row6;
  } cases[] = {
      {"", "int     main(void)      {"},
      {"QUARL_CHARSET=cp437", "int\u25CBmain(void)\u25CB{"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.env);
    std::filesystem::remove(dir.file("status"));
    tmux->type(std::string("clear; ") + c.env + " ./quarl /Smain /Iin.txt; echo $? > status");
    ASSERT_EQ(tmux->wait_for_status("status"), 0);
    EXPECT_EQ(screen()[5], c.row6);
  }
}

}  // namespace
}  // namespace quarl::e2e
