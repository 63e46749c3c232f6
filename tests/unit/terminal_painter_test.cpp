// The screen painter: the console's grid as the exact bytes a terminal is sent, and the colour
// table, each colour readable on light and dark terminals.

#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "console/console.h"
#include "console/line_drawing.h"
#include "console/screen_painter.h"
#include "platform/cp437.h"
#include "platform/terminal_charset.h"
#include "support/terminal_colours.h"

namespace quarl {
namespace {

constexpr const char* clear_screen = "\x1b[H\x1b[2J";

struct ColourCase {
  int colour;
  bool bold;
  const char* foreground;
};

class ColourTable : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourTable, MapsThePcColourToItsPen) {
  const TerminalPen pen = terminal_pen(GetParam().colour);
  EXPECT_EQ(pen.bold, GetParam().bold);
  EXPECT_STREQ(pen.foreground, GetParam().foreground);
}

INSTANTIATE_TEST_SUITE_P(
    AllSixteen, ColourTable,
    ::testing::Values(ColourCase{0, false, "38;5;242"}, ColourCase{1, false, "94"},
                      ColourCase{2, false, "38;5;28"}, ColourCase{3, false, "38;5;30"},
                      ColourCase{4, false, "31"}, ColourCase{5, false, "35"},
                      ColourCase{6, false, "38;5;130"}, ColourCase{7, false, "39"},
                      ColourCase{8, false, "90"}, ColourCase{9, false, "38;5;33"},
                      ColourCase{10, false, "38;5;64"}, ColourCase{11, false, "38;5;31"},
                      ColourCase{12, false, "91"}, ColourCase{13, false, "95"},
                      ColourCase{14, false, "38;5;136"}, ColourCase{15, true, "39"}));

// Every pen reads on a light and on a dark terminal alike, by xterm's default palette; and no
// two colours look the same.
TEST(ColourTable, EveryPenStandsOutOnBothThemes) {
  using namespace terminal_colours;
  for (const Theme& theme : {light_theme, dark_theme}) {
    for (int colour = 0; colour < 16; ++colour) {
      const TerminalPen pen = terminal_pen(colour);
      Pen shown;
      apply_sgr(shown, std::string(pen.bold ? "1;" : "") + pen.foreground);
      const double ratio =
          contrast_ratio(shown_foreground(shown, theme), shown_background(shown, theme));
      EXPECT_GE(ratio, 3.0) << "colour " << colour << " on " << theme.name;
    }
  }
  for (int a = 0; a < 16; ++a)
    for (int b = a + 1; b < 16; ++b) {
      const TerminalPen first = terminal_pen(a), second = terminal_pen(b);
      EXPECT_FALSE(first.bold == second.bold && std::string(first.foreground) == second.foreground)
          << a << " and " << b;
    }
}

// A grid to paint, with the cursor where a test puts it.
class PainterTest : public ::testing::Test {
 protected:
  void put(int x, int y, const std::string& text, int colour = resting_colour) {
    for (std::size_t i = 0; i < text.size(); ++i)
      grid[y - 1][x - 1 + i] = Cell{cp437_glyph(static_cast<unsigned char>(text[i])),
                                    static_cast<unsigned char>(colour)};
  }
  std::string paint() { return std::string(painter.paint({grid, cursor_x, cursor_y})); }

  Grid grid{};
  int cursor_x = 1;
  int cursor_y = 1;
  ScreenPainter painter;
};

TEST_F(PainterTest, FirstPaintClearsTheTerminalAndDrawsOnlyWhatIsNotBlank) {
  put(1, 1, "Hi");
  cursor_x = 3;
  EXPECT_EQ(paint(), std::string(clear_screen) + "Hi");
}

TEST_F(PainterTest, EmptyScreenIsAClearAndNothingElse) {
  EXPECT_EQ(paint(), clear_screen);
  EXPECT_EQ(paint(), "");
}

TEST_F(PainterTest, NothingChangedSendsNothing) {
  put(10, 5, "text", 4);
  paint();
  EXPECT_EQ(paint(), "");
}

TEST_F(PainterTest, OneChangedCellIsSentAloneWithItsPositionAndColour) {
  put(1, 1, "Hello");
  paint();
  put(10, 5, "X", 4);
  EXPECT_EQ(paint(), "\x1b[5;10H\x1b[31mX\x1b[39m\x1b[1;1H");
}

TEST_F(PainterTest, ColourIsSetOnlyWhenItChanges) {
  put(1, 1, "ab", 4);
  put(5, 1, "c", 4);
  put(6, 1, "d", 15);
  put(7, 1, "e", 7);
  cursor_x = 8;
  EXPECT_EQ(paint(), std::string(clear_screen) + "\x1b[31mab\x1b[1;5Hc\x1b[1;39md\x1b[22;39me");
}

TEST_F(PainterTest, BlanksLookTheSameInEveryColour) {
  put(1, 1, "ab");
  paint();
  put(1, 1, "  ", 4);  // the background is never set: a blank shows no colour
  EXPECT_EQ(paint(), "  \x1b[1;1H");
  put(1, 1, "  ", 2);
  EXPECT_EQ(paint(), "");
}

// Without colour (NO_COLOR) the bytes are those of the colour painter without its SGR codes:
// the same cells, positions and cursor.
TEST(PainterWithoutColour, SendsTheSameButNoColour) {
  Grid grid{};
  for (int colour = 0; colour < 16; ++colour) {
    for (int i = 0; i < 5; ++i)
      grid[colour][i * 3] =
          Cell{static_cast<unsigned char>('A' + i), static_cast<unsigned char>(colour)};
    grid[colour][79] = Cell{cp437_glyph(0xCD), static_cast<unsigned char>(colour)};
  }
  ScreenPainter coloured;
  ScreenPainter plain(false);
  const std::string with_colour(coloured.paint({grid, 7, 3}));
  const std::string without(plain.paint({grid, 7, 3}));
  EXPECT_NE(with_colour.find("\x1b[1;39m"), std::string::npos) << "the test paints colours";
  EXPECT_EQ(without, std::regex_replace(with_colour, std::regex("\x1b\\[[0-9;]+m"), ""));
  EXPECT_FALSE(std::regex_search(without, std::regex("\x1b\\[[0-9;]*m"))) << without;

  // A cell that changes only its colour is not sent again; one that changes its glyph is.
  grid[0][0].colour = 12;
  EXPECT_EQ(plain.paint({grid, 7, 3}), "");
  grid[0][0].glyph = 'Z';
  EXPECT_EQ(plain.paint({grid, 7, 3}), "\x1b[1;1HZ\x1b[3;7H");
}

TEST_F(PainterTest, CellsAreCodePage437GlyphsInUtf8) {
  put(1, 1, "\xcd\x09\x01\x7f\xdb");
  cursor_x = 6;
  EXPECT_EQ(paint(), std::string(clear_screen) + "\u2550\u25cb\u263a\u2302\u2588");
}

// A wide character is sent once for its two cells; after it, as after a character with marks,
// the next cell is placed by its position, since terminals differ in how wide they show some.
TEST_F(PainterTest, WideCharactersAndMarksAndTheCellAfterThem) {
  grid[0][0] = Cell{U'\u4e2d', 4, CellPart::wide_left, u'\u0301'};
  grid[0][1] = Cell{' ', 4, CellPart::wide_right, u'\u0323'};
  grid[0][2] = Cell{'a'};
  grid[1][0] = Cell{'e', 7, CellPart::whole, u'\u0301'};
  grid[1][1] = Cell{'b'};
  cursor_x = 3;
  cursor_y = 2;
  EXPECT_EQ(paint(), std::string(clear_screen) +
                         "\x1b[31m\u4e2d\u0301\u0323\x1b[1;3H\x1b[39ma\x1b[2;1He\u0301\x1b[2;2Hb");
  EXPECT_EQ(paint(), "");
  grid[0][1].mark = 0;  // only the right cell changed: the character is sent again
  EXPECT_EQ(paint(), "\x1b[1;1H\x1b[31m\u4e2d\u0301\x1b[39m\x1b[2;3H");
}

// Narrow characters over a wide one: both cells are sent, the right one as the blank the
// console left there.
TEST_F(PainterTest, NarrowOverAWideCharacter) {
  grid[0][0] = Cell{U'\u4e2d', 7, CellPart::wide_left};
  grid[0][1] = Cell{' ', 7, CellPart::wide_right};
  paint();
  grid[0][0] = Cell{'x'};
  grid[0][1] = Cell{' '};
  EXPECT_EQ(paint(), "x \x1b[1;1H");
  grid[0][1] = Cell{U'\u6587', 7, CellPart::wide_left};
  grid[0][2] = Cell{' ', 7, CellPart::wide_right};
  EXPECT_EQ(paint(), "\x1b[1;2H\u6587\x1b[1;1H");
}

// A wide character whose right cell the terminal's right edge cuts off is sent as a blank.
TEST_F(PainterTest, WideCharacterCutByTheTerminalsEdge) {
  painter.set_size(40, 10);
  grid[0][39] = Cell{U'\u4e2d', 7, CellPart::wide_left};
  grid[0][40] = Cell{' ', 7, CellPart::wide_right};
  grid[1][0] = Cell{'z'};
  cursor_y = 2;
  cursor_x = 2;
  EXPECT_EQ(paint(), std::string(clear_screen) + "\x1b[1;40H \x1b[2;1Hz");
}

// After the last column the terminals differ in where the cursor is: the next cell is always
// placed, never left to autowrap.
TEST_F(PainterTest, CellAfterTheLastColumnIsPlacedByPosition) {
  put(80, 1, "A");
  put(1, 2, "B");
  cursor_x = 2;
  cursor_y = 2;
  EXPECT_EQ(paint(), std::string(clear_screen) + "\x1b[1;80HA\x1b[2;1HB");
}

TEST_F(PainterTest, CursorGoesWhereTheScreenHasIt) {
  paint();
  cursor_x = 1;
  cursor_y = 24;
  EXPECT_EQ(paint(), "\x1b[24;1H");
  EXPECT_EQ(paint(), "");
}

TEST_F(PainterTest, SmallerTerminalGetsWhatFitsAndTheCursorWithinIt) {
  painter.set_size(40, 10);
  put(39, 1, "XY");  // Y in the last column
  put(41, 1, "hidden");
  put(1, 11, "below");
  put(1, 10, "Z");
  cursor_x = 60;
  cursor_y = 20;
  EXPECT_EQ(paint(), std::string(clear_screen) + "\x1b[1;39HXY\x1b[10;1HZ\x1b[10;40H");
}

TEST_F(PainterTest, NewSizeRepaintsEverythingClippedToIt) {
  put(1, 1, "left");
  put(70, 2, "right");
  paint();
  painter.set_size(72, 30);
  EXPECT_EQ(paint(), std::string(clear_screen) + "left\x1b[2;70Hrig\x1b[1;1H");
  painter.set_size(72, 30);  // the same size again: nothing to redo
  EXPECT_EQ(paint(), "");
}

TEST_F(PainterTest, RepaintAllStartsOverFromAClearTerminal) {
  put(3, 3, "abc", 2);
  paint();
  painter.repaint_all();
  EXPECT_EQ(paint(), std::string(clear_screen) + "\x1b[3;3H\x1b[38;5;28mabc\x1b[39m\x1b[1;1H");
}

TEST_F(PainterTest, WholeScreenPaintEndsAtTheDefaultColourAndLastPosition) {
  for (int y = 1; y <= screen_rows; ++y)
    put(1, y, std::string(screen_columns, '#'), y % 16);
  cursor_x = 80;
  cursor_y = 25;
  const std::string bytes = paint();
  EXPECT_EQ(bytes.rfind("\x1b[39m\x1b[25;80H"), bytes.size() - 13);
  // Every row is placed by position: row 1 follows the clear, the others get a CUP.
  for (int y = 2; y <= screen_rows; ++y)
    EXPECT_NE(bytes.find("\x1b[" + std::to_string(y) + ";1H"), std::string::npos) << y;
}

// ----- A terminal whose character set is not UTF-8 -----------------------------------------

// On a terminal of the C locale: ASCII as it is, the rule and boxes in the line-drawing set,
// switched on and off only where it changes, the rest as stand-ins; no mark.
TEST(PainterInALocaleCharset, AsciiAndLineDrawing) {
  const TerminalCharset ascii("ANSI_X3.4-1968");
  ScreenPainter painter(true, &ascii);
  Grid grid{};
  for (int column = 0; column < screen_columns; ++column)
    grid[4][column] = Cell{cp437_glyph(0xCD), 1};
  const std::string row1 =
      "a\xC9\xCD\xBB"
      "b\x82\xDB";
  for (std::size_t i = 0; i < row1.size(); ++i)
    grid[0][i] = Cell{cp437_glyph(static_cast<unsigned char>(row1[i]))};
  grid[1][0] = Cell{'e', 7, CellPart::whole, u'\u0301'};
  grid[1][1] = Cell{U'\u4e2d', 7, CellPart::wide_left};
  grid[1][2] = Cell{' ', 7, CellPart::wide_right};
  const std::string sent(painter.paint({grid, 1, 1}));
  EXPECT_EQ(sent, std::string(clear_screen) + "a\x1b(0lqk\x1b(Bb?#" + "\x1b[2;1He\x1b[2;2H??" +
                      "\x1b[5;1H\x1b[94m\x1b(0" + std::string(80, 'q') + "\x1b[39m\x1b(B" +
                      "\x1b[1;1H");
}

// Every glyph of code page 437 in every colour, on terminals of several sets: no byte 0x80 to
// 0x9F is ever sent, and the line-drawing set is left at the end of every paint.
TEST(PainterInALocaleCharset, NoC1ByteForAnyGlyph) {
  for (const char* codeset : {"ANSI_X3.4-1968", "ISO-8859-1", "ISO-8859-15", "KOI8-R", "CP1252"}) {
    SCOPED_TRACE(codeset);
    const TerminalCharset charset(codeset);
    ScreenPainter painter(true, &charset);
    Grid grid{};
    for (int byte = 0; byte < 256; ++byte)
      grid[byte / 80][byte % 80] = Cell{cp437_glyph(static_cast<unsigned char>(byte)),
                                        static_cast<unsigned char>(byte & 15)};
    const std::string sent(painter.paint({grid, 1, 1}));
    for (const char c : sent) {
      const auto b = static_cast<unsigned char>(c);
      ASSERT_FALSE(b >= 0x80 && b <= 0x9F) << "byte " << static_cast<int>(b);
    }
    EXPECT_LT(sent.rfind("\x1b(0"), sent.rfind("\x1b(B"));
  }
}

// The line-drawing set's character of each box glyph of code page 437 (0xB3 to 0xDA), by shape.
TEST(LineDrawing, EveryBoxGlyphOfCodePage437) {
  const struct {
    unsigned char byte;
    char line;
  } cases[] = {
      {0xC4, 'q'}, {0xCD, 'q'}, {0xB3, 'x'}, {0xBA, 'x'}, {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'},
      {0xD6, 'l'}, {0xBF, 'k'}, {0xBB, 'k'}, {0xC0, 'm'}, {0xC8, 'm'}, {0xD9, 'j'}, {0xBC, 'j'},
      {0xC3, 't'}, {0xCC, 't'}, {0xB4, 'u'}, {0xB9, 'u'}, {0xC2, 'w'}, {0xCB, 'w'}, {0xC1, 'v'},
      {0xCA, 'v'}, {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'}, {0xB1, 'a'}, {0xF8, 'f'},
      {0xF1, 'g'}, {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'}, {0xFA, '~'},
  };
  for (const auto& c : cases)
    EXPECT_EQ(line_drawing_character(cp437_glyph(c.byte)), c.line) << static_cast<int>(c.byte);
  for (int byte = 0xB3; byte <= 0xDA; ++byte)
    EXPECT_NE(line_drawing_character(cp437_glyph(static_cast<unsigned char>(byte))), 0) << byte;
  for (const char32_t other : {U'a', U'\u00e9', U'\u2588', U'\u263A'})
    EXPECT_EQ(line_drawing_character(other), 0);
}

}  // namespace
}  // namespace quarl
