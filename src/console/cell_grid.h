#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarl {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int resting_colour = 7;  // light grey

// The part a cell takes in what it shows.
enum class CellPart : unsigned char {
  whole,       // a character of one cell, or a blank
  wide_left,   // the left cell of a wide character, which always has its right cell after it
  wide_right,  // the right cell of a wide character, which shows nothing of its own
};

// One screen position: the character it shows, with the combining mark shown with it, and its
// foreground colour (0 to 15). The character is a Unicode code point: text in code page 437
// holds the glyph of its byte (cp437_glyph), byte 0 as U+0000, a blank told apart from a space.
// Eight bytes, with no padding, so that rows of cells compare as bytes.
struct Cell {
  char32_t glyph = U' ';
  unsigned char colour = resting_colour;
  CellPart part = CellPart::whole;
  // The combining mark shown with the character, 0 for none; on the right cell of a wide
  // character, a second mark of that character. A further mark, or one beyond U+FFFF, is not
  // shown.
  char16_t mark = 0;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8);

// A blank of the colour: what clearing and scrolling leave, and what the half of a wide
// character becomes when its other half is gone.
constexpr Cell blank_cell(unsigned char colour) {
  return Cell{U' ', colour};
}

// True when the cell shows nothing but the background, which is never set, so in any colour: a
// space or the blank of byte 0, with no mark, and no part of a wide character.
constexpr bool is_blank(const Cell& cell) {
  return (cell.glyph == U' ' || cell.glyph == 0) && cell.mark == 0 && cell.part == CellPart::whole;
}

// The most bytes the UTF-8 form of one cell takes: its character and its mark.
inline constexpr std::size_t cell_text_size = 4 + 3;

// Writes the UTF-8 form of what a cell shows to out (room for cell_text_size bytes): its
// character (U+0000 as a blank), then its mark; for the right cell of a wide character, its
// mark alone. Returns its length.
std::size_t cell_text(const Cell& cell, char* out);
// Appends the UTF-8 form of what a cell shows to text, as cell_text writes it.
void append_cell_text(std::string& text, const Cell& cell);

// One row of the screen, and the whole 80x25 screen, indexed [row][column] from 0.
using CellRow = std::array<Cell, screen_columns>;
using Grid = std::array<CellRow, screen_rows>;

// The grid as text: rows 1 to 25, each row's characters without trailing blanks (is_blank), in
// UTF-8 (a wide character once, with its marks after each character), each row followed by LF,
// trailing empty rows left out.
std::string grid_dump(const Grid& grid);
// The same into text (emptied first), which takes no memory when its capacity holds
// grid_dump_size bytes, the most a dump can be.
void grid_dump_into(const Grid& grid, std::string& text);
inline constexpr std::size_t grid_dump_size = screen_rows * (screen_columns * cell_text_size + 1);

// A rectangle of screen positions, from 1, column first: the console's active window.
struct Window {
  int left = 1;
  int top = 1;
  int right = screen_columns;
  int bottom = screen_rows;

  // True when the rectangle lies on the screen: 1 <= left <= right <= 80, 1 <= top <= bottom
  // <= 25.
  bool on_screen() const {
    return 1 <= left && left <= right && right <= screen_columns && 1 <= top && top <= bottom &&
           bottom <= screen_rows;
  }
  int width() const { return right - left + 1; }
  int height() const { return bottom - top + 1; }
  bool full_width() const { return left == 1 && right == screen_columns; }
  bool holds_row(int row) const { return top <= row && row <= bottom; }
  // True when the two share a screen position.
  bool meets(const Window& other) const {
    return top <= other.bottom && other.top <= bottom && left <= other.right && other.left <= right;
  }
  bool operator==(const Window&) const = default;
};

// The screen's cells, in screen positions (from 1, column first), and the changes a console
// makes to them inside a window. A cell written over one half of a wide character blanks the
// other half, as a terminal does; so does blanking or scrolling that cuts a wide character.
class CellGrid {
 public:
  CellGrid();

  const Cell& cell(int x, int y) const { return cells_[stored_row_[y - 1]][x - 1]; }
  // The text of screen row y in UTF-8, all 80 columns of it: each cell's character with its
  // marks, a wide character once, a blank as a space. The view stays valid with the grid; it
  // shows the row as it was at the last row_text call for that same row.
  std::string_view row_text(int y);
  // The whole screen in screen order, put together at the first call after a change: the
  // reference stays valid with the grid, and shows the screen as it was at the last call.
  const Grid& screen_order();

  // count bytes' code page 437 glyphs from screen column x of row y on, in colour; they must
  // fit in the row.
  void put_glyphs(int x, int y, const char* bytes, std::size_t count, unsigned char colour);
  // A character of one cell, or the two cells of a wide one, at column x of row y.
  void put_character(int x, int y, char32_t character, int cells, unsigned char colour);
  // A combining mark on the character at column x of row y: in its cell, or when that holds
  // one already and the character is wide, in its right cell; a mark beyond U+FFFF, or a
  // further one, is not kept.
  void add_mark(int x, int y, char32_t mark);
  // The column where the character that ends at column x of row y begins: x, or x - 1 for the
  // right cell of a wide character.
  int character_start(int x, int y) const;
  // Blanks columns from to to (from <= to + 1) of row y in colour.
  void blank(int y, int from, int to, unsigned char colour);
  // Scrolls the window up by rows rows (all of it at its height or more), blanking as many at
  // its bottom in colour: as that many line feeds on its bottom row do. A window as wide as the
  // screen scrolls by turning the map of its rows, not by moving its cells.
  void scroll_up(const Window& window, int rows, unsigned char colour);

 private:
  CellRow& row(int y) { return cells_[stored_row_[y - 1]]; }
  void copy_columns(const Window& window, int to_row, int from_row);
  void mend_wide_character(int y, int x);

  // The cells in stored rows: screen row y is cells_[stored_row_[y - 1]]. A window as wide as
  // the screen scrolls by turning the map of its rows round, since the result pane scrolls for
  // every line shown once it is full.
  Grid cells_{};
  std::array<std::uint8_t, screen_rows> stored_row_{};
  // The screen in screen order as screen_order() last put it together, and whether it changed
  // since.
  Grid screen_order_{};
  bool screen_order_stale_ = false;
  bool wide_drawn_ = false;  // a wide character was drawn: cells may be halves of one
  // One buffer per row, so that views of two different rows never share their bytes.
  std::array<std::array<char, screen_columns * cell_text_size>, screen_rows> row_buffers_{};
};

}  // namespace quarl
