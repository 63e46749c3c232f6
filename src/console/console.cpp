#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/character_width.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"
#include "platform/format_buffer.h"
#include "platform/shown_text.h"
#include "platform/stop_signal.h"

namespace quarl {

namespace {

// The UTF-8 form of what a cell shows, into out (room for cell_text_size bytes); its length.
std::size_t cell_text(const Cell& cell, char* out) {
  std::size_t length = 0;
  if (cell.part != CellPart::wide_right) length = character_to_utf8(cell.glyph, out);
  if (cell.mark != 0) length += character_to_utf8(cell.mark, out + length);
  return length;
}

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

void append_cell_text(std::string& text, const Cell& cell) {
  char bytes[cell_text_size];
  text.append(bytes, cell_text(cell, bytes));
}

Console::Console(ConsoleDevice& device, CharsetChoice charset)
    : device_(device), charset_choice_(charset), charset_(charset_before_text(charset)) {
  for (int y = 0; y < screen_rows; ++y)
    stored_row_[y] = static_cast<std::uint8_t>(y);
  device_.use_charset(charset_);
}

void Console::choose_charset_by(std::string_view first_text) {
  if (!charset_follows_text()) return;
  charset_chosen_ = true;
  charset_ = charset_for(charset_choice_, first_text);
  device_.use_charset(charset_);
}

void Console::set_window(int left, int top, int right, int bottom) {
  const bool columns_ok = 1 <= left && left <= right && right <= screen_columns;
  const bool rows_ok = 1 <= top && top <= bottom && bottom <= screen_rows;
  if (!columns_ok || !rows_ok) return;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_x_ = 1;
  cursor_y_ = 1;
}

void Console::move_cursor(int x, int y) {
  if (x < 1 || x > width() || y < 1 || y > height()) return;
  cursor_x_ = x;
  cursor_y_ = y;
}

void Console::print(const char* format, ...) {
  FormatBuffer buffer;
  va_list values;
  va_start(values, format);
  const std::string_view text = buffer.vformat(format, values);
  va_end(values);
  write(text);
}

bool Console::key_waiting() {
  return device_.key_waiting(view()) || stop_signal() != 0;
}

int Console::read_key() {
  if (stop_signal() != 0) return control::escape;
  const int code = device_.read_key(view());
  return stop_signal() != 0 ? control::escape : code;
}

void Console::take_screen() {
  display_ = true;
  device_.take_screen();
}

namespace {

// What a control does to the cursor: CR to the left edge, LF one row down, BS one column left
// (not past the left edge, nothing erased), BEL rings, TAB (which acts in UTF-8 only) on to the
// next multiple of 8 columns, as far as the right edge.
template <typename Surface>
void act_on_control(char32_t control, int& column, int width, Surface& surface) {
  switch (control) {
    case control::carriage_return:
      column = 1;
      break;
    case control::line_feed:
      surface.next_row();
      break;
    case control::backspace:
      if (column > 1) --column;
      break;
    case control::tab:
      column = std::min(width, ((column - 1) / 8 + 1) * 8 + 1);
      break;
    default:
      surface.bell();
      break;
  }
}

// Puts a character of cells cells (1 or 2) at the cursor; past the right edge the cursor goes
// on to the next row at once.
template <typename Surface>
void put_character(char32_t character, int cells, int& column, int width, Surface& surface) {
  if (cells > width) {  // a wide character in a window one column wide
    character = U' ';
    cells = 1;
  }
  if (column + cells - 1 > width) {  // a wide character in the last column goes on below
    column = 1;
    surface.next_row();
  }
  surface.character(character, cells, column);
  column += cells;
  if (column > width) {
    column = 1;
    surface.next_row();
  }
}

// Where a write takes the cursor, step by step: the console's one rule for it, followed alike
// by a write, which draws each step (Console::Pen), and by a trace, which only counts them
// (Tracer). From column (from 1) in a window width columns wide, over text in charset, of whose
// bytes those that act as controls do so (see ControlBytes and act_on_control): a run of
// glyphs fills the cursor's row as far as the right edge and goes on at the left edge of the
// next row, and so does every character, a wide one in two cells (see Console::write). Writing
// into the last column moves the cursor on at once. A surface has glyphs(bytes, count,
// column), which puts count bytes' glyphs on the cursor's row from column, never past the
// right edge; character(character, cells, column); mark(mark), which joins the character put
// last; next_row(), for a wrap or a LF; and bell(). column is the cursor's, moved as the text
// goes.
template <typename Surface>
void follow_text(std::string_view text, int& column, int width, Charset charset,
                 ControlBytes controls, Surface& surface) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  bool after_character = false;  // a mark here joins the character put just before it
  std::size_t at = 0;
  while (at < size) {
    std::size_t run = glyph_run(data + at, size - at, charset, controls);
    if (run > 0) after_character = true;
    while (run > 0) {
      const std::size_t part = std::min(run, static_cast<std::size_t>(width - column + 1));
      surface.glyphs(data + at, part, column);
      at += part;
      run -= part;
      column += static_cast<int>(part);
      if (column > width) {
        column = 1;
        surface.next_row();
      }
    }
    if (at == size) break;
    const ShownStep step = next_shown(data + at, size - at, charset, controls);
    at += step.length;
    if (step.control) {
      act_on_control(step.character, column, width, surface);
      after_character = false;
      continue;
    }
    // A byte's glyph takes one cell, whatever the character it shows.
    const CharacterWidth shown_width =
        step.length == 1 ? CharacterWidth::narrow : character_width(step.character);
    switch (shown_width) {
      case CharacterWidth::unseen:
        break;
      case CharacterWidth::mark:
        if (!after_character) put_character(U' ', 1, column, width, surface);
        surface.mark(step.character);
        after_character = true;
        break;
      case CharacterWidth::narrow:
      case CharacterWidth::wide:
        put_character(step.character, shown_width == CharacterWidth::wide ? 2 : 1, column, width,
                      surface);
        after_character = true;
        break;
    }
  }
}

// A surface that only counts what a write does, into a trace.
struct Tracer {
  void glyphs(const char*, std::size_t, int) {}
  void character(char32_t, int, int) {}
  void mark(char32_t) {}
  void next_row() { ++trace.rows; }
  void bell() { ++trace.bells; }
  WriteTrace& trace;
};

}  // namespace

WriteTrace trace_write(std::string_view bytes, int column, int width, Charset charset) {
  WriteTrace trace{0, column, 0};
  Tracer tracer{trace};
  follow_text(bytes, trace.column, width, charset, ControlBytes::console, tracer);
  return trace;
}

// The steps of a write drawn into the console's active window at its cursor's row, in the
// current colour; a row passed below the bottom scrolls the window. A cell written over one
// half of a wide character blanks the other half, as a terminal does.
class Console::Pen {
 public:
  explicit Pen(Console& console) : con_(console) {}

  void glyphs(const char* bytes, std::size_t count, int column) {
    const int row = cursor_screen_row();
    const int first = con_.left_ + column - 1;  // screen column
    put_glyph_cells(&con_.row_cells(row)[first - 1], bytes, count,
                    static_cast<unsigned char>(con_.colour_));
    written(row, first, static_cast<int>(count));
  }
  void character(char32_t character, int cells, int column) {
    const int row = cursor_screen_row();
    const int first = con_.left_ + column - 1;
    Cell* const cell = &con_.row_cells(row)[first - 1];
    const auto colour = static_cast<unsigned char>(con_.colour_);
    if (cells == 1) {
      cell[0] = Cell{character, colour};
    } else {
      cell[0] = Cell{character, colour, CellPart::wide_left};
      cell[1] = Cell{U' ', colour, CellPart::wide_right};
      con_.wide_drawn_ = true;
    }
    written(row, first, cells);
  }
  // A mark joins the character put last, should it still be on the window (a scroll of a window
  // one row high takes it away): in its cell, or when that holds one already and the character
  // is wide, in its right cell.
  void mark(char32_t mark) {
    if (last_row_ == 0 || mark > 0xFFFF) return;
    Cell* cell = &con_.row_cells(last_row_)[last_column_ - 1];
    if (cell->mark != 0 && cell->part == CellPart::wide_left) ++cell;
    if (cell->mark == 0) cell->mark = static_cast<char16_t>(mark);
  }
  void next_row() {
    if (con_.cursor_y_ == con_.height() && last_row_ != 0) {
      --last_row_;  // the row scrolls up, the character put last with it
      if (last_row_ < con_.top_) last_row_ = 0;
    }
    con_.next_row();
  }
  void bell() {
    if (!con_.bells_muted_) con_.device_.bell();
  }

 private:
  int cursor_screen_row() const { return con_.top_ + con_.cursor_y_ - 1; }
  // count cells from screen column first were written: the wide characters cut at either end
  // lose their other half, and the character put last is the one that ends there.
  void written(int row, int first, int count) {
    con_.screen_order_stale_ = true;
    con_.mend_wide_character(row, first);
    con_.mend_wide_character(row, first + count);
    last_row_ = row;
    last_column_ = first + count - 1;
    if (con_.row_cells(row)[last_column_ - 1].part == CellPart::wide_right) --last_column_;
  }

  Console& con_;
  int last_row_ = 0;  // the screen row and column of the character put last; row 0 for none
  int last_column_ = 0;
};

void Console::defer(DeferredDrawing& drawing, int top, int bottom) {
  if (deferred_ != nullptr && deferred_ != &drawing) draw_held_now();
  deferred_ = &drawing;
  deferred_top_ = top;
  deferred_bottom_ = bottom;
}

void Console::ring(int count) {
  if (count <= 0) return;
  used_ = true;
  for (int i = 0; i < count; ++i)
    device_.bell();
}

// The window, cursor and colour are the writer's: the held drawing sets its own and they are
// put back after it.
void Console::draw_held_now() {
  DeferredDrawing* const drawing = deferred_;
  deferred_ = nullptr;
  const int left = left_, top = top_, right = right_, bottom = bottom_;
  const int cursor_x = cursor_x_, cursor_y = cursor_y_, colour = colour_;
  bells_muted_ = true;
  drawing->draw_deferred();
  bells_muted_ = false;
  left_ = left;
  top_ = top;
  right_ = right;
  bottom_ = bottom;
  cursor_x_ = cursor_x;
  cursor_y_ = cursor_y;
  colour_ = colour;
}

void Console::write(std::string_view bytes) {
  start_writing();
  if (!display_) device_.stream(bytes);
  write_text(bytes, ControlBytes::console);
}

void Console::write_glyphs(std::string_view bytes) {
  start_writing();
  if (!display_) device_.stream_glyphs(bytes);
  write_text(bytes, ControlBytes::none);
}

// Every match shown in the result pane comes this way, so this runs for each byte of them: a
// run of glyphs goes into the cursor's row as far as the window's edge at once.
void Console::write_text(std::string_view bytes, ControlBytes controls) {
  if (bytes.empty()) return;
  used_ = true;
  Pen pen(*this);
  follow_text(bytes, cursor_x_, width(), charset_, controls, pen);
}

void Console::print_echoing(const char* format, std::string_view echoed) {
  const AroundPlaceholder parts = around_placeholder(format);
  write(parts.before);
  if (!parts.has_placeholder) return;
  write_glyphs(echoed);
  write(parts.after);
}

void Console::set_colour(int colour) {
  colour_ = colour & 15;
}

void Console::clear_window() {
  start_writing();
  used_ = true;
  for (int row = top_; row <= bottom_; ++row)
    blank(row, left_, right_);
  cursor_x_ = 1;
  cursor_y_ = 1;
}

void Console::clear_to_line_end() {
  start_writing();
  used_ = true;
  if (!display_) device_.stream_clear_to_line_end();
  blank(top_ + cursor_y_ - 1, left_ + cursor_x_ - 1, right_);
}

std::string_view Console::row_text(int y) {
  draw_held();
  auto& buffer = row_buffers_[y - 1];
  std::size_t length = 0;
  for (const Cell& cell : cells_[stored_row_[y - 1]])
    length += cell_text(cell, buffer.data() + length);
  return std::string_view(buffer.data(), length);
}

const Grid& Console::grid() {
  draw_held();
  if (screen_order_stale_) {
    for (int y = 0; y < screen_rows; ++y)
      screen_order_[y] = cells_[stored_row_[y]];
    screen_order_stale_ = false;
  }
  return screen_order_;
}

void Console::next_row() {
  if (cursor_y_ < height()) {
    ++cursor_y_;
    return;
  }
  scroll_up();
}

void Console::scroll_up() {
  screen_order_stale_ = true;
  // A window as wide as the screen owns its stored rows whole: the top one, scrolled out,
  // comes back as the new bottom row, to be blanked.
  if (left_ == 1 && right_ == screen_columns) {
    const auto first = stored_row_.begin() + (top_ - 1);
    std::rotate(first, first + 1, stored_row_.begin() + bottom_);
    blank(bottom_, left_, right_);
    return;
  }
  for (int row = top_; row < bottom_; ++row)
    copy_columns(row, row + 1);
  blank(bottom_, left_, right_);
}

void Console::scroll_window(int rows) {
  start_writing();
  if (rows <= 0) return;
  used_ = true;
  screen_order_stale_ = true;
  const int kept = std::max(height() - rows, 0);  // rows that move up
  if (left_ == 1 && right_ == screen_columns) {
    const auto first = stored_row_.begin() + (top_ - 1);
    std::rotate(first, first + (height() - kept), stored_row_.begin() + bottom_);
  } else {
    for (int row = top_; row < top_ + kept; ++row)
      copy_columns(row, row + rows);
  }
  for (int row = top_ + kept; row <= bottom_; ++row)
    blank(row, left_, right_);
}

// The window's columns of screen row from_row copied into to_row: a wide character that the
// window's edges cut there loses its half on the other side.
void Console::copy_columns(int to_row, int from_row) {
  auto& to = row_cells(to_row);
  const auto& from = row_cells(from_row);
  for (int column = left_; column <= right_; ++column)
    to[column - 1] = from[column - 1];
  mend_wide_character(to_row, left_);
  mend_wide_character(to_row, right_ + 1);
}

void Console::blank(int screen_row, int from_column, int to_column) {
  screen_order_stale_ = true;
  if (to_column >= from_column) {
    put_blank_cells(&row_cells(screen_row)[from_column - 1],
                    static_cast<std::size_t>(to_column - from_column + 1),
                    static_cast<unsigned char>(colour_));
  }
  mend_wide_character(screen_row, from_column);
  mend_wide_character(screen_row, to_column + 1);
}

// Where a change of screen row's cells began or ended, between columns column - 1 and column
// (from 1; 81 for the right edge of the screen): the half of a wide character whose other half
// is gone is blanked, in its own colour.
void Console::mend_wide_character(int screen_row, int column) {
  if (!wide_drawn_) return;  // no cell is the half of anything
  auto& row = row_cells(screen_row);
  Cell* const left = column >= 2 ? &row[column - 2] : nullptr;
  Cell* const right = column <= screen_columns ? &row[column - 1] : nullptr;
  const bool left_open = left != nullptr && left->part == CellPart::wide_left;
  const bool right_open = right != nullptr && right->part == CellPart::wide_right;
  if (left_open && !right_open) *left = blank_cell(left->colour);
  if (right_open && !left_open) *right = blank_cell(right->colour);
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

}  // namespace quarl
