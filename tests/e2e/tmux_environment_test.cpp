// The environment a user sets on a real terminal (tmux, 80x25): NO_COLOR takes the colours off
// the display and leaves everything else as it was; TERM unset, empty or dumb makes the run one
// without a terminal (no display drawn, no keys, the final screen on standard output); ESCDELAY
// sets how long a lone Esc waits for the rest of a key's sequence.

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "input_fifo.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

// An SGR sequence that sets a foreground colour: 30 to 37 or 90 to 97 among its parameters.
const std::regex colour_code("\x1b\\[([0-9;]*;)?(3[0-7]|9[0-7])(;[0-9;]*)?m");

class EnvironmentOnTerminal : public TmuxTest {
 protected:
  // Runs quarl with the display in a cleared screen, with the environment assignments in env
  // before it, and waits at its `- more -` prompt: the screen there, plain and with colours.
  struct Shown {
    std::string plain;
    std::string coloured;
  };
  Shown at_prompt(const std::string& env) {
    Shown shown;
    // The last run's prompt stays on the screen until the shell has cleared it: only after that
    // is a "- more -" this run's (typed on one line, the wait could find the last one's and the
    // screen be read cleared, before this run draws).
    if (tmux->run("clear") != 0) return shown;
    tmux->type(env + " ./quarl /Scat /Iin.txt /Oout.txt /P /L; echo $? > status");
    if (!tmux->wait_for_text("- more -")) return shown;
    shown.plain = tmux->capture();
    shown.coloured = tmux->capture_with_colours();
    return shown;
  }
  void quit_at_prompt() {
    tmux->send_keys({"q"});
    EXPECT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    std::filesystem::remove(dir.file("status"));
  }
};

TEST_F(EnvironmentOnTerminal, NoColorDrawsTheSameScreenWithoutColours) {
  dir.write("in.txt", cat_lines(1, 20, "\r\n"));
  const Shown coloured = at_prompt("");
  ASSERT_FALSE(coloured.plain.empty()) << tmux->capture();
  quit_at_prompt();
  EXPECT_TRUE(std::regex_search(coloured.coloured, colour_code)) << "the display has colours";

  for (const char* value : {"1", "0", "yes"}) {
    SCOPED_TRACE(std::string("NO_COLOR=") + value);
    const Shown plain = at_prompt(std::string("NO_COLOR=") + value);
    ASSERT_FALSE(plain.plain.empty()) << tmux->capture();
    quit_at_prompt();
    EXPECT_EQ(plain.plain, coloured.plain);
    EXPECT_FALSE(std::regex_search(plain.coloured, colour_code)) << plain.coloured;
  }

  // Set but empty is as unset.
  const Shown empty = at_prompt("NO_COLOR=");
  quit_at_prompt();
  EXPECT_EQ(empty.coloured, coloured.coloured);
  EXPECT_TRUE(settings_as_before());
}

// TERM unset, empty or dumb: nothing is drawn on the terminal and no key is read (the pager
// goes on by itself); the final screen is written to standard output at the end, as in a run
// without a terminal.
TEST_F(EnvironmentOnTerminal, DumbTerminalRunsAsWithoutOne) {
  dir.write("in.txt", cat_lines(1, 40, "\r\n"));
  const std::vector<std::string> args = {"/Scat", "/Iin.txt", "/Oout.txt", "/P", "/L"};
  const RunResult headless = run_program(args, dir.path());
  ASSERT_EQ(headless.exit_code, 0);
  ASSERT_NE(headless.out.find("Quarl/Tamzo"), std::string::npos) << headless.out;

  for (const char* env : {"TERM=dumb", "TERM=", "env -u TERM"}) {
    SCOPED_TRACE(env);
    ASSERT_EQ(tmux->run(std::string("clear; ") + env +
                        " ./quarl /Scat /Iin.txt /Oout.txt /P /L > screen.txt"),
              0)
        << tmux->capture();
    EXPECT_EQ(tmux->capture().find("Quarl/Tamzo"), std::string::npos) << tmux->capture();
    EXPECT_EQ(dir.read("screen.txt"), headless.out);
    EXPECT_NE(dir.read("out.txt").find(" S=40 M=40 "), std::string::npos);
    EXPECT_TRUE(settings_as_before());
  }
  // Standard output on the terminal shows the final screen there, as text.
  ASSERT_EQ(tmux->run("clear; TERM=dumb ./quarl /Scat /Iin.txt /Oout.txt /P /L"), 0);
  EXPECT_TRUE(tmux->wait_for_text("Quarl : 40 matches")) << tmux->capture();
}

// A lone Esc, then the rest of a Left arrow's sequence a while later, as over a slow link. With
// ESCDELAY=1000 it is the Left arrow (which acts as K: copying to the output file suspended,
// `-k`); with the default wait it is Esc, which stops the run. The Esc is typed while the run
// waits for its input with nothing else to do, and the rest 200 ms later: counted from the
// Esc's typing where it is to come within the long wait, from the run's taking it (seen in the
// bytes it has read) where it is to come after the short one, so that each is so however late
// the run gets to it.
TEST_F(EnvironmentOnTerminal, EscapeDelaySetsTheWaitForTheRestOfAKey) {
  struct Row {
    const char* env;
    bool stopped;
  };
  for (const Row& row : {Row{"ESCDELAY=1000", false}, Row{"", true}, Row{"ESCDELAY=junk", true}}) {
    SCOPED_TRACE(std::string("environment: ") + row.env);
    std::filesystem::remove(dir.file("in.fifo"));
    std::filesystem::remove(dir.file("status"));
    std::filesystem::remove(dir.file("pid"));
    InputFifo input(dir.file("in.fifo"));
    tmux->type(std::string("clear; ") + row.env +
               " sh -c 'echo $$ > pid; exec ./quarl /Shit /Iin.fifo /Oout.txt'; echo $? > status");
    ASSERT_TRUE(input.open_when_read());
    const pid_t pid = std::stoi(dir.read("pid"));
    input.write("first hit\r\n");
    ASSERT_TRUE(tmux->wait_for_canonical(false)) << "the run reads keys";
    ASSERT_TRUE(input.wait_until_drained_by(pid));

    const long read_before = bytes_read_by(pid);
    tmux->send_keys({"Escape"});
    const auto typed = std::chrono::steady_clock::now();
    ASSERT_TRUE(wait_until([&] { return bytes_read_by(pid) > read_before; })) << "the Esc taken";
    const auto taken = std::chrono::steady_clock::now();
    // Lines for 200 ms, so that the scan looks at the terminal while the Esc waits.
    const auto until = (row.stopped ? taken : typed) + std::chrono::milliseconds(200);
    input.feed_lines_until([&] { return std::chrono::steady_clock::now() >= until; });
    tmux->type("[D", false);

    const auto suspended = [&] {
      const std::vector<std::string> rows = screen_rows(tmux->capture());
      return rows[2].size() >= 17 && rows[2].substr(15, 2) == "-k";
    };
    if (row.stopped) {
      EXPECT_TRUE(input.feed_lines_until([&] { return dir.exists("status"); }));
      EXPECT_EQ(tmux->wait_for_status("status"), 0);
      EXPECT_NE(dir.read("out.txt").find(" B=1 "), std::string::npos) << dir.read("out.txt");
      // What came after the Esc went to the shell: Enter clears its line.
      tmux->send_keys({"C-u"});
    } else {
      EXPECT_TRUE(input.feed_lines_until(suspended)) << tmux->capture();
      EXPECT_FALSE(dir.exists("status")) << "the run goes on";
      tmux->send_keys({"q"});
      EXPECT_TRUE(input.feed_lines_until([&] { return dir.exists("status"); }));
      EXPECT_EQ(tmux->wait_for_status("status"), 0);
    }
    input.close();
    EXPECT_TRUE(settings_as_before());
  }
}

}  // namespace
}  // namespace quarl::e2e
