#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/control_bytes.h"
#include "platform/format_buffer.h"
#include "platform/shown_text.h"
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

// Where a write takes the cursor, step by step: the console's one rule for it, followed alike
// by a write, which draws each step (Console::Pen), and by a trace, which only counts them
// (Tracer). From column (from 1) in a window width columns wide: a run of glyphs fills the
// cursor's row as far as the right edge and goes on at the left edge of the next row; of the
// bytes that act as controls (ControlBytes::console, or none), CR goes to the left edge, LF one
// row down, BS one column left (not past the left edge, nothing erased) and BEL rings. Writing
// into the last column moves the cursor on at once. A surface has glyphs(bytes, count, column),
// which puts count glyphs on the cursor's row from column, never past the right edge; next_row(),
// for a wrap or a LF; and bell(). column is the cursor's, moved as the text goes.
template <typename Surface>
void follow_text(std::string_view text, int& column, int width, ControlBytes controls,
                 Surface& surface) {
  const char* const data = text.data();
  const std::size_t size = text.size();
  std::size_t at = 0;
  while (at < size) {
    std::size_t run = glyph_run(data + at, size - at, controls);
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
}

// A surface that only counts what a write does, into a trace.
struct Tracer {
  void glyphs(const char*, std::size_t, int) {}
  void next_row() { ++trace.rows; }
  void bell() { ++trace.bells; }
  WriteTrace& trace;
};

}  // namespace

WriteTrace trace_write(std::string_view bytes, int column, int width) {
  WriteTrace trace{0, column, 0};
  Tracer tracer{trace};
  follow_text(bytes, trace.column, width, ControlBytes::console, tracer);
  return trace;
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
  follow_text(bytes, cursor_x_, width(), controls, pen);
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
  char glyphs[screen_columns];
  for (const auto& row : grid) {
    std::size_t end = row.size();
    while (end > 0 && row[end - 1].glyph == blank_glyph)
      --end;
    for (std::size_t x = 0; x < end; ++x)
      glyphs[x] = static_cast<char>(row[x].glyph);
    append_shown(text, std::string_view(glyphs, end), ControlBytes::none);
    text.push_back('\n');
    if (end > 0) kept = text.size();
  }
  text.resize(kept);
}

}  // namespace quarl
