#include "console/cell_grid.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/cp437.h"
#include "platform/shown_text.h"

namespace quarl {

namespace {

// True when every byte of text[0, count) is printable ASCII (32 to 126), its own glyph. Eight
// bytes at a time: subtracting 32 from each sets its top bit where it lay below 32, adding 1
// where it lay at 127 or above, and a byte at 128 or above has it set already. A borrow or a
// carry runs on only from a byte that is flagged itself, so no byte is missed.
bool printable_ascii(const char* text, std::size_t count) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t flags = 0;
  std::size_t at = 0;
  for (; at + 8 <= count; at += 8) {
    std::uint64_t word;
    std::memcpy(&word, text + at, sizeof word);
    flags |= (word - 0x20 * ones) | (word + ones) | word;
  }
  for (; at < count; ++at) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte >= 0x7F) return false;
  }
  return (flags & (0x80 * ones)) == 0;
}

// Cells of one colour for a run of bytes, each its glyph: a cell is the glyph and, the same for
// every cell of the run, the rest of a blank cell of that colour, each copied whole, a loop the
// compiler makes vector code of (every line shown comes this way). Printable ASCII, most text,
// is its own glyph and needs no look in the page.
void put_glyph_cells(Cell* cells, const char* bytes, std::size_t count, unsigned char colour) {
  static_assert(offsetof(Cell, glyph) == 0 && offsetof(Cell, colour) == sizeof(char32_t));
  const Cell blank = blank_cell(colour);
  char rest[sizeof(Cell) - sizeof(char32_t)];
  std::memcpy(rest, reinterpret_cast<const char*>(&blank) + sizeof(char32_t), sizeof rest);
  auto* out = reinterpret_cast<char*>(cells);
  if (printable_ascii(bytes, count)) {
    for (std::size_t i = 0; i < count; ++i, out += sizeof(Cell)) {
      const char32_t glyph = static_cast<unsigned char>(bytes[i]);
      std::memcpy(out, &glyph, sizeof glyph);
      std::memcpy(out + sizeof glyph, rest, sizeof rest);
    }
    return;
  }
  for (std::size_t i = 0; i < count; ++i, out += sizeof(Cell)) {
    const char32_t glyph = cp437_glyph(static_cast<unsigned char>(bytes[i]));
    std::memcpy(out, &glyph, sizeof glyph);
    std::memcpy(out + sizeof glyph, rest, sizeof rest);
  }
}

// count blank cells of the colour from cells on: one cell copied over and over.
void put_blank_cells(Cell* cells, std::size_t count, unsigned char colour) {
  const Cell blank = blank_cell(colour);
  auto* out = reinterpret_cast<char*>(cells);
  for (std::size_t i = 0; i < count; ++i, out += sizeof(Cell))
    std::memcpy(out, &blank, sizeof blank);
}

}  // namespace

std::size_t cell_text(const Cell& cell, char* out) {
  std::size_t length = 0;
  if (cell.part != CellPart::wide_right) length = character_to_utf8(cell.glyph, out);
  if (cell.mark != 0) length += character_to_utf8(cell.mark, out + length);
  return length;
}

void append_cell_text(std::string& text, const Cell& cell) {
  char bytes[cell_text_size];
  text.append(bytes, cell_text(cell, bytes));
}

std::string grid_dump(const Grid& grid) {
  std::string text;
  grid_dump_into(grid, text);
  return text;
}

void grid_dump_into(const Grid& grid, std::string& text) {
  text.clear();
  std::size_t kept = 0;  // length up to the end of the last row that holds a character
  for (const auto& row : grid) {
    std::size_t end = row.size();
    while (end > 0 && is_blank(row[end - 1]))
      --end;
    for (std::size_t x = 0; x < end; ++x)
      append_cell_text(text, row[x]);
    text.push_back('\n');
    if (end > 0) kept = text.size();
  }
  text.resize(kept);
}

CellGrid::CellGrid() {
  for (int y = 0; y < screen_rows; ++y)
    stored_row_[y] = static_cast<std::uint8_t>(y);
}

std::string_view CellGrid::row_text(int y) {
  auto& buffer = row_buffers_[y - 1];
  std::size_t length = 0;
  for (const Cell& cell : row(y))
    length += cell_text(cell, buffer.data() + length);
  return std::string_view(buffer.data(), length);
}

const Grid& CellGrid::screen_order() {
  if (screen_order_stale_) {
    for (int y = 0; y < screen_rows; ++y)
      screen_order_[y] = cells_[stored_row_[y]];
    screen_order_stale_ = false;
  }
  return screen_order_;
}

void CellGrid::put_glyphs(int x, int y, const char* bytes, std::size_t count,
                          unsigned char colour) {
  screen_order_stale_ = true;
  put_glyph_cells(&row(y)[x - 1], bytes, count, colour);
  mend_wide_character(y, x);
  mend_wide_character(y, x + static_cast<int>(count));
}

void CellGrid::put_character(int x, int y, char32_t character, int cells, unsigned char colour) {
  screen_order_stale_ = true;
  Cell* const cell = &row(y)[x - 1];
  if (cells == 1) {
    cell[0] = Cell{character, colour};
  } else {
    cell[0] = Cell{character, colour, CellPart::wide_left};
    cell[1] = Cell{U' ', colour, CellPart::wide_right};
    wide_drawn_ = true;
  }
  mend_wide_character(y, x);
  mend_wide_character(y, x + cells);
}

void CellGrid::add_mark(int x, int y, char32_t mark) {
  if (mark > 0xFFFF) return;
  Cell* cell = &row(y)[x - 1];
  if (cell->mark != 0 && cell->part == CellPart::wide_left) ++cell;
  if (cell->mark != 0) return;
  screen_order_stale_ = true;
  cell->mark = static_cast<char16_t>(mark);
}

int CellGrid::character_start(int x, int y) const {
  return cell(x, y).part == CellPart::wide_right ? x - 1 : x;
}

void CellGrid::blank(int y, int from, int to, unsigned char colour) {
  screen_order_stale_ = true;
  if (to >= from)
    put_blank_cells(&row(y)[from - 1], static_cast<std::size_t>(to - from + 1), colour);
  mend_wide_character(y, from);
  mend_wide_character(y, to + 1);
}

void CellGrid::scroll_up(const Window& window, int rows, unsigned char colour) {
  if (rows <= 0) return;
  screen_order_stale_ = true;
  const int kept = std::max(window.height() - rows, 0);  // rows that move up
  if (window.full_width()) {
    // The window owns its stored rows whole: those scrolled out come back at the bottom, to be
    // blanked.
    const auto first = stored_row_.begin() + (window.top - 1);
    std::rotate(first, first + (window.height() - kept), stored_row_.begin() + window.bottom);
  } else {
    for (int y = window.top; y < window.top + kept; ++y)
      copy_columns(window, y, y + rows);
  }
  for (int y = window.top + kept; y <= window.bottom; ++y)
    blank(y, window.left, window.right, colour);
}

// The window's columns of screen row from_row copied into to_row: a wide character that the
// window's edges cut there loses its half on the other side.
void CellGrid::copy_columns(const Window& window, int to_row, int from_row) {
  auto& to = row(to_row);
  const auto& from = row(from_row);
  for (int x = window.left; x <= window.right; ++x)
    to[x - 1] = from[x - 1];
  mend_wide_character(to_row, window.left);
  mend_wide_character(to_row, window.right + 1);
}

// Where a change of row y's cells began or ended, between columns x - 1 and x (from 1; 81 for
// the right edge of the screen): the half of a wide character whose other half is gone is
// blanked, in its own colour.
void CellGrid::mend_wide_character(int y, int x) {
  if (!wide_drawn_) return;  // no cell is the half of anything
  auto& cells = row(y);
  Cell* const left = x >= 2 ? &cells[x - 2] : nullptr;
  Cell* const right = x <= screen_columns ? &cells[x - 1] : nullptr;
  const bool left_open = left != nullptr && left->part == CellPart::wide_left;
  const bool right_open = right != nullptr && right->part == CellPart::wide_right;
  if (left_open && !right_open) *left = blank_cell(left->colour);
  if (right_open && !left_open) *right = blank_cell(right->colour);
}

}  // namespace quarl
