#pragma once

// What a reader sees of the colours a terminal is sent: xterm's default palette (its 16
// colours, the 6x6x6 cube and the grey ramp of its 256), the SGR state that escape sequences
// leave, and the contrast ratio of two colours (WCAG 2: the relative luminances, each plus
// 0.05, divided). Written from those definitions alone, sharing nothing with the program.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarl::terminal_colours {

using Rgb = std::uint32_t;  // 0xRRGGBB

// A terminal's own colours, where nothing else is set.
struct Theme {
  const char* name;
  Rgb foreground;
  Rgb background;
};
inline constexpr Theme light_theme{"black on white", 0x000000, 0xFFFFFF};
inline constexpr Theme dark_theme{"white on black", 0xFFFFFF, 0x000000};

// The colour of xterm's palette entry index (0-255), as it is by default.
Rgb xterm_colour(int index);

// The contrast ratio of two colours, from 1 (the same) to 21 (black and white).
double contrast_ratio(Rgb a, Rgb b);

// A colour as SGR sets it: the terminal's default, an entry of the palette, or a direct one.
struct Colour {
  enum class Kind { by_default, palette, direct };
  Kind kind = Kind::by_default;
  Rgb value = 0;  // the palette index, or the direct colour
  bool operator==(const Colour&) const = default;
};

// The SGR state: what later glyphs are drawn in.
struct Pen {
  Colour foreground;
  Colour background;
  bool bold = false;
  bool reverse = false;
};

// Applies the parameters of one SGR sequence ("1;38;5;28", "" for a reset) to pen.
void apply_sgr(Pen& pen, std::string_view parameters);

// The colours a pen draws a glyph and its cell's background in on a terminal of the theme, as
// xterm draws them: bold makes colours 0 to 7 their bright forms (its boldColors), reverse
// swaps the two.
Rgb shown_foreground(const Pen& pen, const Theme& theme);
Rgb shown_background(const Pen& pen, const Theme& theme);

// A glyph of a captured screen with the pen it stands in; row and column from 0.
struct ShownGlyph {
  char32_t glyph;
  Pen pen;
  int row;
  int column;
};

// The glyphs other than blanks of a screen as tmux's `capture-pane -p -e` gives it: UTF-8 text,
// one line per row, with the SGR sequences that set each glyph's pen (each row starts from the
// pen the row before left). The columns count one a character.
std::vector<ShownGlyph> glyphs_of_capture(std::string_view capture);

// The glyph as UTF-8, and the pen as text, for a test's message.
std::string describe(const ShownGlyph& glyph);

}  // namespace quarl::terminal_colours
