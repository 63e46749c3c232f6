#include "console/screen_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "platform/shown_text.h"

namespace quarl {
namespace {

constexpr int default_foreground = 39;

// In the PC order: black, blue, green, cyan, red, magenta, brown, light grey, then the bright
// forms (dark grey to white).
constexpr std::array<int, 16> sgr_codes = {30, 34, 32, 36, 31, 35, 33, default_foreground,
                                           90, 94, 92, 96, 91, 95, 93, 97};

// Enough for a full screen of three-byte glyphs, each with a colour change and a position.
constexpr std::size_t buffer_reserve = 64 * 1024;

// A blank looks the same in every colour, since the background is never set.
bool is_blank(unsigned char ch) {
  return ch == ' ' || ch == 0;
}

// Without colour, a cell that only changed its colour looks the same too.
bool looks_same(const Cell& a, const Cell& b, bool colour) {
  return (a.glyph == b.glyph && (!colour || a.colour == b.colour)) ||
         (is_blank(a.glyph) && is_blank(b.glyph));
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
      row.fill(Cell{});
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
      if (!looks_same(cell, painted_[row][column], colour_)) put_cell(cell, column, row);
    }
  }
  if (foreground_code_ != default_foreground) set_colour(resting_colour);
  const int cursor_column = std::clamp(screen.cursor_x, 1, columns_) - 1;
  const int cursor_row = std::clamp(screen.cursor_y, 1, rows_) - 1;
  move_to(cursor_column, cursor_row);
  if (bell) out_ += '\a';
  return out_;
}

void ScreenPainter::put_cell(const Cell& cell, int column, int row) {
  move_to(column, row);
  if (!is_blank(cell.glyph)) set_colour(cell.colour);
  append_glyph(out_, cell.glyph);
  painted_[row][column] = cell;
  if (column + 1 < columns_) {
    cursor_column_ = column + 1;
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
