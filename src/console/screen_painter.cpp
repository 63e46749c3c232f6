#include "console/screen_painter.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <type_traits>

#include "console/line_drawing.h"

namespace quarl {
namespace {

// In the PC order, with what each is drawn in by xterm's default palette and its contrast there
// on black and on white. The terminal's own blue (#0000ee) and its dark grey show too little on
// black; its greens, cyans and yellows and its bright white too little on white.
constexpr std::array<TerminalPen, 16> pens = {{
    {false, "38;5;242"},  // black: #6c6c6c, 4.0 and 5.3
    {false, "94"},        // blue: #5c5cff, 4.4 and 4.7
    {false, "38;5;28"},   // green: #008700, 4.5 and 4.7
    {false, "38;5;30"},   // cyan: #008787, 4.8 and 4.4
    {false, "31"},        // red: #cd0000, 3.6 and 5.8
    {false, "35"},        // magenta: #cd00cd, 4.5 and 4.7
    {false, "38;5;130"},  // brown: #af5f00, 4.5 and 4.7
    {false, "39"},        // light grey: the default foreground
    {false, "90"},        // dark grey: #7f7f7f, 5.2 and 4.0
    {false, "38;5;33"},   // light blue: #0087ff, 5.9 and 3.6
    {false, "38;5;64"},   // light green: #5f8700, 5.0 and 4.2
    {false, "38;5;31"},   // light cyan: #0087af, 5.1 and 4.1
    {false, "91"},        // light red: #ff0000, 5.3 and 4.0
    {false, "95"},        // light magenta: #ff00ff, 6.7 and 3.1
    {false, "38;5;136"},  // yellow: #af8700, 6.3 and 3.3
    {true, "39"},         // white: the default foreground in bold
}};

bool same_pen(const TerminalPen& a, const TerminalPen& b) {
  return a.bold == b.bold && std::strcmp(a.foreground, b.foreground) == 0;
}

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

TerminalPen terminal_pen(int colour) {
  return pens[static_cast<std::size_t>(colour & 15)];
}

ScreenPainter::ScreenPainter(bool colour, const TerminalCharset* terminal)
    : colour_(colour), terminal_(terminal != nullptr && !terminal->is_utf8() ? terminal : nullptr) {
  out_.reserve(buffer_reserve);
  converted_.reserve(16);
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
  set_colour(resting_colour);
  use_line_drawing(false);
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
    put_character(cell, wide ? &cells[column + 1] : nullptr);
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

// What a cell shows, with the right cell of a wide character (its second mark).
void ScreenPainter::put_character(const Cell& cell, const Cell* right) {
  if (terminal_ == nullptr) {
    append_cell_text(out_, cell);
    if (right != nullptr) append_cell_text(out_, *right);
    return;
  }
  put_in_terminal_charset(cell, right != nullptr ? 2 : 1);
}

// A character the terminal's set has, else one of its line-drawing set, else a stand-in.
void ScreenPainter::put_in_terminal_charset(const Cell& cell, int cells) {
  const char32_t character = cell.glyph == 0 ? U' ' : cell.glyph;
  converted_.clear();
  if (terminal_->append(converted_, character, cells)) {
    use_line_drawing(false);
    out_ += converted_;
    return;
  }
  const char line = cells == 1 ? line_drawing_character(character) : 0;
  use_line_drawing(line != 0);
  if (line != 0) {
    out_ += line;
  } else {
    terminal_->append_or_stand_in(out_, character, cells);
  }
}

void ScreenPainter::use_line_drawing(bool on) {
  if (on == line_drawing_) return;
  out_ += on ? "\x1b(0" : "\x1b(B";
  line_drawing_ = on;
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

// Only what changes is sent: the intensity when it does, and the foreground.
void ScreenPainter::set_colour(int colour) {
  if (!colour_) return;  // pen_ stays the default
  const TerminalPen pen = terminal_pen(colour);
  if (same_pen(pen, pen_)) return;
  out_ += "\x1b[";
  if (pen.bold != pen_.bold) out_ += pen.bold ? "1;" : "22;";
  out_ += pen.foreground;
  out_ += 'm';
  pen_ = pen;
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
