#include "console/screen_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

namespace quarl {
namespace {

constexpr int default_foreground = 39;

// In the PC order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright
// forms (dark grey to white).
constexpr std::array<int, 16> sgr_codes = {30, 34, 32, 36, 31, 35, 33, default_foreground,
                                           90, 94, 92, 96, 91, 95, 93, 97};

// Enough for a full screen of cells of the longest text, each with a colour change and a
// position.
constexpr std::size_t buffer_reserve = 64 * 1024;

// A blank looks the same in every colour (see is_blank); without colour, a cell that only
// changed its colour looks the same too.
bool looks_same(const Cell& a, const Cell& b, bool colour) {
  return (a.glyph == b.glyph && a.mark == b.mark && a.part == b.part &&
          (!colour || a.colour == b.colour)) ||
         (is_blank(a) && is_blank(b));
}

// A row that is as painted, cell for cell, bytes and all (a cell has no padding).
static_assert(std::has_unique_object_representations_v<Cell>);
bool same_cells(const std::array<Cell, screen_columns>& a,
                const std::array<Cell, screen_columns>& b) {
  return std::memcmp(a.data(), b.data(), sizeof a) == 0;
}

}  // namespace

int sgr_foreground(int colour) {
  return sgr_codes[static_cast<std::size_t>(colour & 15)];
}

ScreenPainter::ScreenPainter(bool colour) : colour_(colour) {
  out_.reserve(buffer_reserve);
}

void ScreenPainter::set_size(int columns, int rows) {
  columns = std::max(columns, 1);
  rows = std::max(rows, 1);
  if (columns == columns_ && rows == rows_) return;
  columns_ = columns;
  rows_ = rows;
  clear_due_ = true;
}

std::string_view ScreenPainter::paint(const ScreenView& screen, bool bell) {
  out_.clear();
  if (clear_due_) {
    out_ += "\x1b[H\x1b[2J";
    for (auto& row : painted_)
      row.fill(blank_cell(resting_colour));
    cursor_column_ = cursor_row_ = 0;
    clear_due_ = false;
  }
  const int rows = std::min(rows_, screen_rows);
  const int columns = std::min(columns_, screen_columns);
  const Grid& grid = screen.grid();
  for (int row = 0; row < rows; ++row) {
    if (same_cells(grid[row], painted_[row])) continue;  // most rows of a refresh are as painted
    for (int column = 0; column < columns; ++column) {
      const Cell& cell = grid[row][column];
      // The right cell of a wide character goes with its left one, and a change of either
      // sends the character again.
      if (cell.part == CellPart::wide_right && column > 0 &&
          grid[row][column - 1].part == CellPart::wide_left)
        continue;
      const bool pair = cell.part == CellPart::wide_left && column + 1 < screen_columns;
      if (!looks_same(cell, painted_[row][column], colour_) ||
          (pair && !looks_same(grid[row][column + 1], painted_[row][column + 1], colour_)))
        put_cell(grid[row], column, row);
    }
  }
  if (foreground_code_ != default_foreground) set_colour(resting_colour);
  const int cursor_column = std::clamp(screen.cursor_x, 1, columns_) - 1;
  const int cursor_row = std::clamp(screen.cursor_y, 1, rows_) - 1;
  move_to(cursor_column, cursor_row);
  if (bell) out_ += '\a';
  return out_;
}

// A wide character takes its two cells on the terminal (a blank is sent where the terminal's
// right edge cuts it); after one, or after a character with marks, the next cell is placed by
// its position, since terminals differ in how wide they show some characters.
void ScreenPainter::put_cell(const std::array<Cell, screen_columns>& cells, int column, int row) {
  const Cell& cell = cells[column];
  move_to(column, row);
  if (!is_blank(cell)) set_colour(cell.colour);
  const bool wide = cell.part == CellPart::wide_left && column + 1 < screen_columns;
  if (wide && column + 1 >= columns_) {
    out_ += ' ';
  } else if (cell.part == CellPart::wide_right) {
    out_ += ' ';  // a right cell without its left one, which the console never leaves
  } else {
    append_cell_text(out_, cell);
    if (wide) append_cell_text(out_, cells[column + 1]);  // a second mark
  }
  painted_[row][column] = cell;
  if (wide) painted_[row][column + 1] = cells[column + 1];
  const int next = column + (wide ? 2 : 1);
  if (next < columns_ && !wide && cell.mark == 0) {
    cursor_column_ = next;
  } else {
    cursor_column_ = cursor_row_ = -1;
  }
}

void ScreenPainter::move_to(int column, int row) {
  if (column == cursor_column_ && row == cursor_row_) return;
  out_ += "\x1b[";
  append_number(row + 1);
  out_ += ';';
  append_number(column + 1);
  out_ += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void ScreenPainter::set_colour(int colour) {
  if (!colour_) return;  // foreground_code_ stays the default foreground
  const int code = sgr_foreground(colour);
  if (code == foreground_code_) return;
  out_ += "\x1b[";
  append_number(code);
  out_ += 'm';
  foreground_code_ = code;
}

void ScreenPainter::append_number(int number) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  while (count > 0)
    out_ += digits[--count];
}

}  // namespace quarl
