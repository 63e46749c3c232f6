// The terminal that keys are read from and the display is shown on, as the input or the output
// of a run (tmux): as the input, by any name, it is refused before the screen is drawn, with and
// without the display; as the output it is refused while the display is on, and takes the
// records of a quiet run. A standard stream closed at the start is never the terminal.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

const std::string input_text = "a cat\r\ndog\r\ncat b\r\n";

class TerminalStreams : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (!IsSkipped()) dir.write("in.txt", input_text);
  }
  // Clears the screen, runs the command line and gives its exit status.
  std::optional<int> run(const std::string& command_line) {
    return tmux->run("clear; " + command_line);
  }
  bool shows(const std::string& text) const {
    return tmux->capture().find(text) != std::string::npos;
  }
};

// The terminal as the input, named /dev/tty, by its own name, as standard input or through
// /dev/stdin: exit 12 and the message, in a quiet run too, before the display takes the screen
// and before the output file is made; the terminal's settings as they were.
TEST_F(TerminalStreams, TerminalAsInputIsRefused) {
  for (const std::string& input :
       {std::string("/dev/tty"), tmux->pane_tty(), std::string("-"), std::string("/dev/stdin")}) {
    for (const bool quiet : {false, true}) {
      SCOPED_TRACE(input + (quiet ? " quiet" : " display"));
      const std::string command = "./quarl /Scat /I" + input + " /Oout.txt" + (quiet ? " /Q" : "");
      EXPECT_EQ(run(command), 12) << tmux->capture();
      EXPECT_TRUE(shows(" Error: Input is the terminal the keys are read from! (" + input + ")"))
          << tmux->capture();
      EXPECT_FALSE(shows("line:")) << "no display drawn";
      EXPECT_FALSE(dir.exists("out.txt"));
      EXPECT_TRUE(settings_as_before());
    }
  }
}

// Standard input closed when the program starts: the terminal it opens does not take its
// number, and standard input reads as empty.
TEST_F(TerminalStreams, ClosedStandardInputIsNotTheTerminal) {
  for (const std::string input : {"/dev/stdin", "-"}) {
    SCOPED_TRACE(input);
    ASSERT_EQ(run("./quarl /Scat /I" + input + " /Oout.txt /Q <&-"), 0) << tmux->capture();
    EXPECT_EQ(totals(dir.read("out.txt")),
              "I=" + input + " S=0 M=0 F=0 E=0 Q=1 C=0 L=0 B=0 W=0 K=0");
    EXPECT_TRUE(settings_as_before());
  }
}

// The records on the terminal the display is drawn on would break the display: refused with
// the output's exit code, by any name; a quiet run has no display and shows them there.
TEST_F(TerminalStreams, TerminalAsOutputOnlyWithoutTheDisplay) {
  struct Row {
    std::string output;
    int code;
    std::string name;
  };
  for (const Row& row : {Row{"/O-", 6, "-"}, Row{"/O/dev/tty", 6, "/dev/tty"}, Row{"/A-", 7, "-"},
                         Row{"/A" + tmux->pane_tty(), 7, tmux->pane_tty()}}) {
    SCOPED_TRACE(row.output);
    EXPECT_EQ(run("./quarl /Scat /Iin.txt " + row.output), row.code) << tmux->capture();
    EXPECT_TRUE(shows(" Error: Output is the terminal the display is on! (" + row.name + ")"))
        << tmux->capture();
    EXPECT_FALSE(shows("line:")) << "no display drawn";
    EXPECT_TRUE(settings_as_before());
  }
  ASSERT_EQ(run("./quarl /Scat /Iin.txt /O- /Q"), 0) << tmux->capture();
  EXPECT_TRUE(shows("\na cat\ncat b\n")) << tmux->capture();
  EXPECT_TRUE(shows("\"CAT\" I=in.txt S=3 M=2 F=1 E=3 Q=1 C=0 L=0 B=0 W=0 K=0"));
  EXPECT_TRUE(settings_as_before());
}

// Standard output closed when the program starts: the terminal it opens does not take its
// number, so the records of /O- go nowhere and the run is refused as for any output that
// cannot be had.
TEST_F(TerminalStreams, ClosedStandardOutputIsNotTheTerminal) {
  EXPECT_EQ(run("./quarl /Scat /Iin.txt /O- /Q >&-"), 6) << tmux->capture();
  EXPECT_TRUE(shows(" Error: Can't create Output file (-)")) << tmux->capture();
  EXPECT_FALSE(shows("a cat"));
}

}  // namespace
}  // namespace quarl::e2e
