// A word where a habit from other programs fails, on standard error when that is a terminal
// (tmux), and nowhere else: the messages on standard output stay as they are. A value typed
// after a blank (/i /path, -s GPL) is told to follow its letter; a run with the display whose
// standard output was redirected and got nothing is told that /o- writes the records there.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

constexpr const char* value_word = "quarl: a switch's value follows its letter without a blank: ";
constexpr const char* records_word =
    "quarl: nothing went to standard output: /o- writes the records there";

class Hints : public TmuxTest {
 protected:
  void SetUp() override {
    TmuxTest::SetUp();
    if (IsSkipped()) return;
    dir.write("in.txt", "one 9600\r\ntwo\r\nthree 9600\r\n");
  }
  // Runs a command line from a cleared screen; the screen once it has ended.
  std::string run_and_capture(const std::string& command_line) {
    tmux->type("clear");
    status = tmux->run(command_line);
    return tmux->capture();
  }
  std::optional<int> status;
};

TEST_F(Hints, ValueAfterABlankIsToldToFollowItsLetter) {
  struct Case {
    std::string arguments;
    int code;
    std::string message;  // a line of the message on standard output, as ever
    std::string meant;    // the argument as it was likely meant; empty for no word
  };
  const Case cases[] = {
      {"/i /tmp/in.txt /S9600", 1, " Error: Illegal switch or operator! (/tmp/in.txt) ..",
       "/i/tmp/in.txt"},
      {"-s 9600 -i in.txt", 2, "Command syntax error in - 9600", "-s9600"},
      {"/S9600 /I in.txt", 2, "Command syntax error in - in.txt", "/Iin.txt"},
      {"/S9600 /Iin.txt /x", 1, " Error: Illegal switch or operator! (/x) ..", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const std::string screen = run_and_capture("./quarl " + c.arguments);
    EXPECT_EQ(status, c.code);
    EXPECT_NE(screen.find(c.message), std::string::npos) << screen;
    if (c.meant.empty()) {
      EXPECT_EQ(screen.find(value_word), std::string::npos) << screen;
    } else {
      // The word comes after the message.
      const std::size_t word = screen.find(value_word + c.meant + "\n");
      EXPECT_NE(word, std::string::npos) << screen;
      EXPECT_LT(screen.find(c.message), word) << screen;
    }
    // Standard error that is no terminal gets nothing: a script reads what it always read.
    const std::string redirected = run_and_capture("./quarl " + c.arguments + " 2> err.txt");
    EXPECT_EQ(status, c.code);
    EXPECT_EQ(redirected.find(value_word), std::string::npos) << redirected;
    EXPECT_EQ(dir.read("err.txt"), "");
  }
}

TEST_F(Hints, DisplayRunWhoseRedirectedOutputGotNothingIsToldOfO) {
  struct Case {
    std::string command_line;
    bool word;
  };
  const Case cases[] = {
      {"./quarl /S9600 /Iin.txt > out.txt", true},
      {"./quarl /S9600 /Iin.txt | cat > out.txt", true},
      {"./quarl /S9600 /Iin.txt /Oo.txt > out.txt", true},
      // The records went there, or nothing was meant to, or nothing was shown, or standard
      // error is no terminal.
      {"./quarl /S9600 /Iin.txt /O- > out.txt", false},
      {"./quarl /S9600 /Iin.txt /A- > out.txt", false},
      {"./quarl /S9600 /Iin.txt", false},
      {"./quarl /S9600 /Iin.txt > /dev/null", false},
      {"./quarl /S9600 /Iin.txt /Oo.txt /Q > out.txt", false},
      {"./quarl /S9600 /Imissing > out.txt", false},
      {"./quarl /S9600 /Iin.txt > out.txt 2> err.txt", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command_line);
    dir.write("err.txt", "");
    const std::string screen = run_and_capture(c.command_line);
    EXPECT_TRUE(status.has_value());
    EXPECT_EQ(screen.find(records_word) != std::string::npos, c.word) << screen;
    EXPECT_EQ(dir.read("err.txt"), "");
    if (c.word) {
      EXPECT_EQ(status, 0);
      EXPECT_EQ(dir.read("out.txt"), "");
      // Below the display, which stays as it was: the summary on its row.
      EXPECT_EQ(screen_rows(screen)[3].substr(0, 17), "Quarl : 2 matches") << screen;
    }
    EXPECT_TRUE(settings_as_before());
  }
}

}  // namespace
}  // namespace quarl::e2e
