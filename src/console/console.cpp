#include "console/console.h"

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include <emmintrin.h>

#include "platform/control_bytes.h"
#include "platform/cp437.h"
#include "platform/format_buffer.h"
#include "platform/stop_signal.h"

namespace quarl {

namespace {

constexpr unsigned char blank_glyph = ' ';

}  // namespace

Console::Console(ConsoleDevice& device) : device_(device) {
  for (int y = 0; y < screen_rows; ++y)
    stored_row_[y] = static_cast<std::uint8_t>(y);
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

// Bit i set where p[i], of the 16 bytes at p, lies below 14: among them the four that move the
// cursor or ring (CR, LF, BS and BEL), and now and then a glyph such as a tab.
std::uint32_t below_14_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(13)), bytes);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(low));
}

// Every byte but the four that move the cursor or ring is drawn; they all lie below 14.
bool is_glyph(char byte) {
  const auto b = static_cast<unsigned char>(byte);
  return b >= 14 || (b != control::carriage_return && b != control::line_feed &&
                     b != control::backspace && b != control::bell);
}

// How many of the bytes at text[0, size) are glyphs before the first one that is not. Sixteen
// bytes at a time; only a byte below 14 is looked at on its own. Most lines shown are glyphs
// and their LF: when no byte before the last lies below 14, which one pass over the text without
// a branch on its bytes tells, the last byte is all there is to look at. The last few bytes are
// read as the sixteen ending at size, the ones already known masked out.
std::size_t glyph_run(const char* text, std::size_t size) {
  constexpr std::size_t block = 16;
  if (size < block) {
    std::size_t run = 0;
    while (run < size && is_glyph(text[run]))
      ++run;
    return run;
  }
  std::uint32_t low = below_14_mask(text + size - block) & 0x7FFFu;  // without the last byte
  for (std::size_t base = 0; base + block < size; base += block)
    low |= below_14_mask(text + base);
  if (low == 0) return is_glyph(text[size - 1]) ? size : size - 1;
  for (std::size_t base = 0; base < size; base += block) {
    std::uint32_t mask;
    if (size - base < block) {
      const std::size_t seen = base - (size - block);
      base = size - block;
      mask = below_14_mask(text + base) & (0xFFFFu << seen) & 0xFFFFu;
    } else {
      mask = below_14_mask(text + base);
    }
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
      if (!is_glyph(text[at])) return at;
    }
  }
  return size;
}

// Where a write takes the cursor, step by step: the console's one rule for it, followed alike
// by a write, which draws each step (Console::Pen), and by a trace, which only counts them
// (Tracer). From column (from 1) in a window width columns wide: a run of glyphs fills the
// cursor's row as far as the right edge and goes on at the left edge of the next row; when
// controls act, CR goes to the left edge, LF one row down, BS one column left (not past the
// left edge, nothing erased) and BEL rings, and otherwise they are glyphs too. Writing into the
// last column moves the cursor on at once. A surface has glyphs(bytes, count, column), which
// puts count glyphs on the cursor's row from column, never past the right edge; next_row(),
// for a wrap or a LF; and bell(). Returns the column the cursor ends in.
template <typename Surface>
int follow_text(std::string_view text, int column, int width, bool controls_act, Surface& surface) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    std::size_t run = controls_act ? glyph_run(data + at, size - at) : size - at;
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
    switch (static_cast<unsigned char>(data[at])) {
      case control::carriage_return:
        column = 1;
        break;
      case control::line_feed:
        surface.next_row();
        break;
      case control::backspace:
        if (column > 1) --column;
        break;
      default:
        surface.bell();
        break;
    }
    ++at;
  }
  return column;
}

// A surface that only counts what a write does.
struct Tracer {
  void glyphs(const char*, std::size_t, int) {}
  void next_row() { ++rows; }
  void bell() { ++bells; }
  int rows = 0;
  int bells = 0;
};

}  // namespace

WriteTrace trace_write(std::string_view bytes, int column, int width) {
  Tracer tracer;
  const int end_column = follow_text(bytes, column, width, true, tracer);
  return {tracer.rows, end_column, tracer.bells};
}

// The steps of a write drawn into the console's active window at its cursor's row, in the
// current colour; a row passed below the bottom scrolls the window.
class Console::Pen {
 public:
  explicit Pen(Console& console) : con_(console) {}

  void glyphs(const char* bytes, std::size_t count, int column) {
    con_.screen_order_stale_ = true;
    Cell* const cell = &con_.row_cells(con_.top_ + con_.cursor_y_ - 1)[con_.left_ + column - 2];
    const auto colour = static_cast<unsigned char>(con_.colour_);
    for (std::size_t i = 0; i < count; ++i)
      cell[i] = Cell{static_cast<unsigned char>(bytes[i]), colour};
  }
  void next_row() { con_.next_row(); }
  void bell() {
    if (!con_.bells_muted_) con_.device_.bell();
  }

 private:
  Console& con_;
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
  write_text(bytes, true);
}

void Console::write_glyphs(std::string_view bytes) {
  start_writing();
  if (!display_) device_.stream_glyphs(bytes);
  write_text(bytes, false);
}

// Every match shown in the result pane comes this way, so this runs for each byte of them: a
// run of glyphs goes into the cursor's row as far as the window's edge at once.
void Console::write_text(std::string_view bytes, bool controls_act) {
  if (bytes.empty()) return;
  used_ = true;
  Pen pen(*this);
  cursor_x_ = follow_text(bytes, cursor_x_, width(), controls_act, pen);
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
  const auto& row = cells_[stored_row_[y - 1]];
  for (int x = 0; x < screen_columns; ++x)
    buffer[x] = static_cast<char>(row[x].glyph);
  return std::string_view(buffer.data(), buffer.size());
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
  for (int row = top_; row < bottom_; ++row) {
    auto& to = row_cells(row);
    const auto& from = row_cells(row + 1);
    for (int column = left_; column <= right_; ++column)
      to[column - 1] = from[column - 1];
  }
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
    for (int row = top_; row < top_ + kept; ++row) {
      auto& to = row_cells(row);
      const auto& from = row_cells(row + rows);
      for (int column = left_; column <= right_; ++column)
        to[column - 1] = from[column - 1];
    }
  }
  for (int row = top_ + kept; row <= bottom_; ++row)
    blank(row, left_, right_);
}

void Console::blank(int screen_row, int from_column, int to_column) {
  screen_order_stale_ = true;
  const Cell empty{blank_glyph, static_cast<unsigned char>(colour_)};
  auto& row = row_cells(screen_row);
  for (int column = from_column; column <= to_column; ++column)
    row[column - 1] = empty;
}

std::string grid_dump(const Grid& grid) {
  std::string text;
  grid_dump_into(grid, text);
  return text;
}

void grid_dump_into(const Grid& grid, std::string& text) {
  text.clear();
  std::size_t kept = 0;  // length up to the end of the last row that holds a character
  char utf8[4];
  for (const auto& row : grid) {
    std::size_t end = row.size();
    while (end > 0 && row[end - 1].glyph == blank_glyph)
      --end;
    for (std::size_t x = 0; x < end; ++x)
      text.append(utf8, cp437_to_utf8(row[x].glyph, utf8));
    text.push_back('\n');
    if (end > 0) kept = text.size();
  }
  text.resize(kept);
}

}  // namespace quarl
