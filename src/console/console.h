#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/input_wait.h"
#include "platform/printf_attribute.h"
#include "platform/shown_text.h"

namespace quarl {

inline constexpr int screen_columns = 80;
inline constexpr int screen_rows = 25;
inline constexpr int resting_colour = 7;  // light grey

// The part a cell takes in what it shows.
enum class CellPart : unsigned char {
  whole,       // a character of one cell, or a blank
  wide_left,   // the left cell of a wide character, which always has its right cell after it
  wide_right,  // the right cell of a wide character, which shows nothing of its own
};

// One screen position: the character it shows, with the combining mark shown with it, and its
// foreground colour (0 to 15). The character is a Unicode code point: text in code page 437
// holds the glyph of its byte (cp437_glyph), byte 0 as U+0000, a blank told apart from a space.
// Eight bytes, with no padding, so that rows of cells compare as bytes.
struct Cell {
  char32_t glyph = U' ';
  unsigned char colour = resting_colour;
  CellPart part = CellPart::whole;
  // The combining mark shown with the character, 0 for none; on the right cell of a wide
  // character, a second mark of that character. A further mark, or one beyond U+FFFF, is not
  // shown.
  char16_t mark = 0;
  bool operator==(const Cell&) const = default;
};
static_assert(sizeof(Cell) == 8);

// A blank of the colour: what clearing and scrolling leave, and what the half of a wide
// character becomes when its other half is gone.
constexpr Cell blank_cell(unsigned char colour) {
  return Cell{U' ', colour};
}

// True when the cell shows nothing but the background, which is never set, so in any colour: a
// space or the blank of byte 0, with no mark, and no part of a wide character.
constexpr bool is_blank(const Cell& cell) {
  return (cell.glyph == U' ' || cell.glyph == 0) && cell.mark == 0 && cell.part == CellPart::whole;
}

// The most bytes the UTF-8 form of one cell takes: its character and its mark.
inline constexpr std::size_t cell_text_size = 4 + 3;

// Appends the UTF-8 form of what a cell shows to text: its character (U+0000 as a blank), then
// its mark; for the right cell of a wide character, its mark alone.
void append_cell_text(std::string& text, const Cell& cell);

// The whole 80x25 screen, indexed [row][column] from 0.
using Grid = std::array<std::array<Cell, screen_columns>, screen_rows>;

class Console;

// The screen as the console model holds it, and where its cursor stands in screen positions
// (from 1, column first): what a device shows. A view of a console is made for every key poll,
// so it copies nothing: the console's grid is put together, and any held-back drawing drawn,
// only when grid() is called (see Console::grid and Console::defer), so a device that does not
// look at the screen on a poll costs nothing there. A view of a plain grid is for devices and
// tests that have one at hand.
class ScreenView {
 public:
  ScreenView(Console& console, int cursor_x, int cursor_y)
      : cursor_x(cursor_x), cursor_y(cursor_y), console_(&console) {}
  ScreenView(const Grid& grid, int cursor_x, int cursor_y)
      : cursor_x(cursor_x), cursor_y(cursor_y), grid_(&grid) {}

  // The screen as it stands now; the reference is good while the console or grid lives.
  inline const Grid& grid() const;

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
  // when the line that holds it is held back and never drawn (Console::ring). How many of
  // them a device sounds is its own choice: the terminal sounds one a refresh.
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

// Drawing that a user of the console holds back until the screen is looked at, such as the
// result pane's lines, most of which scroll away before anyone sees them. The console calls
// draw_deferred before anything reads the screen or writes where the drawing goes (see
// Console::defer), with its window, cursor and colour saved; they are put back after it.
// Held-back output rings its bells when it is held back (Console::ring): while the console
// runs draw_deferred, BEL bytes ring nothing.
class DeferredDrawing {
 public:
  virtual void draw_deferred() = 0;

 protected:
  ~DeferredDrawing() = default;
};

// What write does to the cursor (see trace_write).
struct WriteTrace {
  int rows = 0;    // rows moved down: line feeds and wraps, the window's scrolls among them
  int column = 1;  // the column the cursor ends in
  int bells = 0;   // the BEL bytes
};

// Where write(bytes) of text in charset takes the cursor from column (from 1) in a window width
// columns wide, found without drawing, by the very rule that write follows.
WriteTrace trace_write(std::string_view bytes, int column, int width, Charset charset);

// The text console: an 80x25 grid of characters with colours, one active window, a cursor and
// the keyboard. Positions count from 1, column first, inside the active window. The text it is
// given is read in its character set: code page 437, a character a byte, or UTF-8.
class Console {
 public:
  // The character set is the choice's: for a choice by the text, UTF-8 until
  // choose_charset_by has seen the input's first text.
  explicit Console(ConsoleDevice& device, CharsetChoice charset = CharsetChoice::cp437);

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
  // Writes bytes at the cursor: CR to the left edge, LF one row down, BS one column left (not
  // past the edge, nothing erased), BEL rings; every other byte is drawn as its glyph. Past the
  // right edge the cursor goes to the next row; below the bottom row the window scrolls up.
  // Writing into the last column moves the cursor on at once, so a row of exactly window width
  // followed by LF leaves an empty row below it. In UTF-8 each character takes a cell, an East
  // Asian wide one two (moving first to the next row when it does not fit in the row's last
  // column); a combining mark joins the character before it (in the same write; with none, it
  // stands on a blank of its own); a format character shows nothing; TAB moves on to the next
  // multiple of 8 columns (at most to the right edge) and writes nothing; a byte that begins no
  // valid sequence, and every other control byte, is drawn as its code page 437 glyph. A wide
  // character in a window one column wide is drawn as a blank.
  void write(std::string_view bytes);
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
  // would; the cursor stays. A window as wide as the screen scrolls by turning its row map.
  void scroll_window(int rows);
  // Blanks from the cursor to the window's right edge; the cursor stays.
  void clear_to_line_end();
  int cursor_column() const { return cursor_x_; }
  int cursor_row() const { return cursor_y_; }

  // True when a key is waiting (also the scan code still due after read_key gave a 0). A stop
  // signal (Ctrl-C, SIGTERM, SIGHUP) counts as a waiting Esc.
  bool key_waiting();
  // Waits for one key and returns its code, without echo; Esc once a stop signal has arrived.
  int read_key();

  // The display takes the screen: output stops going to the device as a plain stream, and the
  // device shows the grid from now on. Until then (and in a quiet run, for good) every byte
  // written is also handed to the device's stream.
  void take_screen();
  bool showing_display() const { return display_; }

  // Holds drawing back: drawing.draw_deferred() will be called once, before the screen is next
  // read (cell, row_text, grid, used, and so also by a device through its view) and before
  // anything is written into a window that meets screen rows top to bottom (from 1), the
  // rows the drawing goes to. Until then the drawing must stay alive; calling defer again
  // with the same drawing and rows is cheap. A different drawing pending is drawn first.
  void defer(DeferredDrawing& drawing, int top, int bottom);
  // Draws what is held back now (see defer); the screen is then the one without holding back.
  void draw_held() {
    if (deferred_ != nullptr) draw_held_now();
  }
  // Rings the bell count times, as BEL bytes written would, drawing nothing: for output whose
  // drawing is held back.
  void ring(int count);

  // The reads of the screen below show it with what is held back drawn (see defer), so they
  // may draw first: none of them is const.

  // The cell at screen column x, row y (from 1).
  const Cell& cell(int x, int y) {
    draw_held();
    return cells_[stored_row_[y - 1]][x - 1];
  }
  // The text of screen row y (from 1) in UTF-8, all 80 columns of it: each cell's character
  // with its marks, a wide character once, a blank as a space. The view stays valid with the
  // console; it shows the row as it was at the last row_text call for that same row.
  std::string_view row_text(int y);
  // The whole screen in screen order. Put together from the stored rows at the first call
  // after a change, so the reference stays valid with the console but shows the screen as it
  // was at the last call.
  const Grid& grid();
  int colour() const { return colour_; }
  // True once anything was drawn or written on the console: any byte through write or
  // print (a BEL too), or a clear_window, clear_to_line_end or scroll_window.
  bool used() {
    draw_held();
    return used_;
  }
  ConsoleDevice& device() { return device_; }

  // The screen with the cursor in screen positions, as a device shows it. Held-back drawing
  // never moves the console's cursor, so the view is exact as made; its grid draws what is held.
  ScreenView view() { return {*this, left_ + cursor_x_ - 1, top_ + cursor_y_ - 1}; }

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
  class Pen;  // draws what a write does, step by step, into the active window

  int width() const { return right_ - left_ + 1; }
  int height() const { return bottom_ - top_ + 1; }
  // The step every writer starts with: held-back drawing whose rows the active window meets is
  // drawn first, so that it never paints over what the writer puts there.
  void start_writing() {
    if (deferred_ != nullptr && top_ <= deferred_bottom_ && bottom_ >= deferred_top_)
      draw_held_now();
  }
  void draw_held_now();
  void write_text(std::string_view bytes, ControlBytes controls);
  void next_row();
  void scroll_up();
  void copy_columns(int to_row, int from_row);
  void blank(int screen_row, int from_column, int to_column);
  void mend_wide_character(int screen_row, int column);
  // The stored row that holds screen row y (from 1).
  std::array<Cell, screen_columns>& row_cells(int y) { return cells_[stored_row_[y - 1]]; }

  ConsoleDevice& device_;
  CharsetChoice charset_choice_;
  Charset charset_;
  bool charset_chosen_ = false;  // choose_charset_by has been called
  // The cells in stored rows: screen row y is cells_[stored_row_[y - 1]]. A window as wide as
  // the screen scrolls by turning the map of its rows round, not by moving its cells, since
  // the result pane scrolls for every line shown once it is full.
  Grid cells_{};
  std::array<std::uint8_t, screen_rows> stored_row_{};
  // The screen in screen order as grid() last put it together, and whether it changed since.
  Grid screen_order_{};
  bool screen_order_stale_ = false;
  int left_ = 1, top_ = 1, right_ = screen_columns, bottom_ = screen_rows;  // window, screen
  int cursor_x_ = 1, cursor_y_ = 1;  // cursor inside the window
  int colour_ = resting_colour;
  bool used_ = false;
  bool display_ = false;  // the display has taken the screen
  // Drawing held back (see defer), or null, and the screen rows it goes to.
  DeferredDrawing* deferred_ = nullptr;
  int deferred_top_ = 0, deferred_bottom_ = 0;
  bool bells_muted_ = false;  // while held-back drawing is drawn
  bool wide_drawn_ = false;   // a wide character was drawn: cells may be halves of one
  // One buffer per row, so that views of two different rows never share their bytes.
  std::array<std::array<char, screen_columns * cell_text_size>, screen_rows> row_buffers_{};
};

inline const Grid& ScreenView::grid() const {
  return console_ != nullptr ? console_->grid() : *grid_;
}

// The grid as text: rows 1 to 25, each row's characters without trailing blanks (is_blank), in
// UTF-8 (a wide character once, with its marks after each character), each row followed by LF,
// trailing empty rows left out.
std::string grid_dump(const Grid& grid);
// The same into text (emptied first), which takes no memory when its capacity holds
// grid_dump_size bytes, the most a dump can be.
void grid_dump_into(const Grid& grid, std::string& text);
inline constexpr std::size_t grid_dump_size = screen_rows * (screen_columns * cell_text_size + 1);

}  // namespace quarl
