#pragma once

#include <array>
#include <string>
#include <string_view>

#include "console/console.h"
#include "platform/terminal_charset.h"

namespace quarl {

// How a console colour (0-15) is drawn on the terminal's own background, which is never set:
// bold or not, and the SGR parameters of its foreground. Each PC colour is drawn in a colour
// that stands out from a dark background and from a light one alike (3:1 at least in xterm's
// default palette, on black and on white): light grey (7, the colour the console starts in) is
// the terminal's own default foreground (39), so that plain text looks as the user's other
// programs do, and white (15) that foreground in bold; the others are of the terminal's 16
// colours where one of them reads on both, else of its 256.
struct TerminalPen {
  bool bold;
  const char* foreground;  // "39", "31", "38;5;28"
};
TerminalPen terminal_pen(int colour);

// Turns the console's grid into what a terminal must be sent to show it, in the top-left cells
// of the main screen: ECMA-48 cursor positioning, SGR foreground colours and bold (the
// background is never set; see terminal_pen) and the cells' characters in UTF-8. It keeps the
// grid as last painted and sends only the cells that changed since; cells beyond the terminal's
// size are left out, and every cell is drawn by its position, so nothing relies on autowrap or
// scrolling. Without colour (NO_COLOR) it sends the same but for the SGR codes: every cell in
// the terminal's default foreground. On a terminal whose character set is not UTF-8 (see
// TerminalCharset) each cell's character is sent in that set; one it has not, in the
// terminal's line-drawing set where that has it (a rule, a box), else as its stand-in; combining
// marks are left out.
class ScreenPainter {
 public:
  // terminal, when not null, stays the caller's and must outlive the painter.
  explicit ScreenPainter(bool colour = true, const TerminalCharset* terminal = nullptr);

  // The terminal's size in cells; a new size draws everything anew at the next paint.
  void set_size(int columns, int rows);
  int columns() const { return columns_; }
  int rows() const { return rows_; }
  // The next paint clears the whole terminal first and draws every cell that is not blank:
  // for the display taking the screen, and when the terminal's content is not known.
  void repaint_all() { clear_due_ = true; }

  // The bytes that bring the terminal from the last painted screen to this one and put the
  // cursor where the screen has it (within the terminal), the pen left at the default (neither
  // bold nor coloured).
  // Empty when nothing changed. With bell, a BEL follows, so that the bell rings with the
  // screen it belongs to. The view stays valid until the next paint.
  std::string_view paint(const ScreenView& screen, bool bell = false);

 private:
  void move_to(int column, int row);
  void set_colour(int colour);
  void put_cell(const std::array<Cell, screen_columns>& cells, int column, int row);
  void put_character(const Cell& cell, const Cell* right);
  void put_in_terminal_charset(const Cell& cell, int cells);
  void use_line_drawing(bool on);
  void append_number(int number);

  bool colour_;
  const TerminalCharset* terminal_;  // null when the terminal is UTF-8
  bool line_drawing_ = false;        // the terminal's line-drawing set is in effect
  std::string converted_;            // a character in the terminal's set
  Grid painted_{};
  int columns_ = screen_columns;
  int rows_ = screen_rows;
  bool clear_due_ = true;
  // Where the terminal's cursor stands (from 0); -1 when it is not known, as after a glyph in
  // the last column, where terminals differ.
  int cursor_column_ = -1;
  int cursor_row_ = -1;
  TerminalPen pen_ = terminal_pen(resting_colour);  // the pen in effect on the terminal
  std::string out_;
};

}  // namespace quarl
