// The console model with UTF-8 text: a character per cell, wide characters in two cells (and on
// the next row when they do not fit), combining marks with the character before them, tabs,
// bytes of no valid sequence as their code page 437 glyphs, and the halves of a wide character
// that a write, a clear or a scroll cuts. Code page 437 text beside it stays a byte a cell.

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/cp437.h"
#include "platform_test_util.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using platform_test::escaped;

struct Position {
  int x;
  int y;
  bool operator==(const Position&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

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

// ----- The console against a plain model of UTF-8 text, written from the rules alone ---------

// The pieces random text is made of, each with what it shows, so that the model needs no
// decoder: no two of them joined make a sequence that neither is.
enum class Kind { narrow, wide, mark, unseen, tab, control };
struct Piece {
  std::string bytes;
  Kind kind;
  char32_t character;  // what a narrow or wide piece shows, or the mark
};

const std::vector<Piece>& pieces() {
  static const std::vector<Piece> all = {
      {"a", Kind::narrow, U'a'},
      {"Z", Kind::narrow, U'Z'},
      {"\u00e9", Kind::narrow, U'\u00e9'},
      {"\u0416", Kind::narrow, U'\u0416'},
      {"\u4e2d", Kind::wide, U'\u4e2d'},
      {"\U0001F600", Kind::wide, U'\U0001F600'},
      {"\u0301", Kind::mark, U'\u0301'},
      {"\u0323", Kind::mark, U'\u0323'},
      {"\u200b", Kind::unseen, 0},
      {"\x80", Kind::narrow, U'\u00c7'},  // a continuation byte alone
      {"\xFF", Kind::narrow, U'\u00a0'},
      {"\x1b", Kind::narrow, U'\u2190'},
      {"\t", Kind::tab, 0},
      {"\r", Kind::control, U'\r'},
      {"\n", Kind::control, U'\n'},
      {"\b", Kind::control, U'\b'},
  };
  return all;
}

struct Box {
  int left, top, right, bottom;
};

class ReferenceConsole {
 public:
  void set_window(const Box& b) {
    window = b;
    x = y = 1;
  }
  void move_cursor(int to_x, int to_y) {
    if (to_x < 1 || to_x > width() || to_y < 1 || to_y > height()) return;
    x = to_x;
    y = to_y;
  }
  // One write of the pieces.
  void write(const std::vector<const Piece*>& text) {
    has_last = false;  // a mark joins a character of this write only
    for (const Piece* piece : text) {
      switch (piece->kind) {
        case Kind::control:
          has_last = false;
          if (piece->character == U'\r') x = 1;
          if (piece->character == U'\n') line_feed();
          if (piece->character == U'\b' && x > 1) --x;
          break;
        case Kind::tab:
          has_last = false;
          x = std::min(width(), ((x - 1) / 8 + 1) * 8 + 1);
          break;
        case Kind::unseen:
          break;
        case Kind::mark:
          if (!has_last) put(U' ', 1);
          if (last_y != 0) add_mark(last_x, last_y, piece->character);
          break;
        case Kind::narrow:
          put(piece->character, 1);
          break;
        case Kind::wide:
          put(piece->character, width() < 2 ? 0 : 2);
          break;
      }
    }
  }
  void clear_to_line_end() {
    for (int wx = x; wx <= width(); ++wx)
      blank(at(wx, y));
    mend_row(window.top + y - 1);
  }

  Grid grid{};
  Box window{1, 1, screen_columns, screen_rows};
  int x = 1, y = 1;

 private:
  int width() const { return window.right - window.left + 1; }
  int height() const { return window.bottom - window.top + 1; }
  Cell& at(int wx, int wy) { return grid[window.top + wy - 2][window.left + wx - 2]; }
  void blank(Cell& cell) { cell = Cell{' ', cell.colour}; }
  // In the character's cell, or, that taken, in the right cell of a wide character.
  void add_mark(int wx, int wy, char32_t mark) {
    Cell& cell = at(wx, wy);
    if (cell.mark == 0) {
      cell.mark = static_cast<char16_t>(mark);
    } else if (cell.part == CellPart::wide_left && at(wx + 1, wy).mark == 0) {
      at(wx + 1, wy).mark = static_cast<char16_t>(mark);
    }
  }
  // cells 0: a wide character that can never fit, drawn as a blank.
  void put(char32_t character, int cells) {
    if (cells == 0) {
      character = U' ';
      cells = 1;
    }
    if (x + cells - 1 > width()) {
      x = 1;
      line_feed();
    }
    if (cells == 1) {
      at(x, y) = Cell{character, 7};
    } else {
      at(x, y) = Cell{character, 7, CellPart::wide_left};
      at(x + 1, y) = Cell{' ', 7, CellPart::wide_right};
    }
    mend_row(window.top + y - 1);
    has_last = true;
    last_x = x;
    last_y = y;
    x += cells;
    if (x > width()) {
      x = 1;
      line_feed();
    }
  }
  // Every half of a wide character without its other half becomes a blank.
  void mend_row(int screen_row) {
    auto& row = grid[screen_row - 1];
    for (int i = 0; i < screen_columns; ++i) {
      const bool left = row[i].part == CellPart::wide_left;
      const bool right = row[i].part == CellPart::wide_right;
      if (left && (i + 1 == screen_columns || row[i + 1].part != CellPart::wide_right))
        blank(row[i]);
      if (right && (i == 0 || row[i - 1].part != CellPart::wide_left)) blank(row[i]);
    }
  }
  void line_feed() {
    if (y < height()) {
      ++y;
      return;
    }
    for (int wy = 1; wy < height(); ++wy)
      for (int wx = 1; wx <= width(); ++wx)
        at(wx, wy) = at(wx, wy + 1);
    for (int wx = 1; wx <= width(); ++wx)
      at(wx, height()) = Cell{' ', 7};
    for (int row = window.top; row <= window.bottom; ++row)
      mend_row(row);
    // The character put last moved up with its row, or off the window (row 0).
    if (has_last && last_y != 0) --last_y;
  }

  bool has_last = false;       // a character was put in this write, after its last control
  int last_x = 0, last_y = 0;  // where it is in the window
};

struct Utf8DifferentialCase {
  const char* name;
  std::vector<Box> windows;
  unsigned seed;
};

std::ostream& operator<<(std::ostream& os, const Utf8DifferentialCase& c) {
  return os << c.name;
}

class Utf8ConsoleDifferentialTest : public ::testing::TestWithParam<Utf8DifferentialCase> {};

TEST_P(Utf8ConsoleDifferentialTest, AgreesWithPlainModel) {
  const Utf8DifferentialCase& c = GetParam();
  ScriptedDevice device;
  Console con(device, CharsetChoice::utf8);
  ReferenceConsole ref;
  std::mt19937 rng(c.seed);
  std::string trace;
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = rng() % 12;
    if (op < 1) {
      const Box& b = c.windows[rng() % c.windows.size()];
      con.set_window(b.left, b.top, b.right, b.bottom);
      ref.set_window(b);
      trace += "window ";
    } else if (op < 3) {
      const int x = 1 + static_cast<int>(rng() % screen_columns);
      const int y = 1 + static_cast<int>(rng() % screen_rows);
      con.move_cursor(x, y);
      ref.move_cursor(x, y);
      trace += "move ";
    } else if (op < 4) {
      con.clear_to_line_end();
      ref.clear_to_line_end();
      trace += "clear ";
    } else {
      std::vector<const Piece*> text;
      std::string bytes;
      const std::size_t count = rng() % 120;
      for (std::size_t i = 0; i < count; ++i) {
        const unsigned pick = rng() % 40;
        const Piece& piece = pieces()[pick < pieces().size() ? pick : pick % 4];
        text.push_back(&piece);
        bytes += piece.bytes;
      }
      con.write(bytes);
      ref.write(text);
      trace += "write " + escaped(bytes) + " ";
    }
    if (trace.size() > 3000) trace.erase(0, trace.size() - 2000);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + trace);
    ASSERT_EQ((Position{con.cursor_column(), con.cursor_row()}), (Position{ref.x, ref.y}));
    for (int y = 1; y <= screen_rows; ++y)
      for (int x = 1; x <= screen_columns; ++x)
        ASSERT_EQ(con.cell(x, y), ref.grid[y - 1][x - 1]) << "cell " << x << "," << y;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Windows, Utf8ConsoleDifferentialTest,
    ::testing::Values(
        Utf8DifferentialCase{"ResultPane", {{1, 6, 80, 24}}, 1},
        Utf8DifferentialCase{"WholeScreenAndPane", {{1, 1, 80, 25}, {1, 6, 80, 24}}, 2},
        Utf8DifferentialCase{"OneRow", {{1, 10, 80, 10}}, 3},
        Utf8DifferentialCase{"Narrow", {{11, 6, 20, 8}, {1, 1, 80, 25}, {5, 3, 7, 9}}, 4},
        Utf8DifferentialCase{"TinyWindows", {{40, 5, 40, 7}, {79, 1, 80, 25}, {1, 1, 80, 25}}, 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarl
