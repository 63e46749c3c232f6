// The character set of the display on a real terminal (tmux, 80x25): UTF-8 text in a UTF-8
// locale is shown as a UTF-8 terminal shows it (a character a cell, wide ones in two, marks
// with their character, tabs to the next multiple of 8 columns), code page 437 text as its
// glyphs whatever the locale, and QUARL_CHARSET decides over both. The records are the input's
// bytes in every case.

#include <functional>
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

// UTF-8 text: accents, CJK, a combining accent, a tab, a wide character that does not fit at
// the end of a row. Every line holds 9600.
const std::string utf8_text =
    "Andr\u00e9 Lu\u00eds 9600\r\n"
    "\u4e2d\u6587\u306e\u884c 9600 wide\r\n"
    "cafe\u0301 9600\r\n"
    "tab\there 9600\r\n" +
    std::string(75, 'x') + "9600\u4e2d\r\n";

// Code page 437 text: an accent, line drawing, a block; no valid UTF-8.
const std::string cp437_text = "caf\x82 9600\r\n\xC9\xCD\xCD\xBB 9600 \xDB\xB0\r\n";

class CharsetOnTerminal : public TmuxTest {
 protected:
  // Runs quarl on in.txt with the environment assignments env before it, and waits for its end.
  std::vector<std::string> run(const std::string& text, const std::string& env,
                               const std::string& switches = "/S9600") {
    dir.write("in.txt", text);
    std::filesystem::remove(dir.file("status"));
    tmux->type("clear; " + env + " ./quarl " + switches + " /Iin.txt /Oout.txt; echo $? > status");
    EXPECT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    EXPECT_TRUE(settings_as_before());
    return screen_rows(tmux->capture());
  }
  // Runs a command line that starts quarl, feeds it (when feed is given), and waits for its end.
  std::vector<std::string> run_line(const std::string& command_line,
                                    const std::function<void()>& feed = {}) {
    std::filesystem::remove(dir.file("status"));
    tmux->type("clear; " + command_line + "; echo $? > status");
    if (feed) feed();
    EXPECT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    EXPECT_TRUE(settings_as_before());
    return screen_rows(tmux->capture());
  }
  // The records of out.txt: the lines between the file banner and the footer.
  std::string records() const {
    const std::string file = dir.read("out.txt");
    const std::size_t start = file.find("\r\n\r\n") + 4;
    return file.substr(start, file.find("\r\n\r\n", start) + 2 - start);
  }
};

TEST_F(CharsetOnTerminal, Utf8TextInAUtf8Locale) {
  const std::vector<std::string> rows = run(utf8_text, "LC_ALL=C.UTF-8");
  EXPECT_EQ(rows[5], "Andr\u00e9 Lu\u00eds 9600");
  EXPECT_EQ(rows[6], "\u4e2d\u6587\u306e\u884c 9600 wide");
  EXPECT_EQ(rows[7], "cafe\u0301 9600");
  EXPECT_EQ(rows[8], "tab     here 9600");
  // 79 columns, and the wide character on the next row: the last column stays blank.
  EXPECT_EQ(rows[9], std::string(75, 'x') + "9600");
  EXPECT_EQ(rows[10], "\u4e2d");
  EXPECT_EQ(rows[2].substr(0, 6), "line:5");
  EXPECT_EQ(records(), utf8_text);
}

TEST_F(CharsetOnTerminal, UnitsOfTheCommandRowInUtf8) {
  const std::vector<std::string> rows = run(utf8_text, "LC_ALL=C.UTF-8", "/SLu\u00eds");
  EXPECT_EQ(rows[1], "/Iin.txt /S1\"LU\u00edS\" /Oout.txt");
  EXPECT_EQ(rows[5], "Andr\u00e9 Lu\u00eds 9600");
}

TEST_F(CharsetOnTerminal, Cp437TextInAUtf8Locale) {
  const std::vector<std::string> rows = run(cp437_text, "LC_ALL=C.UTF-8");
  EXPECT_EQ(rows[5], "caf\u00e9 9600");
  EXPECT_EQ(rows[6], "\u2554\u2550\u2550\u2557 9600 \u2588\u2591");
  EXPECT_EQ(records(), cp437_text);
}

// In a UTF-8 locale, text is UTF-8 unless the input's first block holds a sequence that is not:
// every byte of the block counts, whole lines or not, and ASCII is UTF-8.
TEST_F(CharsetOnTerminal, EveryByteOfTheFirstBlockCounts) {
  std::string ascii_block;
  while (ascii_block.size() <= 256 * 1024)
    ascii_block += "plain ASCII text of a log\r\n";
  const struct {
    const char* name;
    std::string text;
    int row;
    std::string shown;
  } cases[] = {
      {"NoLineFeed", "match \u00e9t\u00e9", 5, "match \u00e9t\u00e9"},
      {"InvalidAfterTheLastLineFeed", "match \u00e9t\u00e9\nmatch \xff", 5,
       "match \u251c\u2310t\u251c\u2310"},
      {"OneLongLine", std::string(600, 'x') + " match \u00e9t\u00e9", 6,
       std::string(9, 'x') + " match \u00e9t\u00e9"},
      {"OneLongInvalidLine", std::string(600, 'x') + " match \xe9t\xe9", 6,
       std::string(9, 'x') + " match \u0398t\u0398"},
      {"Utf8AfterAnAsciiBlock", ascii_block + "match Jos\u00e9\r\n", 5, "match Jos\u00e9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(run(c.text, "", "/Smatch")[c.row], c.shown);
  }
}

// The same through a pipe (a FIFO as standard input): a first read without a whole line, and an
// input that ends without its LF. The rest is written once the run has taken the first piece
// and waits for more.
TEST_F(CharsetOnTerminal, FirstReadOfAPipeWithoutAWholeLine) {
  InputFifo input(dir.file("in.fifo"));
  const std::vector<std::string> rows =
      run_line("sh -c 'echo $$ > pid; exec ./quarl /Smatch /I- < in.fifo'", [&] {
        ASSERT_TRUE(input.open_when_read());
        input.write("match \303\251");
        ASSERT_TRUE(input.wait_until_drained_by(std::stoi(dir.read("pid"))));
        input.write("t\303\251 x\nmatch \303\251");
        input.close();
      });
  EXPECT_EQ(rows[5], "match \u00e9t\u00e9 x");
  EXPECT_EQ(rows[6], "match \u00e9");
}

// In a locale that is not UTF-8, text is code page 437, UTF-8 or not, as it always was, each
// byte a glyph; the terminal is sent them in ASCII (see tmux_locale_test.cpp): tmux shows ├ of
// the line-drawing set as its letter t, and the stand-in ? for ⌐, ¡ and the tab's ○.
TEST_F(CharsetOnTerminal, Utf8TextInTheCLocaleIsCodePage437) {
  const std::vector<std::string> rows = run(utf8_text, "LC_ALL=C");
  EXPECT_EQ(rows[5], "Andrt? Lut?s 9600");
  EXPECT_EQ(rows[8], "tab?here 9600");
}

TEST_F(CharsetOnTerminal, TheVariableDecides) {
  struct Case {
    std::string env;
    std::string text;
    std::string row6;
  };
  const Case cases[] = {
      {"LC_ALL=C.UTF-8 QUARL_CHARSET=cp437", utf8_text, "Andr\u251c\u2310 Lu\u251c\u00a1s 9600"},
      // Text read as UTF-8, a character a cell, sent to the C locale's terminal in ASCII.
      {"LC_ALL=C QUARL_CHARSET=utf-8", utf8_text, "Andr? Lu?s 9600"},
      {"LC_ALL=C QUARL_CHARSET=UTF8", utf8_text, "Andr? Lu?s 9600"},
      // Asked for, UTF-8 shows a byte of no sequence as its glyph.
      {"LC_ALL=C.UTF-8 QUARL_CHARSET=utf-8", cp437_text, "caf\u00e9 9600"},
      {"LC_ALL=C.UTF-8 QUARL_CHARSET=", utf8_text, "Andr\u00e9 Lu\u00eds 9600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.env);
    EXPECT_EQ(run(c.text, c.env)[5], c.row6);
  }
}

}  // namespace
}  // namespace quarl::e2e
