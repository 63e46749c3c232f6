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

// The top bit of each of the eight bytes at p (in memory order from the low end) that lies
// below 14, and maybe of a 14 just after one: subtracting 14 from each byte sets its top bit
// where it was below 14 (or at 128 and more, which ~word rules out). A borrow only runs on from
// a byte below 14, and can at most flag a 14 above it, so no byte from 15 up is ever flagged.
std::uint64_t below_14_flags(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  constexpr std::uint64_t ones = 0x0101010101010101u;
  return (word - 14 * ones) & ~word & (0x80 * ones);
}

// Every byte but the four that move the cursor or ring is drawn; they all lie below 14.
bool is_glyph(unsigned char byte) {
  return byte >= 14 || (byte != control::carriage_return && byte != control::line_feed &&
                        byte != control::backspace && byte != control::bell);
}

bool is_glyph(char byte) {
  return is_glyph(static_cast<unsigned char>(byte));
}

// How many of the bytes at text[0, size) are glyphs before the first one that is not. Eight
// bytes at a time; only a flagged byte (see below_14_flags) is looked at on its own, so a line
// of text is mostly a handful of word tests. The last few bytes are read as the eight ending at
// size, the ones already known masked out.
std::size_t glyph_run(const char* text, std::size_t size) {
  constexpr std::size_t word = 8;
  std::size_t run = 0;
  while (run < size) {
    std::size_t base = run;
    std::uint64_t flags;
    if (size - run >= word) {
      flags = below_14_flags(text + base);
    } else if (size >= word) {
      base = size - word;
      flags = below_14_flags(text + base) & (~std::uint64_t{0} << (8 * (run - base)));
    } else {
      while (run < size && is_glyph(text[run]))
        ++run;
      return run;
    }
    if (flags == 0) {
      run = base + word;
      continue;
    }
    const std::size_t flagged = base + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
    if (!is_glyph(text[flagged])) return flagged;
    run = flagged + 1;  // a glyph below 14 (a tab, say), or a 14
  }
  return run;
}

}  // namespace

namespace {

// Bit i set where p[i], of the 16 bytes at p, lies below 14: among them the four that move the
// cursor or ring (CR, LF, BS and BEL), and now and then a glyph such as a tab.
std::uint32_t below_14_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(13)), bytes);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(low));
}

}  // namespace

// Glyphs come in runs between the bytes that move the cursor, found 16 bytes at a time; a run
// of glyphs moves the cursor by its length, a row for every time it passes the right edge.
WriteTrace trace_write(std::string_view bytes, int column, int width) {
  const char* const data = bytes.data();
  const std::size_t size = bytes.size();
  const auto columns = static_cast<std::size_t>(width);
  std::size_t at_column = static_cast<std::size_t>(column - 1);  // from 0
  int rows = 0, bells = 0;
  std::size_t traced = 0;  // bytes followed so far
  const auto follow = [&](std::size_t at) {
    at_column += at - traced;  // the glyphs before it
    if (at_column >= columns) {
      rows += static_cast<int>(at_column / columns);
      at_column %= columns;
    }
    if (at == size) return;
    switch (static_cast<unsigned char>(data[at])) {
      case control::carriage_return:
        at_column = 0;
        break;
      case control::line_feed:
        ++rows;
        break;
      case control::backspace:
        if (at_column > 0) --at_column;
        break;
      default:
        ++bells;
        break;
    }
    traced = at + 1;
  };
  constexpr std::size_t block = 16;
  if (size >= block) {
    // Most lines shown are glyphs and their LF: when no byte before the last lies below 14,
    // which one pass over the line without a branch on its bytes tells, the last byte is all
    // there is to follow.
    std::uint32_t low = below_14_mask(data + size - block) & 0x7FFFu;  // without the last
    for (std::size_t base = 0; base + block < size; base += block)
      low |= below_14_mask(data + base);
    if (low == 0) {
      if (is_glyph(data[size - 1])) {
        follow(size);
      } else {
        follow(size - 1);
        follow(size);
      }
      return {rows, static_cast<int>(at_column) + 1, bells};
    }
  }
  if (size < block) {
    for (std::size_t i = 0; i < size; ++i)
      if (!is_glyph(data[i])) follow(i);
  } else {
    for (std::size_t base = 0; base < size; base += block) {
      std::uint32_t mask;
      if (size - base < block) {  // the last 16 bytes, the ones looked at already masked out
        const std::size_t seen = base - (size - block);
        base = size - block;
        mask = below_14_mask(data + base) & (0xFFFFu << seen) & 0xFFFFu;
      } else {
        mask = below_14_mask(data + base);
      }
      for (; mask != 0; mask &= mask - 1) {
        const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
        if (!is_glyph(data[at])) follow(at);
      }
    }
  }
  follow(size);
  return {rows, static_cast<int>(at_column) + 1, bells};
}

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

// Reads of the screen are const, but the screen they read is the one with the held-back drawing
// drawn: the console is never a const object itself, only looked at through const references.
void Console::draw_held_now() const {
  Console& self = const_cast<Console&>(*this);
  DeferredDrawing* const drawing = self.deferred_;
  self.deferred_ = nullptr;
  const int left = left_, top = top_, right = right_, bottom = bottom_;
  const int cursor_x = cursor_x_, cursor_y = cursor_y_, colour = colour_;
  self.bells_muted_ = true;
  drawing->draw_deferred();
  self.bells_muted_ = false;
  self.left_ = left;
  self.top_ = top;
  self.right_ = right;
  self.bottom_ = bottom;
  self.cursor_x_ = cursor_x;
  self.cursor_y_ = cursor_y;
  self.colour_ = colour;
}

void Console::write(std::string_view bytes) {
  draw_held_where_writing();
  if (!display_) device_.stream(bytes);
  // A run of glyphs goes into the cursor's row as far as the window's edge at once: every
  // match shown in the result pane comes this way, so this runs for each byte of them.
  std::size_t at = 0;
  while (at < bytes.size()) {
    const std::size_t room =
        std::min(static_cast<std::size_t>(width() - cursor_x_ + 1), bytes.size() - at);
    const std::size_t run = glyph_run(bytes.data() + at, room);
    if (run == 0) {
      write_byte(static_cast<unsigned char>(bytes[at]));
      ++at;
      continue;
    }
    used_ = true;
    screen_order_stale_ = true;
    Cell* const cell = &row_cells(top_ + cursor_y_ - 1)[left_ + cursor_x_ - 2];
    const auto colour = static_cast<unsigned char>(colour_);
    for (std::size_t i = 0; i < run; ++i) {
      cell[i].glyph = static_cast<unsigned char>(bytes[at + i]);
      cell[i].colour = colour;
    }
    at += run;
    cursor_x_ += static_cast<int>(run);
    if (cursor_x_ > width()) {  // the last column was written: the cursor moves on at once
      cursor_x_ = 1;
      next_row();
    }
  }
}

void Console::write_glyphs(std::string_view bytes) {
  if (!display_) device_.stream_glyphs(bytes);
  for (const char byte : bytes) {
    used_ = true;
    put_glyph(static_cast<unsigned char>(byte));
  }
}

void Console::print_echoing(const char* format, std::string_view echoed) {
  const AroundPlaceholder parts = around_placeholder(format);
  write(parts.before);
  if (!parts.has_placeholder) return;
  write_glyphs(echoed);
  write(parts.after);
}

void Console::write_byte(unsigned char byte) {
  used_ = true;
  switch (byte) {
    case control::carriage_return:
      cursor_x_ = 1;
      break;
    case control::line_feed:
      next_row();
      break;
    case control::backspace:
      if (cursor_x_ > 1) --cursor_x_;
      break;
    case control::bell:
      if (!bells_muted_) device_.bell();
      break;
    default:
      put_glyph(byte);
      break;
  }
}

void Console::set_colour(int colour) {
  colour_ = colour & 15;
}

void Console::clear_window() {
  draw_held_where_writing();
  used_ = true;
  for (int row = top_; row <= bottom_; ++row)
    blank(row, left_, right_);
  cursor_x_ = 1;
  cursor_y_ = 1;
}

void Console::clear_to_line_end() {
  draw_held_where_writing();
  used_ = true;
  if (!display_) device_.stream_clear_to_line_end();
  blank(top_ + cursor_y_ - 1, left_ + cursor_x_ - 1, right_);
}

std::string_view Console::row_text(int y) const {
  draw_held();
  auto& buffer = row_buffers_[y - 1];
  const auto& row = cells_[stored_row_[y - 1]];
  for (int x = 0; x < screen_columns; ++x)
    buffer[x] = static_cast<char>(row[x].glyph);
  return std::string_view(buffer.data(), buffer.size());
}

const Grid& Console::grid() const {
  draw_held();
  if (screen_order_stale_) {
    for (int y = 0; y < screen_rows; ++y)
      screen_order_[y] = cells_[stored_row_[y]];
    screen_order_stale_ = false;
  }
  return screen_order_;
}

void Console::put_glyph(unsigned char byte) {
  screen_order_stale_ = true;
  row_cells(top_ + cursor_y_ - 1)[left_ + cursor_x_ - 2] =
      Cell{byte, static_cast<unsigned char>(colour_)};
  if (cursor_x_ < width()) {
    ++cursor_x_;
    return;
  }
  cursor_x_ = 1;
  next_row();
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
  if (rows <= 0) return;
  draw_held_where_writing();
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
