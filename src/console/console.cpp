#include "console/console.h"

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "platform/assertion.h"
#include "platform/control_bytes.h"
#include "platform/format_buffer.h"
#include "platform/stop_signal.h"

namespace quarl {

namespace {

// The steps of a write drawn into a window of the grid at the cursor's row, in one colour; a
// row passed below the bottom scrolls the window. Each BEL rings the device given, if any.
class Pen {
 public:
  Pen(CellGrid& grid, const Window& window, int& cursor_row, unsigned char colour,
      ConsoleDevice* ringing)
      : grid_(grid), window_(window), cursor_row_(cursor_row), colour_(colour), ringing_(ringing) {}

  void glyphs(const char* bytes, std::size_t count, int column) {
    const int x = window_.left + column - 1;
    grid_.put_glyphs(x, screen_row(), bytes, count, colour_);
    put_last(x + static_cast<int>(count) - 1);
  }
  void character(char32_t character, int cells, int column) {
    const int x = window_.left + column - 1;
    grid_.put_character(x, screen_row(), character, cells, colour_);
    put_last(x + cells - 1);
  }
  // A mark joins the character put last, should it still be on the window (a scroll of a window
  // one row high takes it away).
  void mark(char32_t mark) {
    if (last_y_ != 0) grid_.add_mark(last_x_, last_y_, mark);
  }
  void next_row() {
    if (cursor_row_ < window_.height()) {
      ++cursor_row_;
      return;
    }
    if (last_y_ != 0 && --last_y_ < window_.top) last_y_ = 0;  // it scrolls up with its row
    grid_.scroll_up(window_, 1, colour_);
    scrolled_ = true;
  }
  void bell() {
    if (ringing_ != nullptr) ringing_->bell();
  }
  // True once a row passed below the bottom scrolled the window.
  bool scrolled() const { return scrolled_; }

 private:
  int screen_row() const { return window_.top + cursor_row_ - 1; }
  // The character put last is the one that ends at screen column x of the cursor's row.
  void put_last(int x) {
    last_y_ = screen_row();
    last_x_ = grid_.character_start(x, last_y_);
  }

  CellGrid& grid_;
  const Window& window_;
  int& cursor_row_;
  unsigned char colour_;
  ConsoleDevice* ringing_;
  int last_y_ = 0;  // the screen row and column of the character put last; row 0 for none
  int last_x_ = 0;
  bool scrolled_ = false;
};

}  // namespace

const Grid& ScreenView::grid() const {
  return console_ != nullptr ? console_->grid() : *grid_;
}

Console::Console(ConsoleDevice& device, CharsetChoice charset, Drawing drawing)
    : device_(device),
      charset_choice_(charset),
      charset_(charset_before_text(charset)),
      drawing_(drawing) {
  device_.use_charset(charset_);
}

// The writes held were traced in the character set they were given in.
void Console::choose_charset_by(std::string_view first_text) {
  if (!charset_follows_text()) return;
  draw_writes_held();
  charset_chosen_ = true;
  charset_ = charset_for(charset_choice_, first_text);
  device_.use_charset(charset_);
}

void Console::set_window(int left, int top, int right, int bottom) {
  const Window window{left, top, right, bottom};
  if (!window.on_screen()) return;
  window_ = window;
  cursor_ = {1, 1};
}

void Console::move_cursor(int x, int y) {
  if (x < 1 || x > window_.width() || y < 1 || y > window_.height()) return;
  cursor_ = {x, y};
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
  key_seen_waiting_ = device_.key_waiting(view()) || key_seen_waiting_;
  return key_seen_waiting_ || stop_signal() != 0;
}

int Console::read_key() {
  if (stop_signal() != 0) return control::escape;
  if (!key_seen_waiting_) ++key_waits_;
  key_seen_waiting_ = false;
  const int code = device_.read_key(view());
  return stop_signal() != 0 ? control::escape : code;
}

void Console::take_screen() {
  display_ = true;
  device_.take_screen();
}

void Console::write(std::string_view bytes, const WriteTrace* known) {
  if (!display_) device_.stream(bytes);
  write_text(bytes, ControlBytes::console, known);
}

void Console::write_glyphs(std::string_view bytes) {
  if (!display_) device_.stream_glyphs(bytes);
  write_text(bytes, ControlBytes::none, nullptr);
}

// A write into the window held is held. Any other write, or one the ring has no room for, is
// drawn at once, what is held in a window it meets drawn first; when it scrolls a window as
// wide as the screen, that window holds the writes into it from then on, the window held before
// drawn. known, when not null, is the write's trace from the cursor.
void Console::write_text(std::string_view bytes, ControlBytes controls, const WriteTrace* known) {
  if (bytes.empty()) return;
  used_ = true;
  if (held_.holding() && held_.window() == window_) {
    if (hold(bytes, controls, known != nullptr ? *known : trace(bytes, controls))) return;
    draw_writes_held();
  }
  start_writing();
  if (draw(bytes, controls, true) && drawing_ == Drawing::lazy && window_.full_width()) {
    draw_writes_held();
    held_.start(window_, charset_);
  }
}

WriteTrace Console::trace(std::string_view bytes, ControlBytes controls) const {
  return trace_write(bytes, cursor_.x, window_.width(), charset_, controls);
}

// The write is held with the cursor and the colour it began in and where it leaves the cursor;
// its bells ring now. False when there is no room for it.
bool Console::hold(std::string_view bytes, ControlBytes controls, const WriteTrace& trace) {
  const int row = std::min(window_.height(), cursor_.y + trace.rows);
  const WindowPosition to{trace.column, row};
  if (!held_.hold(bytes, static_cast<unsigned char>(colour_), controls, cursor_, to,
                  cursor_.y + trace.rows - row))
    return false;
  for (int bells = trace.bells; bells > 0; --bells)
    device_.bell();
  cursor_ = to;
  return true;
}

// True when the write scrolled the window.
bool Console::draw(std::string_view bytes, ControlBytes controls, bool ringing) {
  Pen pen(grid_, window_, cursor_.y, static_cast<unsigned char>(colour_),
          ringing ? &device_ : nullptr);
  follow_text(bytes, cursor_.x, window_.width(), charset_, controls, pen);
  return pen.scrolled();
}

// The window, cursor and colour are the writer's: the held writes are drawn in their own, and
// those are put back after them. The bells rang when the writes were given.
void Console::draw_writes_held() {
  if (!held_.holding()) return;
  held_.stop();
  const Window window = window_;
  const WindowPosition cursor = cursor_;
  const int colour = colour_;
  window_ = held_.window();
  for (std::size_t i = 0; i < held_.count(); ++i) {
    const HeldWindow::Write held = held_.write(i);
    cursor_ = held.from;
    colour_ = held.colour;
    draw(held.bytes, held.controls, false);
  }
  window_ = window;
  cursor_ = cursor;
  colour_ = colour;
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
  for (int y = window_.top; y <= window_.bottom; ++y)
    grid_.blank(y, window_.left, window_.right, static_cast<unsigned char>(colour_));
  cursor_ = {1, 1};
}

void Console::clear_to_line_end() {
  start_writing();
  used_ = true;
  if (!display_) device_.stream_clear_to_line_end();
  grid_.blank(window_.top + cursor_.y - 1, window_.left + cursor_.x - 1, window_.right,
              static_cast<unsigned char>(colour_));
}

void Console::scroll_window(int rows) {
  start_writing();
  if (rows <= 0) return;
  used_ = true;
  grid_.scroll_up(window_, rows, static_cast<unsigned char>(colour_));
}

}  // namespace quarl
