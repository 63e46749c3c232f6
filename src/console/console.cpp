#include "console/console.h"

#include <cstdarg>
#include <cstdio>
#include <string>

#include "platform/cp437.h"
#include "platform/format_buffer.h"
#include "platform/stop_signal.h"

namespace quarl {

namespace {

constexpr unsigned char kBell = 7;
constexpr unsigned char kBackspace = 8;
constexpr unsigned char kLineFeed = 10;
constexpr unsigned char kCarriageReturn = 13;
constexpr unsigned char kBlank = ' ';
constexpr int kEscape = 27;

}  // namespace

Console::Console(ConsoleDevice& device) : device_(device) {}

void Console::setwindow(int left, int top, int right, int bottom) {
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

void Console::movecursor(int x, int y) {
  if (x < 1 || x > width() || y < 1 || y > height()) return;
  cursor_x_ = x;
  cursor_y_ = y;
}

void Console::conprint(const char* format, ...) {
  FormatBuffer buffer;
  va_list values;
  va_start(values, format);
  const std::string_view text = buffer.vformat(format, values);
  va_end(values);
  conwrite(text);
}

bool Console::keywaiting() {
  return device_.key_waiting(view()) || stop_signal() != 0;
}

int Console::readkey() {
  if (stop_signal() != 0) return kEscape;
  const int code = device_.read_key(view());
  return stop_signal() != 0 ? kEscape : code;
}

void Console::take_screen() {
  display_ = true;
  device_.take_screen();
}

void Console::conwrite(std::string_view bytes) {
  if (!display_) device_.stream(bytes);
  for (const char c : bytes)
    write_byte(static_cast<unsigned char>(c));
}

void Console::write_byte(unsigned char byte) {
  used_ = true;
  switch (byte) {
    case kCarriageReturn:
      cursor_x_ = 1;
      break;
    case kLineFeed:
      next_row();
      break;
    case kBackspace:
      if (cursor_x_ > 1) --cursor_x_;
      break;
    case kBell:
      device_.bell();
      break;
    default:
      put_glyph(byte);
      break;
  }
}

void Console::setcolour(int colour) {
  colour_ = colour & 15;
}

void Console::clearwindow() {
  used_ = true;
  for (int row = top_; row <= bottom_; ++row)
    blank(row, left_, right_);
  cursor_x_ = 1;
  cursor_y_ = 1;
}

void Console::cleareol() {
  used_ = true;
  if (!display_) device_.stream_cleareol();
  blank(top_ + cursor_y_ - 1, left_ + cursor_x_ - 1, right_);
}

std::string_view Console::row_text(int y) const {
  auto& buffer = row_buffers_[y - 1];
  const auto& row = grid_[y - 1];
  for (int x = 0; x < screen_columns; ++x)
    buffer[x] = static_cast<char>(row[x].ch);
  return std::string_view(buffer.data(), buffer.size());
}

void Console::put_glyph(unsigned char byte) {
  grid_[top_ + cursor_y_ - 2][left_ + cursor_x_ - 2] =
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
  for (int row = top_; row < bottom_; ++row) {
    auto& to = grid_[row - 1];
    const auto& from = grid_[row];
    for (int column = left_; column <= right_; ++column)
      to[column - 1] = from[column - 1];
  }
  blank(bottom_, left_, right_);
}

void Console::blank(int screen_row, int from_column, int to_column) {
  const Cell empty{kBlank, static_cast<unsigned char>(colour_)};
  auto& row = grid_[screen_row - 1];
  for (int column = from_column; column <= to_column; ++column)
    row[column - 1] = empty;
}

std::string grid_dump(const Grid& grid) {
  std::string text;
  std::size_t kept = 0;  // length up to the end of the last row that holds a character
  char utf8[4];
  for (const auto& row : grid) {
    std::size_t end = row.size();
    while (end > 0 && row[end - 1].ch == kBlank)
      --end;
    for (std::size_t x = 0; x < end; ++x)
      text.append(utf8, cp437_to_utf8(row[x].ch, utf8));
    text.push_back('\n');
    if (end > 0) kept = text.size();
  }
  text.resize(kept);
  return text;
}

}  // namespace quarl
