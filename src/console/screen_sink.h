#pragma once

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/screen_painter.h"
#include "platform/charset.h"
#include "platform/terminal_charset.h"

namespace quarl {

// Everything the device sends its terminal. Until the display takes the screen (and all along in
// a quiet run) that is a plain stream at the terminal's cursor, written also in the background;
// once it has, the grid in the top-left 80x25 cells of the main screen, painted by the painter
// (only what changed, in one write) at most once a refresh interval but when a repaint is due,
// with one BEL for all the bells since the last paint; and at the end, what puts the cursor on
// the line below the display (the leave bytes). Writes wait while the terminal takes no more
// for a moment, as a blocking write would, and end when it is gone.
class ScreenSink {
 public:
  static constexpr long refresh_interval_ms = 33;

  // Writes on the terminal open as fd (non-blocking); terminal_charset as for ScreenPainter.
  // clock_ms must not be null.
  ScreenSink(int fd, bool colour, const TerminalCharset* terminal_charset, long (*clock_ms)());

  // The character set of the stream's text.
  void use_charset(Charset charset) { charset_ = charset; }
  // The stream shows its text in the terminal's character set, code page 437 glyphs for the
  // control bytes among it; only CR, LF, BS and BEL (and in UTF-8 text TAB) act as controls.
  void stream(std::string_view bytes);
  // Every byte as its glyph, the control bytes too.
  void stream_glyphs(std::string_view bytes);
  void stream_clear_to_line_end();

  // The display takes the screen: from now on the grid is painted, and only the grid.
  void take_screen() { screen_taken_ = true; }
  bool screen_taken() const { return screen_taken_; }
  // Reads the terminal's size (80x25 when it cannot be told), makes the leave bytes for it, and
  // has the next paint draw everything anew.
  void redraw_at_terminal_size();
  // What puts the cursor on the line below the display, the pen back to the default (for the
  // size last read).
  std::string_view leave_bytes() const { return leave_bytes_; }
  // True when a paint is due by now_ms: a repaint, or a refresh interval since the last paint.
  bool refresh_due(long now_ms) const {
    return repaint_due_ || now_ms - last_paint_ms_ >= refresh_interval_ms;
  }
  // The whole update of one refresh in one write, the bells since the last paint with it.
  void paint(const ScreenView& screen);
  // Paints, unless the last paint was less than a refresh interval ago and no repaint is due:
  // then the milliseconds until one is; -1 when it painted.
  long paint_when_due(const ScreenView& screen);
  // A bell on the display rings with the next paint; in the stream its BEL rings already.
  void bell() {
    if (screen_taken_) bell_due_ = true;
  }
  // Puts the cursor below the display, the pen back to the default: for a way out without the
  // final paint.
  void leave_display();

  long system_calls() const { return system_calls_; }

 private:
  void write_stream(std::string_view bytes);
  void write_all(std::string_view bytes);

  int fd_;
  long (*clock_ms_)();
  bool colour_;
  const TerminalCharset* terminal_charset_;  // null for UTF-8
  ScreenPainter painter_;
  Charset charset_ = Charset::cp437;  // of the stream's text
  bool screen_taken_ = false;
  bool repaint_due_ = false;  // paint at the next check, whatever the time
  bool bell_due_ = false;     // the bell rang on the display since the last paint
  long last_paint_ms_;
  long system_calls_ = 0;
  std::string stream_buffer_;
  std::string leave_bytes_;  // what puts the cursor below the display
};

}  // namespace quarl
