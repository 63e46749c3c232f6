#include "console/screen_sink.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/terminal_clock.h"
#include "console/terminal_signals.h"
#include "platform/assertion.h"
#include "platform/shown_text.h"

namespace quarl {

ScreenSink::ScreenSink(int fd, bool colour, const TerminalCharset* terminal_charset,
                       long (*clock_ms)())
    : fd_(fd),
      clock_ms_(clock_ms),
      colour_(colour),
      terminal_charset_(terminal_charset),
      painter_(colour, terminal_charset),
      last_paint_ms_(long_ago_ms) {
  QUARL_ASSERT(clock_ms_ != nullptr, "a screen sink needs a clock");
  stream_buffer_.reserve(1024);
  leave_bytes_.reserve(32);  // taken now: the size is read once files are open
}

void ScreenSink::stream(std::string_view bytes) {
  stream_buffer_.clear();
  append_shown(stream_buffer_, bytes, charset_, ControlBytes::console, terminal_charset_);
  write_stream(stream_buffer_);
}

void ScreenSink::stream_glyphs(std::string_view bytes) {
  stream_buffer_.clear();
  append_shown(stream_buffer_, bytes, charset_, ControlBytes::none, terminal_charset_);
  write_stream(stream_buffer_);
}

void ScreenSink::stream_clear_to_line_end() {
  write_stream("\x1b[K");
}

// The leave bytes put the cursor on the line below the display, or on the terminal's last line
// when the display does not fit.
void ScreenSink::redraw_at_terminal_size() {
  struct winsize size {};
  ++system_calls_;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    painter_.set_size(size.ws_col, size.ws_row);
  } else {
    painter_.set_size(screen_columns, screen_rows);
  }
  const int last_row = std::min(painter_.rows(), screen_rows);
  // The pen back to the default (bold off too), and the line-drawing set ended, should a
  // paint have been cut short.
  leave_bytes_ = colour_ ? "\x1b[22;39m" : "\x1b[39m";
  if (terminal_charset_ != nullptr && !terminal_charset_->is_utf8()) leave_bytes_ += "\x1b(B";
  leave_bytes_ += "\x1b[";
  leave_bytes_ += std::to_string(last_row) + ";1H\r\n";
  painter_.repaint_all();
  repaint_due_ = true;
}

void ScreenSink::paint(const ScreenView& screen) {
  last_paint_ms_ = clock_ms_();
  repaint_due_ = false;
  const bool bell = bell_due_;
  bell_due_ = false;
  write_all(painter_.paint(screen, bell));
}

long ScreenSink::paint_when_due(const ScreenView& screen) {
  const long since = clock_ms_() - last_paint_ms_;
  if (!repaint_due_ && since >= 0 && since < refresh_interval_ms)
    return refresh_interval_ms - since;
  paint(screen);
  return -1;
}

void ScreenSink::leave_display() {
  write_all(leave_bytes_);
}

// A message of a quiet run in the background (a file that cannot be opened) is written and the
// run goes on, also on a terminal set to `stty tostop`: the run has promised never to be stopped
// by the terminal in the background, and an error report that is not shown at all would be
// worse than one shown against tostop. The display is not written this way: a run with the
// display belongs in the foreground, and the terminal stops it when it is not.
void ScreenSink::write_stream(std::string_view bytes) {
  system_calls_ += 2;
  BackgroundOutputAllowed allowed;
  write_all(bytes);
}

// The descriptor is non-blocking: a terminal that takes no more for a moment is waited for, as
// a blocking write would wait.
void ScreenSink::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ++system_calls_;
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN) {
      struct pollfd terminal = {fd_, POLLOUT, 0};
      ++system_calls_;
      if (::poll(&terminal, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (done <= 0) return;  // the terminal is gone: nothing can be shown any more
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

}  // namespace quarl
