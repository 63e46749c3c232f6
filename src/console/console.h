#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "console/cell_grid.h"
#include "console/console_device.h"
#include "console/held_window.h"
#include "console/write_rule.h"
#include "platform/charset.h"
#include "platform/input_wait.h"
#include "platform/printf_attribute.h"
#include "platform/shown_text.h"

namespace quarl {

// Lines for Console::write_lines: whole lines, each ending in LF, numbered one after the other
// from first_number to last_number (for their line-number lines; any numbers without them).
// without_bells: the lines are known to hold no BEL, so that none is looked for where they scroll
// away unseen. No member has a default, so that an array of many (one for each run of a batch)
// costs nothing to make: each is set whole.
struct LineBlock {
  std::string_view lines;
  std::int64_t first_number;
  std::int64_t last_number;
  bool without_bells;
};

// How Console::write_lines numbers its lines: the line-number line it writes before each line,
// from the window's left edge, is before, the line's number in decimal and after (a hundred bytes
// at most in all), in colour; the line then comes in line_colour, which is the colour in effect
// after the lines.
struct LineNumbering {
  std::string_view before;
  std::string_view after;
  int colour;
  int line_colour;
};

// The text console: an 80x25 grid of characters with colours, one active window, a cursor and
// the keyboard. Positions count from 1, column first, inside the active window. The text it is
// given is read in its character set: code page 437, a character a byte, or UTF-8.
//
// A window as wide as the screen that a write has scrolled holds the writes into it back (see
// HeldWindow) until the screen is read (cell, row_text, grid, and so a device through its view)
// or its cells are to change otherwise (a clear, a scroll or a write from a window that meets
// it, a scrolling write into another window as wide as the screen, which holds from then on):
// then it draws only what still stands, the rest having scrolled past its top. Everything that
// can be seen of the console (the cells, the cursor, the colour, used, the bells, which ring as
// each write is given) is at every moment what drawing each write at once leaves.
class Console {
 public:
  enum class Drawing {
    lazy,   // as above
    eager,  // every write drawn when it is given: for tests and benchmarks that hold the two
            // together
  };

  // The character set is the choice's: for a choice by the text, UTF-8 until
  // choose_charset_by has seen the input's first text.
  explicit Console(ConsoleDevice& device, CharsetChoice charset = CharsetChoice::cp437,
                   Drawing drawing = Drawing::lazy);

  // The character set text is read in from now on.
  Charset charset() const { return charset_; }
  // True when the character set is the input's first text's to choose (CharsetChoice::by_text).
  bool charset_follows_text() const { return charset_choice_ == CharsetChoice::by_text; }
  // True while the character set follows the text and choose_charset_by has not been called.
  bool charset_pending() const { return charset_follows_text() && !charset_chosen_; }
  // For a choice by the text: reads text in UTF-8 from now on unless the input's first text
  // holds what is not UTF-8 (reads_as_utf8), and then in code page 437. Other choices stay.
  void choose_charset_by(std::string_view first_text);

  // Makes the rectangle of screen positions the active window and puts the cursor at its
  // top-left; ignored unless 1 <= left <= right <= 80 and 1 <= top <= bottom <= 25.
  void set_window(int left, int top, int right, int bottom);
  // Moves the cursor inside the window; ignored when (x, y) lies outside it.
  void move_cursor(int x, int y);
  // Writes printf-style text at the cursor in the current colour (see write).
  void print(const char* format, ...) QUARL_PRINTF(2, 3);
  // Writes bytes at the cursor in the current colour, as follow_text (write_rule.h) tells: CR
  // to the left edge, LF one row down, BS one column left (not past the edge, nothing erased),
  // BEL rings; every other byte is drawn as its glyph. Past the right edge the cursor goes to
  // the next row; below the bottom row the window scrolls up. Writing into the last column
  // moves the cursor on at once, so a row of exactly window width followed by LF leaves an
  // empty row below it. In UTF-8 each character takes a cell, an East Asian wide one two
  // (moving first to the next row when it does not fit in the row's last column); a combining
  // mark joins the character before it (in the same write; with none, it stands on a blank of
  // its own); a format character shows nothing; TAB moves on to the next multiple of 8 columns
  // (at most to the right edge) and writes nothing; a byte that begins no valid sequence, and
  // every other control byte, is drawn as its code page 437 glyph. A wide character in a window
  // one column wide is drawn as a blank.
  void write(std::string_view bytes) { write(bytes, nullptr); }
  // Writes bytes from the window's left edge: as write("\r") and then write(bytes).
  void write_from_left_edge(std::string_view bytes) { write_from_left_edge(bytes, nullptr); }
  // Writes lines, each ending in LF, one after the other, each from the window's left edge (see
  // write_from_left_edge). Of many lines written into a window that holds its writes, those that
  // scroll away are neither traced nor kept: only their bells and their count.
  void write_lines(std::string_view lines);
  // The same for blocks of lines one after the other; with numbering, each line below its
  // line-number line, written from the left edge as a line is (see LineNumbering).
  void write_lines(std::span<const LineBlock> blocks, const LineNumbering* numbering);
  // Writes the line-number line of line number as write_lines writes it, from the left edge, in
  // its colour, and leaves the lines' colour in effect.
  void write_number_line(const LineNumbering& numbering, std::int64_t number) {
    write_number_line(numbering, number, nullptr);
  }
  // Writes echoed text (a file name, an argument) at the cursor: every byte is drawn as its glyph,
  // CR, LF, BS and BEL too, so that a name cannot move the cursor, ring or, on a terminal, send an
  // escape sequence; in UTF-8 its characters are drawn as write draws them.
  void write_glyphs(std::string_view bytes);
  // A message whose format holds one %s and no other conversion (nor %%): the text around it as
  // write writes it, the echoed text in place of the %s as write_glyphs writes it.
  void print_echoing(const char* format, std::string_view echoed);
  // The foreground colour of later output and clearing; only the low four bits of colour count
  // (the foreground of a PC text attribute), so 0 to 15 are kept as given.
  void set_colour(int colour);
  // Blanks the window in the current colour; the cursor goes to its top-left.
  void clear_window();
  // Scrolls the window up by rows rows, blanking as many at its bottom in the current colour
  // (all of it when rows is its height or more), as that many line feeds on its bottom row
  // would; the cursor stays.
  void scroll_window(int rows);
  // Blanks from the cursor to the window's right edge; the cursor stays.
  void clear_to_line_end();
  int cursor_column() const { return cursor_.x; }
  int cursor_row() const { return cursor_.y; }

  // True when a key is waiting (also the scan code still due after read_key gave a 0). A stop
  // signal (Ctrl-C, SIGTERM, SIGHUP) counts as a waiting Esc.
  bool key_waiting();
  // Waits for one key and returns its code, without echo; Esc once a stop signal has arrived.
  int read_key();
  // How many times read_key may have waited for a key (none was seen waiting before it) so far:
  // the user may have done anything meanwhile.
  std::uint64_t key_waits() const { return key_waits_; }

  // The display takes the screen: output stops going to the device as a plain stream, and the
  // device shows the grid from now on. Until then (and in a quiet run, for good) every byte
  // written is also handed to the device's stream.
  void take_screen();
  bool showing_display() const { return display_; }

  // The reads of the screen below draw what is held back first, so none of them is const.

  // The cell at screen column x, row y (from 1).
  const Cell& cell(int x, int y) {
    draw_writes_held();
    return grid_.cell(x, y);
  }
  // The text of screen row y (from 1) in UTF-8, all 80 columns of it: each cell's character
  // with its marks, a wide character once, a blank as a space. The view stays valid with the
  // console; it shows the row as it was at the last row_text call for that same row.
  std::string_view row_text(int y) {
    draw_writes_held();
    return grid_.row_text(y);
  }
  // The whole screen in screen order. Put together at the first call after a change, so the
  // reference stays valid with the console but shows the screen as it was at the last call.
  const Grid& grid() {
    draw_writes_held();
    return grid_.screen_order();
  }
  int colour() const { return colour_; }
  // True once anything was drawn or written on the console: any byte through write or
  // print (a BEL too), or a clear_window, clear_to_line_end or scroll_window.
  bool used() const { return used_; }
  // True while writes are held back, not drawn yet (see the class comment).
  bool holding_writes() const { return held_.holding(); }
  ConsoleDevice& device() { return device_; }

  // The screen with the cursor in screen positions, as a device shows it: exact as made, since
  // the cursor is always where the writes took it; its grid draws what is held.
  ScreenView view() { return {*this, window_.left + cursor_.x - 1, window_.top + cursor_.y - 1}; }

  // The device shows the screen up to date (before the run waits for input); see
  // ConsoleDevice::show_now.
  WaitPlan show_now() { return device_.show_now(view()); }
  // See ConsoleDevice::keep_keys_from_first_of.
  bool keep_keys_from_first_of(std::string_view codes) {
    return device_.keep_keys_from_first_of(codes);
  }
  // The program is ending: the device shows the final screen.
  void finish() { device_.finish(view(), used()); }

 private:
  // The step every writer starts with that does not hold what it writes: what is held back in a
  // window that the active window meets is drawn first, so that it never paints over what the
  // writer puts there.
  void start_writing() {
    if (held_.holding() && held_.window().meets(window_)) draw_writes_held();
  }
  void draw_writes_held();
  void write(std::string_view bytes, const WriteTrace* known);
  void write_from_left_edge(std::string_view bytes, const WriteTrace* known);
  void write_text(std::string_view bytes, ControlBytes controls, const WriteTrace* known);
  WriteTrace trace(std::string_view bytes, ControlBytes controls) const;
  bool hold(std::string_view bytes, ControlBytes controls, const WriteTrace& trace);
  bool draw(std::string_view bytes, ControlBytes controls, bool ringing);
  struct StandingLines;  // the last lines of a write_lines, which will stand in the window
  void write_number_line(const LineNumbering& numbering, std::int64_t number,
                         const WriteTrace* known);
  void write_line(std::string_view line, std::int64_t number, const LineNumbering* numbering,
                  const StandingLines* standing);
  void find_lines_standing(std::span<const LineBlock> blocks, const LineNumbering* numbering,
                           StandingLines& standing) const;
  bool pass_lines_scrolling_away(std::span<const LineBlock> blocks, const LineNumbering* numbering,
                                 const StandingLines& standing);

  ConsoleDevice& device_;
  CharsetChoice charset_choice_;
  Charset charset_;
  bool charset_chosen_ = false;  // choose_charset_by has been called
  Drawing drawing_;
  CellGrid grid_;
  Window window_;                // the active window
  WindowPosition cursor_{1, 1};  // inside the window
  int colour_ = resting_colour;
  bool used_ = false;
  std::uint64_t key_waits_ = 0;    // see key_waits
  bool key_seen_waiting_ = false;  // by key_waiting, not read yet
  bool display_ = false;           // the display has taken the screen
  HeldWindow held_;
};

}  // namespace quarl
