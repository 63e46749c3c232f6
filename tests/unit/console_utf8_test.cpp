// The console model with UTF-8 text: a character per cell, wide characters in two cells (and on
// the next row when they do not fit), combining marks with the character before them, tabs,
// bytes of no valid sequence as their code page 437 glyphs, and the halves of a wide character
// that a write, a clear or a scroll cuts. Code page 437 text beside it stays a byte a cell. The
// plain model of both character sets is in console_differential_test.cpp.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "console/console.h"
#include "platform_test_util.h"
#include "screen_position.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using platform_test::escaped;

using console_test::Position;

// Text padded with blanks to a full row of row_text: n cells of it are already there.
std::string padded(const std::string& text, int cells) {
  return text + std::string(static_cast<std::size_t>(screen_columns - cells), ' ');
}

class Utf8ConsoleTest : public ::testing::Test {
 protected:
  Position cursor() const { return {con.cursor_column(), con.cursor_row()}; }
  std::string row(int y) { return std::string(con.row_text(y)); }

  ScriptedDevice device;
  Console con{device, CharsetChoice::utf8};
};

// A write from a column of screen row 1 of a fresh console: rows 1 and 2 as row_text gives
// them (each with the number of cells its text takes), and the cursor.
struct WriteCase {
  const char* name;
  int start_column;
  std::string bytes;
  std::string row1;
  int row1_cells;
  std::string row2;
  int row2_cells;
  Position end;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) {
  return os << c.name;
}

class Utf8WriteTest : public Utf8ConsoleTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(Utf8WriteTest, DrawsCharactersAndMovesTheCursor) {
  const WriteCase& c = GetParam();
  con.move_cursor(c.start_column, 1);
  con.write(c.bytes);
  EXPECT_EQ(row(1), padded(c.row1, c.row1_cells)) << escaped(row(1));
  EXPECT_EQ(row(2), padded(c.row2, c.row2_cells)) << escaped(row(2));
  EXPECT_EQ(cursor(), c.end);
}

const std::string x79(79, 'x');
const std::string x80(80, 'x');

INSTANTIATE_TEST_SUITE_P(
    Text, Utf8WriteTest,
    ::testing::Values(
        WriteCase{"Accents", 1, "Andr\u00e9 Lu\u00eds", "Andr\u00e9 Lu\u00eds", 10, "", 0, {11, 1}},
        WriteCase{"FourByteNarrow", 1, "\U00010000a", "\U00010000a", 2, "", 0, {3, 1}},
        WriteCase{"WideTakesTwoCells", 1, "\u4e2d\u6587!", "\u4e2d\u6587!", 5, "", 0, {6, 1}},
        WriteCase{"Emoji", 1, "\U0001F600.", "\U0001F600.", 3, "", 0, {4, 1}},
        WriteCase{"WideFillsTheLastTwoColumns",
                  79,
                  "\u4e2d",
                  std::string(78, ' ') + "\u4e2d",
                  80,
                  "",
                  0,
                  {1, 2}},
        // A wide character in the last column goes to the next row; the column stays as it was.
        WriteCase{"WideInTheLastColumnMovesOn", 80, "\u4e2d", "", 0, "\u4e2d", 2, {3, 2}},
        WriteCase{"WideAfterSeventyNine", 1, x79 + "\u4e2d", x79 + " ", 80, "\u4e2d", 2, {3, 2}},
        WriteCase{"CombiningMarkJoins", 1, "cafe\u0301!", "cafe\u0301!", 5, "", 0, {6, 1}},
        WriteCase{"SecondMarkOfANarrowCharacterNotShown",
                  1,
                  "a\u0300\u0301b",
                  "a\u0300b",
                  2,
                  "",
                  0,
                  {3, 1}},
        // A wide character keeps a second mark: Hangul written as its jamo, a wide lead
        // consonant, then a vowel and a final consonant that join it.
        WriteCase{"TwoMarksOfAWideCharacter",
                  1,
                  "\u1100\u1161\u11a8.",
                  "\u1100\u1161\u11a8.",
                  3,
                  "",
                  0,
                  {4, 1}},
        WriteCase{"ThirdMarkOfAWideCharacterNotShown",
                  1,
                  "\u4e2d\u0301\u0323\u0302",
                  "\u4e2d\u0301\u0323",
                  2,
                  "",
                  0,
                  {3, 1}},
        WriteCase{"MarkOnAWideCharacter", 1, "\u4e2d\u20dd", "\u4e2d\u20dd", 2, "", 0, {3, 1}},
        // A mark first in a write has no character before it: it stands on a blank.
        WriteCase{"MarkFirstStandsAlone", 5, "\u0301a", "     \u0301a", 6, "", 0, {7, 1}},
        WriteCase{"MarkAfterAControlStandsAlone", 1, "a\r\u0301", " \u0301", 1, "", 0, {2, 1}},
        // The character before the mark wrapped the cursor on: the mark is still its own.
        WriteCase{"MarkAfterTheWrap", 1, x80 + "\u0301", x79 + "x\u0301", 80, "", 0, {1, 2}},
        WriteCase{
            "FormatCharactersShowNothing", 1, "a\u200bb\u202ec\ufeff", "abc", 3, "", 0, {4, 1}},
        WriteCase{"SoftHyphenShows", 1, "a\u00adb", "a\u00adb", 3, "", 0, {4, 1}},
        // Bytes of no valid sequence, each its code page 437 glyph.
        WriteCase{"StrayByte", 1, "caf\x82!", "caf\u00e9!", 5, "", 0, {6, 1}},
        WriteCase{"CutAtTheEnd", 1, "ab\xE4\xB8", "ab\u03a3\u2555", 4, "", 0, {5, 1}},
        WriteCase{"CutByAnotherByte", 1, "\xE4\xB8x", "\u03a3\u2555x", 3, "", 0, {4, 1}},
        WriteCase{"Overlong", 1, "\xC0\xAF", "\u2514\u00bb", 2, "", 0, {3, 1}},
        WriteCase{"C1ControlIsTwoGlyphs", 1, "\xC2\x9B[31m", "\u252c\u00a2[31m", 6, "", 0, {7, 1}},
        WriteCase{
            "ControlBytesAreGlyphs", 1, "\x1b\x01\x7f", "\u2190\u263a\u2302", 3, "", 0, {4, 1}},
        // A tab moves to the next multiple of 8 columns and writes nothing.
        WriteCase{"TabToColumnNine", 1, "a\tb", "a       b", 9, "", 0, {10, 1}},
        WriteCase{"TabFromAStop", 9, "\tb", "                b", 17, "", 0, {18, 1}},
        WriteCase{"TabFromColumnEight", 8, "\t", "", 0, "", 0, {9, 1}},
        WriteCase{"TabStopsAtTheRightEdge", 75, "\t", "", 0, "", 0, {80, 1}},
        WriteCase{
            "TabInTheLastColumnStays", 80, "\tz", std::string(79, ' ') + "z", 80, "", 0, {1, 2}},
        WriteCase{"DosRulesStay", 1, "ab\bc\rd\ne\a", "dc", 2, " e", 2, {3, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8ConsoleTest, WideCharacterCellsAndTheLastColumnLeftAsItWas) {
  con.move_cursor(80, 1);
  con.set_colour(4);
  con.write("y");  // the last column of row 1
  con.move_cursor(80, 1);
  con.write("\u4e2d");
  EXPECT_EQ(con.cell(80, 1), (Cell{'y', 4}));
  EXPECT_EQ(con.cell(1, 2), (Cell{U'\u4e2d', 4, CellPart::wide_left}));
  EXPECT_EQ(con.cell(2, 2), (Cell{' ', 4, CellPart::wide_right}));
}

// Whatever covers one half of a wide character blanks the other, in its own colour.
struct CutCase {
  const char* name;
  void (*cut)(Console& con);
  std::string row1;
  int row1_cells;
};

class WideCharacterCutTest : public Utf8ConsoleTest,
                             public ::testing::WithParamInterface<CutCase> {};

TEST_P(WideCharacterCutTest, LeavesNoHalf) {
  con.set_colour(3);
  con.write("\u4e2d\u6587\u5b57");  // columns 1 to 6
  con.set_colour(5);
  con.move_cursor(1, 1);
  GetParam().cut(con);
  EXPECT_EQ(row(1), padded(GetParam().row1, GetParam().row1_cells)) << escaped(row(1));
  for (int x = 1; x <= screen_columns; ++x) {
    const Cell& cell = con.cell(x, 1);
    if (cell.part == CellPart::wide_left) {
      EXPECT_EQ(con.cell(x + 1, 1).part, CellPart::wide_right) << x;
    }
    if (cell.part == CellPart::wide_right) {
      EXPECT_EQ(con.cell(x - 1, 1).part, CellPart::wide_left) << x;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cuts, WideCharacterCutTest,
    ::testing::Values(CutCase{"NarrowOnTheLeftHalf", [](Console& c) { c.write("a"); },
                              "a \u6587\u5b57", 6},
                      CutCase{"NarrowOnTheRightHalf",
                              [](Console& c) {
                                c.move_cursor(4, 1);
                                c.write("b");
                              },
                              "\u4e2d b\u5b57", 6},
                      CutCase{"WideAcrossTwo",
                              [](Console& c) {
                                c.move_cursor(2, 1);
                                c.write("\u4eba");
                              },
                              " \u4eba \u5b57", 6},
                      CutCase{"BackspaceIntoTheRightHalf", [](Console& c) { c.write("\u4e2d\bz"); },
                              " z\u6587\u5b57", 6},
                      CutCase{"ClearFromTheRightHalf",
                              [](Console& c) {
                                c.move_cursor(4, 1);
                                c.clear_to_line_end();
                              },
                              "\u4e2d", 2},
                      CutCase{"RunOfGlyphsEndingOnTheLeftHalf",
                              [](Console& c) {
                                c.move_cursor(2, 1);
                                c.write("pq");
                              },
                              " pq \u5b57", 6}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Utf8ConsoleTest, CutHalfKeepsItsColourAndTheRestTheirs) {
  con.set_colour(3);
  con.write("\u4e2d");
  con.set_colour(5);
  con.move_cursor(2, 1);
  con.write("b");
  EXPECT_EQ(con.cell(1, 1), (Cell{' ', 3}));
  EXPECT_EQ(con.cell(2, 1), (Cell{'b', 5}));
}

// A narrow window whose edge cuts wide characters drawn on the whole screen: scrolling it moves
// their right halves only. A right half that comes under no left one is blanked, and so is a
// left half that loses its right one; a left half that gets another right half keeps showing
// its character, as a right half shows nothing of its own.
TEST_F(Utf8ConsoleTest, ScrollOfANarrowWindowCutsAWideCharacterAtItsEdge) {
  con.move_cursor(10, 2);
  con.write("\u4e2d");  // columns 10 and 11 of row 2
  con.move_cursor(10, 3);
  con.write("\u6587");  // columns 10 and 11 of row 3
  con.set_window(11, 1, 20, 3);
  con.move_cursor(1, 3);
  con.write("\n");
  for (const int y : {1, 2, 3}) {
    for (int x = 1; x <= screen_columns; ++x) {
      const Cell& cell = con.cell(x, y);
      if (cell.part == CellPart::wide_left) {
        EXPECT_EQ(con.cell(x + 1, y).part, CellPart::wide_right);
      }
      if (cell.part == CellPart::wide_right) {
        EXPECT_EQ(con.cell(x - 1, y).part, CellPart::wide_left);
      }
    }
  }
  EXPECT_EQ(con.cell(11, 1), (Cell{' ', resting_colour}));
  EXPECT_EQ(con.cell(10, 2).glyph, U'\u4e2d');
  EXPECT_EQ(con.cell(10, 3), (Cell{' ', resting_colour}));
}

// A mark whose character scrolled off a window one row high has nothing to join.
TEST_F(Utf8ConsoleTest, MarkAfterItsCharacterScrolledAway) {
  con.set_window(1, 10, 80, 10);
  con.write(x80 + "\u0301y");
  EXPECT_EQ(row(10), padded("y", 1));
  EXPECT_EQ(cursor(), (Position{2, 1}));
}

// A mark after a wrap on the bottom row joins its character, which the scroll moved up.
TEST_F(Utf8ConsoleTest, MarkAfterAWrapThatScrolled) {
  con.set_window(1, 20, 80, 21);
  con.move_cursor(1, 2);
  con.write(x80 + "\u0301");
  EXPECT_EQ(row(20), x79 + "x\u0301");
  EXPECT_EQ(row(21), padded("", 0));
}

// A wide character in a window one column wide can never fit: a blank stands for it.
TEST_F(Utf8ConsoleTest, WideCharacterInAWindowOneColumnWide) {
  con.set_window(40, 5, 40, 7);
  con.write("\u4e2da");
  EXPECT_EQ(con.cell(40, 5), (Cell{' ', resting_colour}));
  EXPECT_EQ(con.cell(40, 6).glyph, U'a');
  EXPECT_EQ(cursor(), (Position{1, 3}));
}

// Echoed text: its characters as a write draws them, but no byte acts as a control, TAB none.
TEST_F(Utf8ConsoleTest, EchoedTextShowsCharactersAndNoControl) {
  con.write_glyphs("Fran\u00e7oise\t\r\n\u4e2d");
  EXPECT_EQ(row(1), padded("Fran\u00e7oise\u25cb\u266a\u25d9\u4e2d", 14));
  EXPECT_EQ(cursor(), (Position{15, 1}));
}

// A line longer than 511 bytes is shown in pieces, each from the left edge: a sequence cut at
// the end of a piece shows the bytes of each side as their glyphs.
TEST_F(Utf8ConsoleTest, SequenceCutAtTheEndOfAPiece) {
  std::string line = std::string(509, 'a') + "\u4e2d" + "z\n";  // the 中 is bytes 509 to 511
  const std::string first = line.substr(0, 511), second = line.substr(511);
  con.set_window(1, 6, 80, 24);
  con.write("\r");
  con.write(first);
  EXPECT_EQ(cursor(), (Position{32, 7}));
  EXPECT_EQ(con.cell(30, 12).glyph, U'\u03a3');  // E4
  EXPECT_EQ(con.cell(31, 12).glyph, U'\u2555');  // B8
  con.write("\r");
  con.write(second);
  EXPECT_EQ(con.cell(1, 12).glyph, U'\u00a1');  // AD, over the first piece's last row
  EXPECT_EQ(con.cell(2, 12).glyph, U'z');
}

// Code page 437 text on the same console model: a byte a cell, whatever the bytes.
TEST(Cp437Console, EveryByteIsOneCellOfItsGlyph) {
  ScriptedDevice device;
  Console con(device);
  con.write("Andr\xC3\xA9 \xE4\xB8\xAD\t\xCD");
  const std::string want = "Andr\u251c\u2310 \u03a3\u2555\u00a1\u25cb\u2550";
  EXPECT_EQ(std::string(con.row_text(1)), padded(want, 12));
  EXPECT_EQ(con.cursor_column(), 13);
}

// The character set of a choice by the text follows the input's first text; the others stay.
TEST(ConsoleCharset, FollowsTheFirstTextOnlyWhenChosenSo) {
  struct Row {
    CharsetChoice choice;
    std::string first_text;
    Charset charset;
  };
  for (const Row& r : {Row{CharsetChoice::by_text, "caf\u00e9\n", Charset::utf8},
                       Row{CharsetChoice::by_text, "cafe\n", Charset::utf8},
                       Row{CharsetChoice::by_text, "caf\x82\n", Charset::cp437},
                       Row{CharsetChoice::cp437, "caf\u00e9\n", Charset::cp437},
                       Row{CharsetChoice::utf8, "caf\x82\n", Charset::utf8}}) {
    ScriptedDevice device;
    Console con(device, r.choice);
    EXPECT_EQ(con.charset(), r.choice == CharsetChoice::cp437 ? Charset::cp437 : Charset::utf8);
    EXPECT_EQ(con.charset_follows_text(), r.choice == CharsetChoice::by_text);
    con.choose_charset_by(r.first_text);
    EXPECT_EQ(con.charset(), r.charset) << escaped(r.first_text);
  }
}

}  // namespace
}  // namespace quarl
