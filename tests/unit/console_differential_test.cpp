// The console model against a plain model of its rules, written from the rules alone, for text
// in code page 437 and in UTF-8 alike: random writes, windows, cursor moves, clears and colours,
// after each of which the two screens must agree.

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/cp437.h"
#include "platform_test_util.h"
#include "screen_position.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using platform_test::escaped;

using console_test::Position;

// A screen rectangle, screen positions from 1.
struct Box {
  int left, top, right, bottom;
};

// What the text is made of, each piece with what it shows, so that the model needs no decoder:
// in code page 437 every byte is one (a glyph but for CR, LF, BS and BEL), in UTF-8 the pieces
// are chosen so that no two of them joined make a sequence that neither is.
enum class Kind { narrow, wide, mark, unseen, tab, control };
struct Piece {
  std::string bytes;
  Kind kind;
  char32_t character;  // what a narrow or wide piece shows, the mark, or the control byte
};

// A plain model of the console: every scroll moves each cell of the window up one row, as on the
// PC's text screen, whatever the window's width; a character goes where the cursor stands, on
// the next row when it does not fit; a combining mark goes with the character before it in the
// same write; whatever is left of a wide character without its other half becomes a blank.
class ReferenceConsole {
 public:
  void set_window(const Box& b) {
    if (b.left < 1 || b.left > b.right || b.right > screen_columns) return;
    if (b.top < 1 || b.top > b.bottom || b.bottom > screen_rows) return;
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
          if (piece->character == U'\a') ++bells;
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
  void clear_window() {
    for (int wy = 1; wy <= height(); ++wy)
      blank_row(wy, 1);
    x = y = 1;
  }
  void clear_to_line_end() { blank_row(y, x); }
  void set_colour(int c) { colour = static_cast<unsigned char>(c & 15); }
  // The cursor in screen positions.
  Position screen_cursor() const { return {window.left + x - 1, window.top + y - 1}; }

  Grid grid{};
  Box window{1, 1, screen_columns, screen_rows};
  int x = 1, y = 1;  // inside the window
  unsigned char colour = resting_colour;
  int bells = 0;

 private:
  int width() const { return window.right - window.left + 1; }
  int height() const { return window.bottom - window.top + 1; }
  // The cell at window column wx, row wy (from 1).
  Cell& at(int wx, int wy) { return grid[window.top + wy - 2][window.left + wx - 2]; }
  // Window row wy from column from_wx to the window's right edge, in the current colour.
  void blank_row(int wy, int from_wx) {
    for (int wx = from_wx; wx <= width(); ++wx)
      at(wx, wy) = Cell{' ', colour};
    mend_row(window.top + wy - 1);
  }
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
      at(x, y) = Cell{character, colour};
    } else {
      at(x, y) = Cell{character, colour, CellPart::wide_left};
      at(x + 1, y) = Cell{' ', colour, CellPart::wide_right};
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
  // Every half of a wide character without its other half becomes a blank, in its own colour.
  void mend_row(int screen_row) {
    auto& row = grid[screen_row - 1];
    for (int i = 0; i < screen_columns; ++i) {
      const bool left = row[i].part == CellPart::wide_left;
      const bool right = row[i].part == CellPart::wide_right;
      if (left && (i + 1 == screen_columns || row[i + 1].part != CellPart::wide_right))
        row[i] = Cell{' ', row[i].colour};
      if (right && (i == 0 || row[i - 1].part != CellPart::wide_left))
        row[i] = Cell{' ', row[i].colour};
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
    for (int row = window.top; row < window.bottom; ++row)
      mend_row(row);
    blank_row(height(), 1);
    // The character put last moved up with its row, or off the window (row 0).
    if (has_last && last_y != 0) --last_y;
  }

  bool has_last = false;       // a character was put in this write, after its last control
  int last_x = 0, last_y = 0;  // where it is in the window
};

// ----- Random text -----------------------------------------------------------------------------

// Code page 437: mostly glyphs, with enough line feeds to scroll often and the other control
// bytes mixed in.
std::string random_cp437_bytes(std::mt19937& rng) {
  std::string bytes(rng() % 200, ' ');
  for (char& c : bytes) {
    const unsigned pick = rng() % 40;
    if (pick < 4) {
      c = '\n';
    } else if (pick < 6) {
      c = '\r';
    } else if (pick < 7) {
      c = '\b';
    } else if (pick < 8) {
      c = '\a';
    } else {
      c = static_cast<char>(rng() % 256);
    }
  }
  return bytes;
}

// Every byte of code page 437 as a piece: CR, LF, BS and BEL act, every other byte is its glyph.
const std::vector<Piece>& cp437_pieces() {
  static const std::vector<Piece> all = [] {
    std::vector<Piece> bytes;
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const bool acts = b == '\r' || b == '\n' || b == '\b' || b == '\a';
      bytes.push_back(Piece{std::string(1, static_cast<char>(byte)),
                            acts ? Kind::control : Kind::narrow,
                            acts ? char32_t(b) : cp437_glyph(byte)});
    }
    return bytes;
  }();
  return all;
}

std::vector<const Piece*> cp437_text(std::mt19937& rng) {
  std::vector<const Piece*> text;
  for (const char c : random_cp437_bytes(rng))
    text.push_back(&cp437_pieces()[static_cast<unsigned char>(c)]);
  return text;
}

const std::vector<Piece>& utf8_pieces() {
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
      {"\a", Kind::control, U'\a'},
  };
  return all;
}

// Mostly the first four pieces, narrow characters of one and two bytes.
std::vector<const Piece*> utf8_text(std::mt19937& rng) {
  std::vector<const Piece*> text;
  const std::size_t count = rng() % 120;
  for (std::size_t i = 0; i < count; ++i) {
    const unsigned pick = rng() % 40;
    text.push_back(&utf8_pieces()[pick < utf8_pieces().size() ? pick : pick % 4]);
  }
  return text;
}

// ----- The two against each other -------------------------------------------------------------

// Random operations on the console and the reference alike, with windows picked from a set: the
// screen must agree after every one of them, read cell by cell, by row text, as the whole grid
// and through a view, so that a row map turned the wrong way or a grid put together too early
// shows at once.
struct DifferentialCase {
  const char* name;
  CharsetChoice charset;
  std::vector<Box> windows;
  unsigned seed;
};

std::ostream& operator<<(std::ostream& os, const DifferentialCase& c) {
  return os << c.name;
}

class ConsoleDifferentialTest : public ::testing::TestWithParam<DifferentialCase> {};

// Row y's text as row_text gives it: each cell's text in UTF-8.
std::string row_of(const Grid& grid, int y) {
  std::string text;
  for (const Cell& cell : grid[y - 1])
    append_cell_text(text, cell);
  return text;
}

TEST_P(ConsoleDifferentialTest, AgreesWithPlainModel) {
  const DifferentialCase& c = GetParam();
  ScriptedDevice device;
  Console con{device, c.charset};
  ReferenceConsole ref;
  std::mt19937 rng(c.seed);
  std::string trace;  // the operations so far, for the message when the screens part
  for (int step = 0; step < 3000; ++step) {
    const unsigned op = rng() % 16;
    if (op < 2) {
      const Box& b = c.windows[rng() % c.windows.size()];
      con.set_window(b.left, b.top, b.right, b.bottom);
      ref.set_window(b);
      trace += "set_window ";
    } else if (op < 4) {
      // Now and then outside the window, or the screen, which must be ignored.
      const int x = static_cast<int>(rng() % (screen_columns + 2));
      const int y = static_cast<int>(rng() % (screen_rows + 2));
      con.move_cursor(x, y);
      ref.move_cursor(x, y);
      trace += "move_cursor ";
    } else if (op < 11) {
      const std::vector<const Piece*> text =
          c.charset == CharsetChoice::utf8 ? utf8_text(rng) : cp437_text(rng);
      std::string bytes;
      for (const Piece* piece : text)
        bytes += piece->bytes;
      con.write(bytes);
      ref.write(text);
      trace += "write " + escaped(bytes) + " ";
    } else if (op < 12) {
      con.clear_window();
      ref.clear_window();
      trace += "clear_window ";
    } else if (op < 14) {
      con.clear_to_line_end();
      ref.clear_to_line_end();
      trace += "clear_to_line_end ";
    } else {
      const int colour = static_cast<int>(rng() % 32);
      con.set_colour(colour);
      ref.set_colour(colour);
      trace += "set_colour ";
    }
    if (trace.size() > 3000) trace.erase(0, trace.size() - 2000);
    SCOPED_TRACE("step " + std::to_string(step) + ": " + trace);
    ASSERT_EQ((Position{con.cursor_column(), con.cursor_row()}), (Position{ref.x, ref.y}));
    const ScreenView view = con.view();
    ASSERT_EQ((Position{view.cursor_x, view.cursor_y}), ref.screen_cursor());
    for (int y = 1; y <= screen_rows; ++y) {
      ASSERT_EQ(std::string(con.row_text(y)), row_of(ref.grid, y)) << "row " << y;
      for (int x = 1; x <= screen_columns; ++x)
        ASSERT_EQ(con.cell(x, y), ref.grid[y - 1][x - 1]) << "cell " << x << "," << y;
    }
    // Put together on some steps only, so that several changes pile up between two of them.
    if (rng() % 3 == 0) {
      ASSERT_TRUE(view.grid() == ref.grid);
    }
    if (rng() % 5 == 0) {
      ASSERT_TRUE(con.grid() == ref.grid);
    }
  }
  EXPECT_TRUE(con.grid() == ref.grid);
  EXPECT_EQ(device.bells(), ref.bells);
}

constexpr Box whole_screen{1, 1, 80, 25};
constexpr Box result_pane{1, 6, 80, 24};
constexpr Box bottom_two_rows{1, 24, 80, 25};
constexpr Box one_row{1, 10, 80, 10};
constexpr Box status_rows{1, 2, 80, 4};
constexpr Box inner{10, 6, 70, 24};
constexpr Box all_but_last_column{1, 1, 79, 25};
constexpr Box narrow_one_row{5, 24, 40, 24};
constexpr Box one_cell{80, 25, 80, 25};

constexpr CharsetChoice cp437 = CharsetChoice::cp437;
constexpr CharsetChoice utf8 = CharsetChoice::utf8;

INSTANTIATE_TEST_SUITE_P(
    Cp437Windows, ConsoleDifferentialTest,
    ::testing::Values(
        DifferentialCase{"WholeScreen", cp437, {whole_screen}, 1},
        DifferentialCase{"ResultPane", cp437, {result_pane}, 2},
        DifferentialCase{"BottomTwoRows", cp437, {bottom_two_rows}, 3},
        DifferentialCase{"OneRow", cp437, {one_row}, 4},
        // Scrolls of full-width windows, then writes and clears in another one.
        DifferentialCase{"PaneAndStatusRows", cp437, {result_pane, status_rows}, 5},
        DifferentialCase{"FullWidthMix",
                         cp437,
                         {whole_screen, result_pane, bottom_two_rows, one_row, status_rows},
                         6},
        DifferentialCase{
            "NarrowOnly", cp437, {inner, all_but_last_column, narrow_one_row, one_cell}, 7},
        DifferentialCase{"FullWidthAndNarrow",
                         cp437,
                         {whole_screen, result_pane, bottom_two_rows, one_row, inner,
                          all_but_last_column, narrow_one_row, one_cell},
                         8},
        // Windows that do not fit the screen, which must leave the window as it was.
        DifferentialCase{"WithInvalidWindows",
                         cp437,
                         {result_pane, Box{0, 6, 80, 24}, Box{1, 6, 81, 24}, Box{1, 20, 80, 19},
                          Box{1, 1, 80, 26}, one_row},
                         9}),
    [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Utf8Windows, ConsoleDifferentialTest,
    ::testing::Values(
        DifferentialCase{"ResultPane", utf8, {result_pane}, 1},
        DifferentialCase{"WholeScreenAndPane", utf8, {whole_screen, result_pane}, 2},
        DifferentialCase{"OneRow", utf8, {one_row}, 3},
        DifferentialCase{"Narrow", utf8, {{11, 6, 20, 8}, whole_screen, {5, 3, 7, 9}}, 4},
        DifferentialCase{"TinyWindows", utf8, {{40, 5, 40, 7}, {79, 1, 80, 25}, whole_screen}, 5},
        DifferentialCase{
            "FullWidthAndNarrow",
            utf8,
            {whole_screen, result_pane, bottom_two_rows, inner, narrow_one_row, one_cell},
            6}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarl
