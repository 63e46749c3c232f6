// The console model: cursor movement and wrapping, scrolling inside the active window,
// window and cursor validation, clearing, colours, and the text dump of the grid. The plain
// model the console is held against over random operations is in console_differential_test.cpp.

#include "console/console.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "screen_position.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using console_test::Position;

// A screen rectangle, screen positions from 1.
struct Box {
  int left, top, right, bottom;
  // Lets EXPECT_EQ compare whole rectangles, so one check covers all four edges.
  bool operator==(const Box&) const = default;
};

// Found by GoogleTest when a Box comparison fails, so the report shows the edges instead of raw
// bytes. The form is left,top - right,bottom, for example [11,6 - 20,8].
std::ostream& operator<<(std::ostream& os, const Box& b) {
  return os << "[" << b.left << "," << b.top << " - " << b.right << "," << b.bottom << "]";
}

// The result pane of the display: screen rows 6 to 24, all 80 columns.
constexpr Box result_pane{1, 6, 80, 24};

// text padded with blanks to a full screen row.
std::string padded(std::string text) {
  // resize also cuts, so a text longer than 80 bytes would lose its tail; callers pass at most one
  // row. Bytes count as columns, which holds here because the fixture's console shows one byte per
  // cell.
  text.resize(screen_columns, ' ');
  return text;
}

// GoogleTest builds a new fixture object for each test and each parameter value, so every test
// starts on a fresh device and console and none depends on the order they run in.
class ConsoleModelTest : public ::testing::Test {
 protected:
  // The edges are screen positions, while move_cursor and cursor() count from the window's
  // top-left corner. A successful call also puts the cursor at (1, 1) of the new window.
  void select(const Box& b) { con.set_window(b.left, b.top, b.right, b.bottom); }
  Position cursor() const { return {con.cursor_column(), con.cursor_row()}; }
  // Screen row y as the bytes whose code page 437 glyphs it shows.
  std::string row(int y) {
    // Cells hold glyphs, so each is mapped back to its byte before comparison. Colours are lost on
    // the way; tests that care about colour look at con.cell as well. A stored byte 0 comes back
    // as byte 0 and not as a blank.
    std::string text;
    for (int x = 1; x <= screen_columns; ++x)
      text.push_back(static_cast<char>(cp437_byte_for(con.cell(x, y).glyph)));
    return text;
  }

  // Fills the whole screen with rows of a letter per row ('a' on row 1, 'b' on row 2, ...) in
  // the resting colour, so that any cell a fault touches shows.
  void fill_screen() {
    // The rows are addressed as screen rows, which works only while the window is the whole
    // screen. The window stays that way afterwards, so a test selects its own window after this
    // call, not before.
    con.set_window(1, 1, screen_columns, screen_rows);
    for (int y = 1; y <= screen_rows; ++y) {
      con.move_cursor(1, y);
      // The bottom row gets 79 letters because a glyph in its last cell scrolls the screen at once
      // and would shift every letter up a row. So row 25 is 79 times 'y' with a blank in column
      // 80, an exception the tests using this helper have to allow for.
      con.write(std::string(y == screen_rows ? screen_columns - 1 : screen_columns,
                            static_cast<char>('a' + y - 1)));
    }
  }

  // The active window, found by clearing it in a colour nothing else uses. Destroys the
  // window's content and moves the cursor, so it comes last in a test.
  Box probe_window() {
    // Must fit in the foreground bits, since set_colour drops the rest: with 0x1b the cells would
    // hold 11 and the search below would find nothing. Cells already in this colour outside the
    // window would make the box too large.
    constexpr unsigned char probe_colour = 13;
    con.set_colour(probe_colour);
    con.clear_window();
    // Starts inside out, so the first matching cell sets all four edges through min and max. If no
    // cell matches, the result stays (81, 26, 0, 0), which equals no real window.
    Box box{screen_columns + 1, screen_rows + 1, 0, 0};
    for (int y = 1; y <= screen_rows; ++y) {
      for (int x = 1; x <= screen_columns; ++x) {
        if (con.cell(x, y).colour != probe_colour) continue;
        // Grows the box to take in this cell. Only the outermost cells decide the result, so a gap
        // inside the cleared area would not show here.
        box = {std::min(box.left, x), std::min(box.top, y), std::max(box.right, x),
               std::max(box.bottom, y)};
      }
    }
    return box;
  }

  // Declared before the console because the console is constructed from it; members are built in
  // this order and destroyed in reverse, so the device outlives the console.
  ScriptedDevice device;
  Console con{device};
};

TEST_F(ConsoleModelTest, StartsBlankInRestingColourWithWholeScreenWindow) {
  for (int y = 1; y <= screen_rows; ++y) {
    for (int x = 1; x <= screen_columns; ++x) {
      // ASSERT stops at the first wrong cell, where EXPECT could report up to 2000 failures for
      // one fault.
      ASSERT_EQ(con.cell(x, y), (Cell{' ', resting_colour})) << x << "," << y;
    }
  }
  EXPECT_EQ(cursor(), (Position{1, 1}));
  EXPECT_EQ(con.colour(), resting_colour);
  // Has to come before probe_window, whose clear_window call counts as using the console.
  EXPECT_FALSE(con.used());
  EXPECT_EQ(probe_window(), (Box{1, 1, 80, 25}));
}

// Where the cursor ends after a write, from a given start in a given window.
struct CursorCase {
  const char* name;
  Box window;
  // Start and end are counted from the window's corner: in a window whose left edge is column 11,
  // x = 7 is screen column 17.
  Position start;
  std::string bytes;
  Position end;
};

// Adds a case table to the fixture; the tests read their row of it with GetParam().
class WriteCursorTest : public ConsoleModelTest,
                        public ::testing::WithParamInterface<CursorCase> {};

TEST_P(WriteCursorTest, LeavesCursorWhereExpected) {
  const CursorCase& c = GetParam();
  select(c.window);
  con.move_cursor(c.start.x, c.start.y);
  // move_cursor ignores a position outside the window, so a mistyped start would leave the cursor
  // at (1, 1). Stopping here keeps such a case from passing or failing for the wrong reason.
  ASSERT_EQ(cursor(), c.start);
  con.write(c.bytes);
  EXPECT_EQ(cursor(), c.end);
}

constexpr Box whole_screen{1, 1, 80, 25};
// Window position (1, 1) is screen (11, 6) and (10, 3) is screen (20, 8). It touches no screen
// edge, so a change that leaks out on any side lands on visible cells.
constexpr Box narrow{11, 6, 20, 8};  // 10 columns, 3 rows

// Wrapping happens as soon as the last column is filled, not when the next glyph arrives. From (8,
// 1) in the narrow window, a, b and c fill columns 8 to 10, d and e go to row 2, and the cursor
// ends at (3, 2). With 35 glyphs the 30th fills the window and scrolls it, the last five go on the
// bottom row, and the cursor ends at (6, 3). Byte zero is built with a count because a string made
// from the literal "\0" would be empty.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteCursorTest,
    ::testing::Values(
        CursorCase{"CarriageReturnToLeftEdgeSameRow", whole_screen, {40, 3}, "\r", {1, 3}},
        CursorCase{"CarriageReturnInSubWindow", narrow, {7, 2}, "\r", {1, 2}},
        CursorCase{"LineFeedDownSameColumn", whole_screen, {40, 3}, "\n", {40, 4}},
        CursorCase{"LineFeedOnBottomRowStaysThere", narrow, {4, 3}, "\n", {4, 3}},
        CursorCase{"LineFeedOnScreenBottomStaysThere", whole_screen, {9, 25}, "\n", {9, 25}},
        CursorCase{"BackspaceOneLeft", whole_screen, {5, 2}, "\b", {4, 2}},
        CursorCase{"BackspaceStopsAtLeftEdge", whole_screen, {2, 2}, "\b\b\b", {1, 2}},
        CursorCase{"BackspaceStopsAtSubWindowEdge", narrow, {1, 2}, "\b", {1, 2}},
        CursorCase{"BackspaceDoesNotGoUpARow", narrow, {1, 3}, "\b", {1, 3}},
        CursorCase{"BellLeavesCursor", whole_screen, {5, 2}, "\a", {5, 2}},
        CursorCase{"TabIsOneGlyph", whole_screen, {5, 2}, "\t", {6, 2}},
        CursorCase{"EscapeIsOneGlyph", whole_screen, {5, 2}, "\x1b", {6, 2}},
        CursorCase{"DeleteIsOneGlyph", whole_screen, {5, 2}, "\x7f", {6, 2}},
        CursorCase{"ByteAbove127IsOneGlyph", whole_screen, {5, 2}, "\xff", {6, 2}},
        CursorCase{"ByteZeroIsOneGlyph", whole_screen, {5, 2}, std::string(1, '\0'), {6, 2}},
        CursorCase{"CrLfStartsNextRow", whole_screen, {30, 7}, "\r\n", {1, 8}},
        CursorCase{
            "SeventyNineCharactersStayOnRow", whole_screen, {1, 1}, std::string(79, 'x'), {80, 1}},
        CursorCase{
            "EightyCharactersWrapAtOnce", whole_screen, {1, 1}, std::string(80, 'x'), {1, 2}},
        CursorCase{"EightyCharactersAndLineFeedTakeTwoRows",
                   whole_screen,
                   {1, 1},
                   std::string(80, 'x') + "\n",
                   {1, 3}},
        CursorCase{"WindowWidthWrapsInSubWindow", narrow, {1, 1}, std::string(10, 'x'), {1, 2}},
        CursorCase{"WrapContinuesOnNextRow", narrow, {8, 1}, "abcde", {3, 2}},
        CursorCase{"LastCellOfBottomRowStaysOnBottomRow", narrow, {10, 3}, "x", {1, 3}},
        CursorCase{"WrapWithScrollKeepsBottomRow", narrow, {1, 1}, std::string(35, 'x'), {6, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

// What screen row 1 holds after a write from (1, 1) on a fresh console.
struct RowCase {
  const char* name;
  std::string bytes;
  std::string row1;
};

class WriteRowTest : public ConsoleModelTest, public ::testing::WithParamInterface<RowCase> {};

TEST_P(WriteRowTest, StoresGlyphs) {
  con.write(GetParam().bytes);
  EXPECT_EQ(row(1), padded(GetParam().row1));
  // No case here reaches column 80, so anything on row 2 would mean a byte was taken for a line
  // feed or a wrap.
  EXPECT_EQ(row(2), padded(""));
}

// The longer cases put a control byte at different places in the groups of eight: in "abcdefg\rX"
// it is the last byte of the first group, in "abcdefgh\bX" the first of the second, and in
// "abcdefghijkl\amn" it falls in the seven bytes left after one full group. Byte 14 is the first
// value above carriage return (13), so it must be stored as a glyph. Texts with a byte zero give
// their length, or they would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Rules, WriteRowTest,
    ::testing::Values(RowCase{"PlainText", "Quarl", "Quarl"},
                      RowCase{"BackspaceErasesNothing", "ab\b", "ab"},
                      RowCase{"BackspaceThenOverwrite", "ab\bX", "aX"},
                      RowCase{"BackspaceAtEdgeThenOverwrite", "a\b\b\bX", "X"},
                      RowCase{"BellWritesNothing", "a\ab", "ab"},
                      RowCase{"CarriageReturnThenOverwrite", "abc\rX", "Xbc"},
                      RowCase{"TabStoredAsByte", "a\tb", "a\tb"},
                      RowCase{"ControlBytesStored", "\x01\x1b\x7f", "\x01\x1b\x7f"},
                      RowCase{"HighBytesStored", "\xcd\xc4\xff", "\xcd\xc4\xff"},
                      RowCase{"ByteZeroStored", std::string("a\0b", 3), std::string("a\0b", 3)},
                      // Longer texts, where the bytes are looked at eight at a time.
                      RowCase{"CarriageReturnAfterTwoWords", "abcdefghijklmnopq\rXY",
                              "XYcdefghijklmnopq"},
                      RowCase{"BackspaceRightAfterWord", "abcdefgh\bX", "abcdefgX"},
                      RowCase{"BellInLastBytes", "abcdefghijkl\amn", "abcdefghijklmn"},
                      RowCase{"SevenGlyphsThenCarriageReturn", "abcdefg\rX", "Xbcdefg"},
                      RowCase{"GlyphsBelow14AmongText", "abcdef\t\x0ehijklmnop\x01\x0e\x0bqrs",
                              "abcdef\t\x0ehijklmnop\x01\x0e\x0bqrs"},
                      RowCase{"Byte14AfterCarriageReturn", "abcdefghij\r\x0eZ", "\x0eZcdefghij"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleModelTest, BellRingsOncePerByte) {
  con.write("\a\a");
  // The bell byte arrives as an argument, not in the format, so this shows that formatted text
  // goes through the same control handling as write.
  con.print("%s", "\a");
  EXPECT_EQ(device.bells(), 3);
}

TEST_F(ConsoleModelTest, LineFeedKeepsColumnOnNextRow) {
  // After "ab" the cursor is in column 3. The line feed changes only the row, so "cd" lands in
  // columns 3 and 4 of row 2.
  con.write("ab\ncd");
  EXPECT_EQ(row(1), padded("ab"));
  EXPECT_EQ(row(2), padded("  cd"));
}

TEST_F(ConsoleModelTest, EightyCharactersThenLineFeedLeaveEmptyRow) {
  // The 80th 'x' already moves the cursor to (1, 2); the line feed then goes from row 2 to row 3,
  // leaving row 2 blank.
  con.write(std::string(80, 'x') + "\nnext");
  EXPECT_EQ(row(1), std::string(80, 'x'));
  EXPECT_EQ(row(2), padded(""));
  EXPECT_EQ(row(3), padded("next"));
}

TEST_F(ConsoleModelTest, WrapInSubWindowStaysInsideIt) {
  select(narrow);
  // Thirteen glyphs in ten columns: ten fill the first row and three follow. The ten blanks
  // expected at the left of each row show that the wrap returns to screen column 11, not to column
  // 1.
  con.write("0123456789ABC");
  EXPECT_EQ(row(6), padded(std::string(10, ' ') + "0123456789"));
  EXPECT_EQ(row(7), padded(std::string(10, ' ') + "ABC"));
}

TEST_F(ConsoleModelTest, ScrollMovesOnlyTheWindow) {
  // Filling comes before selecting the window, as fill_screen makes the whole screen the window
  // again.
  fill_screen();
  select(narrow);
  // Only a line feed on the bottom row scrolls; from a higher row it would just move the cursor.
  con.move_cursor(1, 3);
  con.write("\n");  // rows 6 to 8 of columns 11 to 20: f g h -> g h blank

  for (int y = 1; y <= screen_rows; ++y) {
    const char letter = static_cast<char>('a' + y - 1);
    // Rows the window does not cross must be untouched over their full width. Row 25 is expected
    // with 79 letters, as fill_screen left it.
    if (y < 6 || y > 8) {
      EXPECT_EQ(row(y), padded(std::string(y == screen_rows ? 79 : 80, letter))) << "row " << y;
      continue;
    }
    // Columns 11 to 20 hold the row below; the bottom row of the window is blank.
    const std::string inside = y == 8 ? std::string(10, ' ') : std::string(10, letter + 1);
    // On row 6 this is ten 'f', ten 'g', sixty 'f'. Row 8 gets blanks and not the 'i' of row 9,
    // because that row lies outside the window.
    EXPECT_EQ(row(y), std::string(10, letter) + inside + std::string(60, letter)) << "row " << y;
  }
  EXPECT_EQ(cursor(), (Position{1, 3}));
}

TEST_F(ConsoleModelTest, ScrollCarriesColoursAndBlanksBottomRowInCurrentColour) {
  select(narrow);
  con.set_colour(4);
  // The carriage return is needed beside the line feed, which alone would keep the column and
  // start "green" in column 4 of the window.
  con.write("red\r\n");
  con.set_colour(2);
  con.write("green\r\n");
  con.set_colour(5);
  con.write("x\n");  // on the bottom row: scrolls, and "red" is lost

  EXPECT_EQ(row(6), padded(std::string(10, ' ') + "green"));
  EXPECT_EQ(con.cell(11, 6).colour, 2);
  EXPECT_EQ(row(7), padded(std::string(10, ' ') + "x"));
  EXPECT_EQ(con.cell(11, 7).colour, 5);
  EXPECT_EQ(row(8), padded(""));
  // Checked cell by cell because row() compares glyphs only: the new bottom row takes colour 5, in
  // force at the scroll, not the 2 or 4 of the rows above.
  for (int x = 11; x <= 20; ++x)
    EXPECT_EQ(con.cell(x, 8), (Cell{' ', 5})) << x;
  EXPECT_EQ(con.cell(10, 8).colour, resting_colour);  // outside the window
  EXPECT_EQ(con.cell(21, 8).colour, resting_colour);
}

TEST_F(ConsoleModelTest, LastCellOfBottomRowScrollsAtOnce) {
  select(narrow);
  con.move_cursor(10, 3);
  con.write("Z");
  // Written at screen (20, 8), the bottom right cell of the window. Filling it wraps past the
  // bottom row, so the window scrolls before write returns.
  EXPECT_EQ(con.cell(20, 7).glyph, 'Z');  // moved up one row
  EXPECT_EQ(con.cell(20, 8).glyph, ' ');
  EXPECT_EQ(cursor(), (Position{1, 3}));
}

TEST_F(ConsoleModelTest, LastCellOfScreenScrollsWholeScreen) {
  con.write("top");
  con.move_cursor(80, 25);
  con.write("Z");
  EXPECT_EQ(row(1), padded(""));  // "top" scrolled off
  EXPECT_EQ(con.cell(80, 24).glyph, 'Z');
  EXPECT_EQ(row(25), padded(""));
  EXPECT_EQ(cursor(), (Position{1, 25}));
}

// The longest line read (511 bytes) in the result pane.
struct PaneCase {
  const char* name;
  std::string line;
  // Counts the rows that hold text, not those the cursor passed: 80 characters and a line feed use
  // one row, yet the cursor ends on row 3.
  int rows_used;
  Position end;
};

class ConsoleLongLineTest : public ConsoleModelTest,
                            public ::testing::WithParamInterface<PaneCase> {};

TEST_P(ConsoleLongLineTest, TakesSevenRowsOfResultPane) {
  select(result_pane);
  // The cursor is already in column 1, so the carriage return moves nothing here; the line then
  // goes through the formatting path as one argument.
  con.print("\r%s", GetParam().line.c_str());
  // Only asks that each row holds something; the cursor check below pins the exact length. With
  // seven rows used, this covers screen rows 6 to 12 and the next loop 13 to 24.
  for (int y = 6; y < 6 + GetParam().rows_used; ++y)
    EXPECT_NE(row(y), padded("")) << y;
  for (int y = 6 + GetParam().rows_used; y <= 24; ++y)
    EXPECT_EQ(row(y), padded("")) << y;
  EXPECT_EQ(cursor(), GetParam().end);
}

// 510 is 6 * 80 + 30, so the text ends in column 30 of the seventh row, the cursor stands in
// column 31, and the line feed takes it to (31, 8). With 511 characters and no line feed it stays
// on the seventh row, in column 32.
INSTANTIATE_TEST_SUITE_P(
    Pane, ConsoleLongLineTest,
    ::testing::Values(PaneCase{"WithLineFeed", std::string(510, 'a') + "\n", 7, {31, 8}},
                      PaneCase{"PieceWithoutLineFeed", std::string(511, 'a'), 7, {32, 7}},
                      PaneCase{
                          "EightyCharactersWithLineFeed", std::string(80, 'a') + "\n", 1, {1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleModelTest, PrintFormatsValues) {
  // Line feed and carriage return work in either order: the first moves down in the same column,
  // the second goes to the left edge, so the next print starts at (1, 2).
  con.print("\r@line: %ld\n\r", 42L);
  con.print("First=%ld %s%c", 7L, "x", 'y');
  EXPECT_EQ(row(1), padded("@line: 42"));
  EXPECT_EQ(row(2), padded("First=7 xy"));
}

TEST_F(ConsoleModelTest, PrintOfEmptyTextIsNoUse) {
  // The format is not empty but its result is, and the result is what counts, as with an empty
  // write.
  con.print("%s", "");
  EXPECT_FALSE(con.used());
}

// Texts around and far beyond the size of the formatting buffer arrive whole: n characters
// from (1, 1) on the whole screen, the last one a 'Z'.
class ConsoleLongPrintTest : public ConsoleModelTest, public ::testing::WithParamInterface<int> {};

TEST_P(ConsoleLongPrintTest, WritesEveryByte) {
  const int n = GetParam();
  const std::string text = std::string(n - 1, 'a') + "Z";
  con.print("%s", text.c_str());
  // For n = 1024 this is 1023: 1023 % 80 is 63 and 1023 / 80 is 12, so the 'Z' is in column 64 of
  // row 13 and the cursor follows in column 65.
  const int last = n - 1;  // index of the 'Z' among the cells written
  EXPECT_EQ(con.cell(last % 80 + 1, last / 80 + 1).glyph, 'Z');
  // The cell under the 'Z' must still be blank. This reads one row further down, so n may be at
  // most 1920, or the row would be 26.
  EXPECT_EQ(con.cell(last % 80 + 1, last / 80 + 1 + 1).glyph, ' ');
  EXPECT_EQ(cursor(), (Position{n % 80 + 1, n / 80 + 1}));
  EXPECT_EQ(row(1), std::string(80, 'a'));
}

// The first three lengths lie just below, at and just above 1024. 1900 is far beyond it but ends
// on row 24, so nothing scrolls and the position arithmetic of the test holds.
INSTANTIATE_TEST_SUITE_P(Buffer, ConsoleLongPrintTest, ::testing::Values(1023, 1024, 1025, 1900));

TEST_F(ConsoleModelTest, PrintLongerThanScreenScrolls) {
  // The 2000th 'a' fills the last cell and scrolls once, leaving 24 full rows and an empty bottom
  // row for "END". The temporary string lives until the call returns, so its c_str() pointer stays
  // valid throughout.
  con.print("%s%s", std::string(2000, 'a').c_str(), "END");
  for (int y = 1; y <= 24; ++y)
    EXPECT_EQ(row(y), std::string(80, 'a')) << y;
  EXPECT_EQ(row(25), padded("END"));
  EXPECT_EQ(cursor(), (Position{4, 25}));
}

// An invalid set_window leaves both the window and the cursor as they were.
class ConsoleInvalidWindowTest : public ConsoleModelTest,
                                 public ::testing::WithParamInterface<Box> {};

TEST_P(ConsoleInvalidWindowTest, IsIgnored) {
  select(narrow);
  // A place other than (1, 1), so that a rejected call that still homed the cursor would be
  // noticed.
  con.move_cursor(3, 2);
  const Box b = GetParam();
  con.set_window(b.left, b.top, b.right, b.bottom);
  EXPECT_EQ(cursor(), (Position{3, 2}));
  // Comes after the cursor check, since probing moves the cursor.
  EXPECT_EQ(probe_window(), narrow);
}

// The boxes step just past each screen edge, reverse left and right or top and bottom by one, or
// lie wholly off the screen. Equal edges are not among them: a window one cell wide or high is
// valid.
INSTANTIATE_TEST_SUITE_P(Bounds, ConsoleInvalidWindowTest,
                         ::testing::Values(Box{0, 1, 80, 25}, Box{1, 0, 80, 25}, Box{1, 1, 81, 25},
                                           Box{1, 1, 80, 26}, Box{-1, 1, 80, 25}, Box{10, 1, 9, 25},
                                           Box{1, 10, 80, 9}, Box{81, 1, 81, 1}, Box{1, 26, 1, 26},
                                           Box{0, 0, 0, 0}));

class ConsoleValidWindowTest : public ConsoleModelTest,
                               public ::testing::WithParamInterface<Box> {};

TEST_P(ConsoleValidWindowTest, BecomesWindowWithCursorAtTopLeft) {
  // Moves away from (1, 1) first; otherwise the cursor check would pass even if set_window left
  // the cursor alone.
  con.move_cursor(40, 12);
  const Box b = GetParam();
  con.set_window(b.left, b.top, b.right, b.bottom);
  EXPECT_EQ(cursor(), (Position{1, 1}));
  con.write("Q");
  // In a window of one cell the glyph scrolls away at once; elsewhere it stays at top-left.
  const bool single_cell = b.left == b.right && b.top == b.bottom;
  EXPECT_EQ(con.cell(b.left, b.top).glyph, single_cell ? ' ' : 'Q');
  EXPECT_EQ(probe_window(), b);
}

// One-cell windows in two opposite corners are the smallest windows at both limits of the screen;
// the full screen is the largest.
INSTANTIATE_TEST_SUITE_P(Bounds, ConsoleValidWindowTest,
                         ::testing::Values(Box{1, 1, 80, 25}, Box{1, 1, 1, 1}, Box{80, 25, 80, 25},
                                           Box{1, 3, 80, 4}, Box{1, 6, 80, 24}, Box{1, 24, 80, 25},
                                           narrow));

// move_cursor inside a window of 10 columns and 3 rows, from (4, 2).
struct MoveCase {
  Position to;
  Position end;
};

class ConsoleMoveCursorTest : public ConsoleModelTest,
                              public ::testing::WithParamInterface<MoveCase> {};

TEST_P(ConsoleMoveCursorTest, MovesOnlyInsideWindow) {
  select(narrow);
  con.move_cursor(4, 2);
  // A refused move is dropped whole, not clamped: (11, 1) leaves the cursor at (4, 2), not at (10,
  // 1), even though the row was in range.
  con.move_cursor(GetParam().to.x, GetParam().to.y);
  EXPECT_EQ(cursor(), GetParam().end);
}

// (80, 25) is a real screen position but is refused, as the limits are those of the 10 by 3
// window.
INSTANTIATE_TEST_SUITE_P(Bounds, ConsoleMoveCursorTest,
                         ::testing::Values(MoveCase{{1, 1}, {1, 1}}, MoveCase{{10, 3}, {10, 3}},
                                           MoveCase{{10, 1}, {10, 1}}, MoveCase{{0, 1}, {4, 2}},
                                           MoveCase{{1, 0}, {4, 2}}, MoveCase{{0, 0}, {4, 2}},
                                           MoveCase{{11, 1}, {4, 2}}, MoveCase{{1, 4}, {4, 2}},
                                           MoveCase{{-1, 2}, {4, 2}}, MoveCase{{80, 25}, {4, 2}}));

TEST_F(ConsoleModelTest, MoveCursorReachesScreenCornersOnWholeScreen) {
  con.move_cursor(80, 25);
  EXPECT_EQ(cursor(), (Position{80, 25}));
  con.move_cursor(81, 25);
  EXPECT_EQ(cursor(), (Position{80, 25}));
}

TEST_F(ConsoleModelTest, ClearWindowBlanksOnlyWindowInCurrentColour) {
  fill_screen();
  select(narrow);
  // Starts away from the corner so the check for (1, 1) shows that clearing homes the cursor.
  con.move_cursor(5, 3);
  con.set_colour(3);
  con.clear_window();
  EXPECT_EQ(cursor(), (Position{1, 1}));
  for (int y = 1; y <= screen_rows; ++y) {
    for (int x = 1; x <= screen_columns; ++x) {
      const bool inside = x >= 11 && x <= 20 && y >= 6 && y <= 8;
      if (inside) {
        EXPECT_EQ(con.cell(x, y), (Cell{' ', 3})) << x << "," << y;
      } else if (!(x == 80 && y == 25)) {
        EXPECT_EQ(con.cell(x, y), (Cell{static_cast<unsigned char>('a' + y - 1), 7}))
            << x << "," << y;
      }
    }
  }
}

TEST_F(ConsoleModelTest, ClearToLineEndBlanksToWindowEdgeAndKeepsCursor) {
  fill_screen();
  select(narrow);
  con.move_cursor(4, 2);
  con.set_colour(5);
  con.clear_to_line_end();
  EXPECT_EQ(cursor(), (Position{4, 2}));
  // Window column 4 is screen column 11 + 4 - 1 = 14, so 13 letters stay on the left, columns 14
  // to 20 are blanked, and the 60 letters right of the window stay.
  EXPECT_EQ(row(7), std::string(13, 'g') + std::string(7, ' ') + std::string(60, 'g'));
  for (int x = 14; x <= 20; ++x)
    EXPECT_EQ(con.cell(x, 7).colour, 5) << x;
  // The cells just left and right of the blanked run keep their colour, so the clear is exact at
  // both ends for colour as well as glyphs.
  EXPECT_EQ(con.cell(13, 7).colour, resting_colour);
  EXPECT_EQ(con.cell(21, 7).colour, resting_colour);
  EXPECT_EQ(row(6), padded(std::string(80, 'f')));
  EXPECT_EQ(row(8), padded(std::string(80, 'h')));
}

TEST_F(ConsoleModelTest, ClearToLineEndFromLastColumnBlanksOneCell) {
  con.move_cursor(79, 1);
  con.write("yz");
  // Writing 'z' in column 80 wrapped the cursor to row 2, so it has to be brought back before the
  // clear.
  con.move_cursor(80, 1);
  con.clear_to_line_end();
  EXPECT_EQ(row(1), padded(std::string(78, ' ') + "y"));
  EXPECT_EQ(cursor(), (Position{80, 1}));
}

TEST_F(ConsoleModelTest, ColourStoredPerCell) {
  con.set_colour(4);
  con.write("a");
  con.set_colour(15);
  con.write("b");
  con.set_colour(resting_colour);
  // After 'c' the cursor is in column 4; two backspaces take it to column 2, so the next write
  // replaces 'b'. They recolour nothing: 'c' keeps 7.
  con.write("c\b\b");
  con.set_colour(1);
  con.write("B");  // overwriting takes the new colour
  EXPECT_EQ(con.cell(1, 1), (Cell{'a', 4}));
  EXPECT_EQ(con.cell(2, 1), (Cell{'B', 1}));
  EXPECT_EQ(con.cell(3, 1), (Cell{'c', 7}));
  EXPECT_EQ(con.cell(4, 1), (Cell{' ', 7}));
}

TEST_F(ConsoleModelTest, SetColourKeepsForegroundBitsOnly) {
  con.set_colour(15);
  EXPECT_EQ(con.colour(), 15);
  con.set_colour(0);
  EXPECT_EQ(con.colour(), 0);
  // 0x1b is 16 + 11, and only the low four bits, 11, are kept.
  con.set_colour(0x1b);  // a background bit set: foreground 11 stays
  EXPECT_EQ(con.colour(), 11);
  con.write("x");
  EXPECT_EQ(con.cell(1, 1).colour, 11);
}

// Which operations count as using the console.
struct UseCase {
  const char* name;
  // A plain function pointer, so only lambdas without captures fit. The case table exists before
  // any fixture does, and each action is handed the fixture's console when its test runs.
  void (*run)(Console&);
  bool used;
};

class ConsoleUsedTest : public ConsoleModelTest, public ::testing::WithParamInterface<UseCase> {};

TEST_P(ConsoleUsedTest, TellsWhetherConsoleWasUsed) {
  GetParam().run(con);
  EXPECT_EQ(con.used(), GetParam().used);
}

// Bytes that draw nothing, such as a carriage return or a bell, count as use, and so do both
// clears. Choosing a window, a cursor position or a colour does not, since these only prepare
// later output.
INSTANTIATE_TEST_SUITE_P(
    Operations, ConsoleUsedTest,
    ::testing::Values(UseCase{"Nothing", [](Console&) {}, false},
                      UseCase{"EmptyWrite", [](Console& c) { c.write(""); }, false},
                      UseCase{"WindowCursorColour",
                              [](Console& c) {
                                // Rows 3 and 4 give a window two rows high, so the move to (2, 2)
                                // below is accepted and a real cursor move is tested.
                                c.set_window(1, 3, 80, 4);
                                c.move_cursor(2, 2);
                                c.set_colour(4);
                              },
                              false},
                      UseCase{"Text", [](Console& c) { c.print("x"); }, true},
                      UseCase{"CarriageReturnOnly", [](Console& c) { c.write("\r"); }, true},
                      UseCase{"BellOnly", [](Console& c) { c.write("\a"); }, true},
                      UseCase{"ClearWindow", [](Console& c) { c.clear_window(); }, true},
                      UseCase{"ClearToLineEnd", [](Console& c) { c.clear_to_line_end(); }, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleModelTest, RowTextViewsOfDifferentRowsStayApart) {
  con.write("one\r\ntwo");
  // Both views are taken before either is compared: if the second call reused the first one's
  // storage, the first view would then show "two".
  const std::string_view first = con.row_text(1);
  const std::string_view second = con.row_text(2);
  EXPECT_EQ(first, padded("one"));
  EXPECT_EQ(second, padded("two"));
}

TEST_F(ConsoleModelTest, FinishHandsGridAndUseToDevice) {
  // Without this write the console would count as unused, and used_at_finish would have nothing to
  // tell.
  con.write("x");
  con.finish();
  EXPECT_TRUE(device.finished());
  EXPECT_TRUE(device.used_at_finish());
}

// grid_dump, on grids built directly.
struct DumpCase {
  const char* name;
  // Rows not listed stay blank. Row numbers must be 1 to 25 and texts at most 80 bytes, as the
  // test indexes the grid with them directly.
  std::vector<std::pair<int, std::string>> rows;  // screen row from 1, bytes from column 1
  std::string dump;
};

class GridDumpTest : public ::testing::TestWithParam<DumpCase> {};

TEST_P(GridDumpTest, DumpsRowsAsUtf8) {
  Grid grid{};
  for (const auto& [y, bytes] : GetParam().rows) {
    for (std::size_t x = 0; x < bytes.size(); ++x) {
      // The cast comes first because char may be signed: byte 0xff would otherwise be passed on as
      // a negative value.
      grid[y - 1][x].glyph = cp437_glyph(static_cast<unsigned char>(bytes[x]));
    }
  }
  EXPECT_EQ(grid_dump(grid), GetParam().dump);
}

// Each row kept ends in a line feed, and the dump stops after the last row that is not blank, so
// text on row 25 alone follows 24 empty lines. Byte 0 counts as a blank and is trimmed at the end
// of a row. Byte 0xff looks empty too, but its glyph is the no-break space U+00A0, so a row
// holding only that is kept.
INSTANTIATE_TEST_SUITE_P(
    Rows, GridDumpTest,
    ::testing::Values(
        DumpCase{"AllBlankIsEmpty", {}, ""},
        DumpCase{"TrailingBlanksRemoved", {{1, "abc   "}}, "abc\n"},
        DumpCase{"InnerAndLeadingBlanksKept", {{1, "  a  b  "}}, "  a  b\n"},
        DumpCase{"LeadingEmptyRowsKept", {{3, "x"}}, "\n\nx\n"},
        DumpCase{"InnerEmptyRowKept", {{1, "a"}, {3, "c"}}, "a\n\nc\n"},
        DumpCase{"TrailingEmptyRowsLeftOut", {{1, "a"}, {2, "   "}}, "a\n"},
        DumpCase{"LastRow", {{25, "end"}}, std::string(24, '\n') + "end\n"},
        DumpCase{"FullRow", {{1, std::string(80, 'w')}}, std::string(80, 'w') + "\n"},
        DumpCase{"LineDrawing", {{1, "\xcd\xc4"}}, "\u2550\u2500\n"},
        DumpCase{"ControlGlyphs", {{1, "\x01\t"}}, "\u263a\u25cb\n"},
        DumpCase{"ByteFF", {{1, "\xff"}, {2, "a"}}, "\u00a0\na\n"},
        DumpCase{"ByteZeroAsBlank", {{1, std::string("a\0b", 3)}}, "a b\n"},
        DumpCase{"TrailingBlanksOfByteZeroRemoved", {{1, std::string("a\0 \0", 4)}}, "a\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Cells of UTF-8 text: a wide character once, marks after their character, and trailing
// blanks cut after a wide character too.
TEST(GridDumpUtf8, CharactersOnceWithTheirMarks) {
  Grid grid{};
  grid[0][0] = Cell{U'\u4e2d', 7, CellPart::wide_left};
  // The right half carries a blank as its glyph, but the dump must not print it: the expected text
  // has 'e' directly after the wide character.
  grid[0][1] = Cell{' ', 7, CellPart::wide_right};
  grid[0][2] = Cell{'e'};
  grid[0][2].mark = u'\u0301';
  // Indexes 78 and 79 are the last two columns, so the row ends in a right half. It must not be
  // trimmed as a trailing blank, or its mark would be lost.
  grid[1][78] = Cell{U'\U0001F600', 7, CellPart::wide_left};
  grid[1][79] = Cell{' ', 7, CellPart::wide_right, u'\u0301'};  // a second mark
  grid[2][0].mark = u'\u0301';                                  // a mark on a blank is no blank
  EXPECT_EQ(grid_dump(grid),
            "\u4e2de\u0301\n" + std::string(78, ' ') + "\U0001F600\u0301\n \u0301\n");
}

TEST(GridDumpColours, BlanksInAnyColourAreTrimmed) {
  Grid grid{};
  grid[0][0].glyph = 'a';
  grid[0][1].colour = 4;
  // Colour alone does not make a cell count as content: row 2 holds only a coloured blank, so it
  // is left out of the dump.
  grid[1][5].colour = 2;
  EXPECT_EQ(grid_dump(grid), "a\n");
}

}  // namespace
}  // namespace quarl
