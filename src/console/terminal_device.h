#pragma once

#include <string_view>

#include "console/console.h"
#include "console/key_decoder.h"
#include "console/key_source.h"
#include "console/screen_sink.h"
#include "console/terminal_job_control.h"
#include "platform/control_bytes.h"
#include "platform/terminal_charset.h"

namespace quarl {

struct TerminalDeviceOptions {
  KeyDialect dialect = KeyDialect::standard;
  // How long a lone ESC waits for the rest of a key's sequence ($ESCDELAY, escape_wait_for).
  long escape_wait_ms = KeyDecoder::default_escape_wait_ms;
  // The display in colour; off with NO_COLOR.
  bool colour = true;
  // The character set the terminal shows text in (the locale's), null for UTF-8; it stays the
  // caller's and must outlive the device.
  const TerminalCharset* terminal_charset = nullptr;
  // The device is the program's console on its controlling terminal: it tells the terminal
  // signal handlers (terminal_signals.h, installed by the caller) what a stop must put back,
  // and takes the terminal back after SIGCONT and SIGWINCH.
  bool job_control = false;
  // Milliseconds of a monotonic clock; null for the coarse monotonic clock, which is read
  // without a system call.
  long (*clock_ms)() = nullptr;
};

// Whether the display can be drawn on a terminal of type term ($TERM): not when it is unset,
// empty or "dumb", a terminal that moves no cursor. Where it cannot, the run behaves as it
// does without a terminal (HeadlessDevice).
bool terminal_can_draw(const char* term);

// The options for the program's console from its environment: the key dialect of $TERM, the
// escape wait of $ESCDELAY, and no colour when $NO_COLOR is set and not empty.
TerminalDeviceOptions terminal_options_from(const char* term, const char* escdelay,
                                            const char* no_color);

// The console on a terminal, made of three parts: the key source (key_source.h: the terminal's
// bytes into the key decoder, every wait in its one loop), the screen sink (screen_sink.h: the
// stream, the painted display, the bells, the leave bytes) and job control (terminal_job_control.h:
// the key-reading settings, the foreground, the news of a stop or a resize). The device decides
// when each is asked, at the pace of the scan.
//
// Until the display takes the screen (and all along in a quiet run) console output is a plain
// stream at the terminal's cursor, written also in the background whatever `stty tostop` says,
// and keys are read only while the process is in the terminal's foreground process group, so
// that a run in the background is never stopped by the terminal and never changes its settings.
// Once the display has taken the screen, the grid is drawn in the top-left 80x25 cells of the
// main screen, so that it stays after the program ends.
//
// key_waiting is called for every line scanned: it counts calls and reads the clock only every
// so many of them, looks at the terminal (one read) at most once a millisecond, and redraws
// what changed at most every refresh_interval_ms. A sequence begun (a lone ESC) is decided at
// the call that finds it, which waits for the rest of it at most the escape wait. Before a wait
// for input, and while it lasts, show_now takes in the keys typed, has the wait watch the
// terminal so that keys are taken in (with their time) as they arrive, decides a lone ESC once
// its escape wait is over (calling again then), draws what changed (once the refresh interval
// since the last drawing is up), and has the next key_waiting look at the terminal. On the
// display the bell rings at most once a refresh: bells are noted, and one BEL goes with the next
// paint (a refresh, a wait for a key, the end), so that a file of lines holding bells costs no
// write per bell. The terminal's settings are shared with the other programs on it (a pager
// after this one in a pipe): reads never wait in them (the descriptor is non-blocking), and the
// settings the device found are put back on every way out (finish, the destructor, and the stop
// and quit handlers), but only over its own.
class TerminalDevice : public ConsoleDevice {
 public:
  static constexpr long look_interval_ms = 1;
  static constexpr long refresh_interval_ms = ScreenSink::refresh_interval_ms;
  // What a wait for a key gives when keys cannot be read (in the background): Enter, which no
  // key handler acts on, as the headless console does.
  static constexpr int no_meaning_key = control::carriage_return;
  static constexpr int escape_key = control::escape;

  // Works on the terminal open as fd, which stays the caller's to close: a descriptor of the
  // device's own, which it makes non-blocking while it lives (main opens /dev/tty for it).
  explicit TerminalDevice(int fd, TerminalDeviceOptions options = {});
  ~TerminalDevice() override;
  TerminalDevice(const TerminalDevice&) = delete;
  TerminalDevice& operator=(const TerminalDevice&) = delete;

  void use_charset(Charset charset) override { sink_.use_charset(charset); }
  void stream(std::string_view bytes) override { sink_.stream(bytes); }
  void stream_glyphs(std::string_view bytes) override { sink_.stream_glyphs(bytes); }
  void stream_clear_to_line_end() override { sink_.stream_clear_to_line_end(); }
  void take_screen() override;
  bool key_waiting(const ScreenView& screen) override;
  int read_key(const ScreenView& screen) override;
  WaitPlan show_now(const ScreenView& screen) override;
  bool keep_keys_from_first_of(std::string_view codes) override {
    return keys_.keep_keys_from_first_of(codes);
  }
  std::uint64_t terminal() const override;
  void bell() override { sink_.bell(); }
  void finish(const ScreenView& screen, bool used) override;
  long polls_without_key() override;
  void skip_polls(long count) override;

  // For tests: how often the device looked at the terminal for keys (a read or a poll), and
  // how many system calls it made in all.
  long looks() const { return keys_.looks(); }
  long system_calls() const {
    return keys_.system_calls() + sink_.system_calls() + job_control_.system_calls();
  }

 private:
  struct KeyWaitContext {
    TerminalDevice* device;
    const ScreenView* screen;
  };
  static bool before_key_poll(void* context);
  bool ready_for_key_poll(const ScreenView& screen);
  void check_terminal(const ScreenView& screen);
  void count_calls_to_next_check(long now);
  void look(long now);
  bool may_read_keys();
  void take_job_control_news();
  void redraw_at_terminal_size();

  int fd_;
  long (*clock_ms_)();
  TerminalJobControl job_control_;  // first made, last gone: the descriptor non-blocking
  KeySource keys_;
  ScreenSink sink_;
  bool finished_ = false;

  long calls_to_check_ = 1;  // key_waiting calls until the clock is read again
  long calls_per_check_ = 1;
  long last_check_ms_ = 0;
  long last_look_ms_;
};

}  // namespace quarl
