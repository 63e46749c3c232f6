// The run tells the console what the input's first block holds before the display is drawn:
// with the character set left to the text, UTF-8 text is shown as UTF-8 from the command row
// on, other text as code page 437; a quiet run draws nothing and asks nothing. The records are
// the input's bytes whatever the screen shows.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_support.h"

namespace quarl {
namespace {

using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

// A run on a console whose character set is the given choice.
struct CharsetRun {
  explicit CharsetRun(CharsetChoice choice) : con(device, choice) {}
  int run(const std::vector<std::string>& args, const std::string& dir) {
    InDirectory in(dir);
    ArgumentVector vector(args);
    return run_quarl(vector.argc(), vector.argv(), con, out);
  }
  std::string row(int y) {
    const std::string_view text = con.row_text(y);
    return std::string(text.substr(0, text.find_last_not_of(' ') + 1));
  }

  ScriptedDevice device;
  Console con;
  StandardOutput out;
};

const std::string utf8_lines = "plain 9600\r\nAndr\u00e9 Lu\u00eds 9600\r\n\u4e2d\u6587 9600\r\n";

TEST(CharsetOfTheRun, FirstBlockDecidesWhenTheTextDoes) {
  struct Case {
    const char* name;
    CharsetChoice choice;
    std::string input;
    Charset charset;
    std::string row7;
  };
  // A line longer than a piece: the bytes of its later pieces count too.
  const std::string long_line = "9600 " + std::string(600, 'a');
  const Case cases[] = {
      {"Utf8Text", CharsetChoice::by_text, utf8_lines, Charset::utf8, "Andr\u00e9 Lu\u00eds 9600"},
      // ASCII is UTF-8: a tab goes to the next multiple of 8 columns.
      {"AsciiText", CharsetChoice::by_text, "plain 9600\r\nint\tmain 9600\r\n", Charset::utf8,
       "int     main 9600"},
      {"Cp437Text", CharsetChoice::by_text, "plain 9600\r\ncaf\x82 9600\r\n", Charset::cp437,
       "caf\u00e9 9600"},
      // Every byte of the block counts: after its last LF, and in a block without one.
      {"Utf8WithoutFinalLineFeed", CharsetChoice::by_text, "plain 9600\r\n9600 \u00e9t\u00e9",
       Charset::utf8, "9600 \u00e9t\u00e9"},
      {"InvalidAfterTheLastLineFeed", CharsetChoice::by_text,
       "plain 9600\r\n9600 \u00e9t\u00e9\r\n9600 \xff", Charset::cp437,
       "9600 \u251c\u2310t\u251c\u2310"},
      {"OneLongLineWithoutLineFeed", CharsetChoice::by_text, long_line + " \u00e9t\u00e9",
       Charset::utf8, std::string(80, 'a')},
      {"OneLongInvalidLine", CharsetChoice::by_text, long_line + " \xe9t\xe9", Charset::cp437,
       std::string(80, 'a')},
      {"Utf8TextChosenCp437", CharsetChoice::cp437, utf8_lines, Charset::cp437,
       "Andr\u251c\u2310 Lu\u251c\u00a1s 9600"},
      {"Cp437TextChosenUtf8", CharsetChoice::utf8, "plain 9600\r\ncaf\x82 9600\r\n", Charset::utf8,
       "caf\u00e9 9600"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_file(dir.file("in"), c.input);
    CharsetRun run(c.choice);
    ASSERT_EQ(run.run({"/S9600", "/Iin", "/Oout"}, dir.path()), 0);
    EXPECT_EQ(run.con.charset(), c.charset);
    EXPECT_EQ(run.row(7), c.row7);
    const std::string first_piece = c.input.substr(0, 511);
    EXPECT_NE(read_file(dir.file("out")).find(first_piece), std::string::npos) << "as read";
  }
}

// The command row is drawn after the choice: a unit typed in UTF-8 shows as UTF-8.
TEST(CharsetOfTheRun, CommandRowShowsTheUnitsInTheTextsCharacterSet) {
  TempDir dir;
  write_file(dir.file("in"), utf8_lines);
  CharsetRun run(CharsetChoice::by_text);
  ASSERT_EQ(run.run({"/SLu\u00eds", "/Iin"}, dir.path()), 0);
  EXPECT_EQ(run.row(2), "/Iin /S1\"LU\u00edS\"");
}

// The first block of a FIFO is what its first read brings, whole lines or not. The screen is
// drawn in UTF-8 while it is awaited, and again in code page 437 when it is not UTF-8.
TEST(CharsetOfTheRun, FirstReadOfAFifo) {
  struct Case {
    const char* name;
    std::string first_read;
    Charset charset;
    std::string row2_end;  // the command row's exclusion unit, typed in UTF-8
    std::string row6;
  };
  const Case cases[] = {
      {"WholeUtf8Lines", utf8_lines, Charset::utf8, "/N\"Z\u00e9\"", "plain 9600"},
      {"NoWholeLineUtf8", "9600 \u00e9t\u00e9", Charset::utf8, "/N\"Z\u00e9\"",
       "9600 \u00e9t\u00e9"},
      {"NoWholeLineLatin1", "9600 \xe9t\xe9", Charset::cp437, "/N\"Z\u251c\u2310\"",
       "9600 \u0398t\u0398"},
      {"CutInTheMiddleOfASequence", "9600 \xc3", Charset::utf8, "/N\"Z\u00e9\"", "9600 \u251c"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.file("in");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    CharsetRun run(CharsetChoice::by_text);
    std::vector<std::string> command_rows;  // at each wait for input
    // The block comes while the run waits for its first; while it waits for more, the input
    // ends.
    run.device.on_show_now = [&] {
      command_rows.push_back(run.row(2));
      if (command_rows.size() == 1) {
        ASSERT_EQ(::write(writer, c.first_read.data(), c.first_read.size()),
                  static_cast<ssize_t>(c.first_read.size()));
      } else if (command_rows.size() == 2) {
        ::close(writer);
      }
    };
    ASSERT_EQ(run.run({"/S9600", "/Iin", "/Nz\u00e9"}, dir.path()), 0);
    EXPECT_EQ(run.con.charset(), c.charset);
    ASSERT_FALSE(command_rows.empty());
    EXPECT_EQ(command_rows.front(), "/Iin /S1\"9600\" /N\"Z\u00e9\"") << "before the block";
    EXPECT_EQ(run.row(2), "/Iin /S1\"9600\" " + c.row2_end);
    EXPECT_EQ(run.row(6), c.row6);
  }
}

// A quiet run shows nothing: the console's character set stays as it was, and the console is
// never used.
TEST(CharsetOfTheRun, QuietRunLeavesTheChoiceAlone) {
  TempDir dir;
  write_file(dir.file("in"), "caf\x82 9600\r\n");
  CharsetRun run(CharsetChoice::by_text);
  ASSERT_EQ(run.run({"/S9600", "/Iin", "/Oout", "/Q"}, dir.path()), 0);
  EXPECT_EQ(run.con.charset(), Charset::utf8);
  EXPECT_FALSE(run.con.used());
}

}  // namespace
}  // namespace quarl
