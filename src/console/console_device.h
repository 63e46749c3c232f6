#pragma once

#include <cstdint>
#include <string_view>

#include "console/cell_grid.h"
#include "platform/charset.h"
#include "platform/input_wait.h"

namespace quarl {

class Console;

// The screen as the console model holds it, and where its cursor stands in screen positions
// (from 1, column first): what a device shows. A view of a console is made for every key poll,
// so it copies nothing: the console's grid is put together, and the writes it holds back drawn,
// only when grid() is called (see Console::grid), so a device that does not look at the screen
// on a poll costs nothing there. A view of a plain grid is for devices and tests that have one
// at hand.
class ScreenView {
 public:
  ScreenView(Console& console, int cursor_x, int cursor_y)
      : cursor_x(cursor_x), cursor_y(cursor_y), console_(&console) {}
  ScreenView(const Grid& grid, int cursor_x, int cursor_y)
      : cursor_x(cursor_x), cursor_y(cursor_y), grid_(&grid) {}

  // The screen as it stands now; the reference is good while the console or grid lives.
  const Grid& grid() const;

  int cursor_x;
  int cursor_y;

 private:
  Console* console_ = nullptr;  // the console shown, or null for a plain grid
  const Grid* grid_ = nullptr;
};

// What the console model is shown on and reads keys from: a terminal, the headless grid, or
// a test script. The console model owns the grid; a device only shows it and supplies keys.
class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // The character set of the text the console is given from now on (see Console::charset).
  virtual void use_charset(Charset charset) { (void)charset; }
  // Console output before the display takes the screen, and all along in a quiet run: the bytes
  // as the console got them, to be shown as a plain stream where the terminal's cursor stands.
  virtual void stream(std::string_view bytes) { (void)bytes; }
  // Echoed text in the stream (a file name): every byte shown as its glyph, the control bytes
  // (CR, LF, BS, BEL, ESC) too. A device that shows no control byte as such may keep the default.
  virtual void stream_glyphs(std::string_view bytes) { stream(bytes); }
  // The stream's clearing from its cursor to the end of the terminal's row.
  virtual void stream_clear_to_line_end() {}
  // The display takes the screen: from now on the device shows the grid, and only the grid.
  virtual void take_screen() {}
  // True when a key code can be read without waiting; reads nothing. Called once for every line
  // scanned while the display is on, so it must be cheap; a device may refresh the screen here.
  virtual bool key_waiting(const ScreenView& screen) = 0;
  // Waits for one key code and returns it: a byte, or for a function or cursor key 0 and then,
  // at the next call, its PC keyboard scan code. The screen is shown up to date meanwhile. A
  // wait ends early, with any code, when a stop signal arrives (see stop_signal.h).
  virtual int read_key(const ScreenView& screen) = 0;
  // The program is about to wait for input (the next line from a pipe), or waits for it still:
  // the screen is to be shown up to date while the run waits, and keys typed meanwhile are to be
  // taken in as they come, for the next poll. Gives what the wait is to do besides (see
  // WaitPlan): when to call again, should the wait last so long, when the drawing is left until
  // then (it drew a moment ago); which descriptor to watch, whose input makes the wait call
  // again at once (the terminal the keys come from).
  virtual WaitPlan show_now(const ScreenView& screen) {
    (void)screen;
    return {};
  }
  // Looks among the keys typed and taken in so far for one of `codes` typed as a key of its own
  // (not as the scan code of a function or cursor key, which comes as 0 and its code): when
  // there is one, the keys before it are dropped, it is the next key read, and the answer is
  // true. For a wait for input that such a key is to end.
  virtual bool keep_keys_from_first_of(std::string_view codes) {
    (void)codes;
    return false;
  }
  // The terminal that keys are read from and the display is shown on (see terminal_identity.h),
  // or 0 for none: the input and the output cannot be that terminal as well.
  virtual std::uint64_t terminal() const { return 0; }
  // The bell: once for every BEL written on the console, at the moment it is written, also
  // when the write that holds it is held back and never drawn (see Console::write). How many
  // of them a device sounds is its own choice: the terminal sounds one a refresh.
  virtual void bell() {}
  // The program is ending: show the final screen. used tells whether anything was drawn or
  // written on the console in this run.
  virtual void finish(const ScreenView& screen, bool used) {
    (void)screen;
    (void)used;
  }

  // For scans that handle many lines at once: how many of the next key_waiting calls are
  // certain to find no key and to need no refresh (0 when the device cannot tell). Such calls
  // may be replaced by one skip_polls with their number, which leaves the device as they would.
  virtual long polls_without_key() { return 0; }
  virtual void skip_polls(long count) { (void)count; }
};

}  // namespace quarl
