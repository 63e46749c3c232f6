/*
 * Turns a captured screen into glyphs with their pens, and a pen into the RGB colours a theme
 * shows. glyphs_of_capture walks the bytes once and hands each SGR sequence to apply_sgr, which
 * changes one running pen; each glyph keeps a copy of that pen as it stood. Pens hold palette
 * indexes or defaults unresolved, so the same glyph can be judged against either theme through
 * shown_foreground and shown_background.
 */
#include "support/terminal_colours.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <vector>

#include "platform/charset.h"
#include "platform/shown_text.h"

namespace quarl::terminal_colours {
namespace {

// xterm's 16 colours as its resources set them by default.
constexpr std::array<Rgb, 16> xterm_16 = {
    0x000000, 0xCD0000, 0x00CD00, 0xCDCD00, 0x0000EE, 0xCD00CD, 0x00CDCD, 0xE5E5E5,
    0x7F7F7F, 0xFF0000, 0x00FF00, 0xFFFF00, 0x5C5CFF, 0xFF00FF, 0x00FFFF, 0xFFFFFF,
};

// Undoes the sRGB curve for a channel of 0 to 255: up to 10 (10/255 = 0.0392) it is a straight
// line, from 11 on a power.
double linear(unsigned channel) {
  const double c = channel / 255.0;
  return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(Rgb colour) {
  return 0.2126 * linear((colour >> 16) & 0xFF) + 0.7152 * linear((colour >> 8) & 0xFF) +
         0.0722 * linear(colour & 0xFF);
}

// An empty parameter counts as 0, so "" gives {0}, which apply_sgr takes as a reset, and "1;;4"
// gives {1, 0, 4}.
std::vector<int> numbers_of(std::string_view parameters) {
  std::vector<int> numbers;
  int value = 0;
  bool any = false;
  for (const char c : parameters) {
    if (c == ';' || c == ':') {
      numbers.push_back(any ? value : 0);
      value = 0;
      any = false;
    } else if (c >= '0' && c <= '9') {
      value = value * 10 + (c - '0');
      any = true;
    }
  }
  numbers.push_back(any ? value : 0);
  return numbers;
}

// 38 or 48 with what follows it: 5;N or 2;R;G;B. Returns the numbers it took after the 38.
std::size_t extended_colour(const std::vector<int>& numbers, std::size_t at, Colour& colour) {
  // For {38, 5, 196} with at on the 38, the colour becomes palette entry 196 and the result is 2.
  if (at + 1 < numbers.size() && numbers[at + 1] == 5 && at + 2 < numbers.size()) {
    colour = {Colour::Kind::palette, static_cast<Rgb>(numbers[at + 2])};
    return 2;
  }
  if (at + 1 < numbers.size() && numbers[at + 1] == 2 && at + 4 < numbers.size()) {
    colour = {Colour::Kind::direct,
              static_cast<Rgb>((numbers[at + 2] << 16) | (numbers[at + 3] << 8) | numbers[at + 4])};
    return 4;
  }
  return numbers.size() - at - 1;  // malformed: the rest is not read
}

Rgb shown(const Colour& colour, Rgb by_default, bool bold) {
  switch (colour.kind) {
    case Colour::Kind::by_default:
      return by_default;
    case Colour::Kind::palette:
      // Bold red, entry 1, is looked up as entry 9; entries from 8 up, direct colours and the
      // default stay as they are.
      return xterm_colour(
          static_cast<int>(bold && colour.value < 8 ? colour.value + 8 : colour.value));
    case Colour::Kind::direct:
      return colour.value;
  }
  return by_default;
}

}  // namespace

Rgb xterm_colour(int index) {
  if (index < 16) return xterm_16[static_cast<std::size_t>(index)];
  if (index < 232) {
    constexpr std::array<Rgb, 6> levels = {0, 95, 135, 175, 215, 255};
    // Index 208 gives n = 192, so levels 5, 2 and 0: 255, 135, 0.
    const int n = index - 16;
    return (levels[n / 36] << 16) | (levels[n / 6 % 6] << 8) | levels[n % 6];
  }
  // The ramp runs from 8 at index 232 to 238 at index 255.
  const Rgb grey = static_cast<Rgb>(8 + 10 * (index - 232));
  return (grey << 16) | (grey << 8) | grey;
}

double contrast_ratio(Rgb a, Rgb b) {
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour goes on top, so the order of the arguments does not matter.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

void apply_sgr(Pen& pen, std::string_view parameters) {
  const std::vector<int> numbers = numbers_of(parameters);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const int n = numbers[i];
    if (n == 0) {
      pen = Pen{};
    } else if (n == 1) {
      pen.bold = true;
    } else if (n == 22) {
      pen.bold = false;
    } else if (n == 7) {
      pen.reverse = true;
    } else if (n == 27) {
      pen.reverse = false;
    } else if ((n >= 30 && n <= 37) || (n >= 90 && n <= 97)) {
      pen.foreground = {Colour::Kind::palette, static_cast<Rgb>(n < 90 ? n - 30 : n - 90 + 8)};
    } else if ((n >= 40 && n <= 47) || (n >= 100 && n <= 107)) {
      pen.background = {Colour::Kind::palette, static_cast<Rgb>(n < 100 ? n - 40 : n - 100 + 8)};
    } else if (n == 39) {
      pen.foreground = {};
    } else if (n == 49) {
      pen.background = {};
    } else if (n == 38) {
      // Skips the numbers the colour used; otherwise the 1 of "38;5;1" would be read again as
      // bold.
      i += extended_colour(numbers, i, pen.foreground);
    } else if (n == 48) {
      i += extended_colour(numbers, i, pen.background);
    }
  }
}

Rgb shown_foreground(const Pen& pen, const Theme& theme) {
  // Each default is resolved before the swap, so a reversed default pen on the light theme draws
  // white on black. Bold stays with the pen's foreground, even where that paints the background.
  if (pen.reverse) return shown(pen.background, theme.background, false);
  return shown(pen.foreground, theme.foreground, pen.bold);
}

Rgb shown_background(const Pen& pen, const Theme& theme) {
  if (pen.reverse) return shown(pen.foreground, theme.foreground, pen.bold);
  return shown(pen.background, theme.background, false);
}

std::vector<ShownGlyph> glyphs_of_capture(std::string_view capture) {
  std::vector<ShownGlyph> glyphs;
  Pen pen;
  int row = 0;
  int column = 0;
  std::size_t at = 0;
  while (at < capture.size()) {
    const char c = capture[at];
    if (c == '\n') {
      ++row;
      column = 0;
      ++at;
    } else if (c == '\x1b' && at + 1 < capture.size() && capture[at + 1] == '[') {
      const std::size_t end = capture.find_first_of("mABCDHJK", at + 2);
      // A sequence cut off by the end of the capture ends the walk; the glyphs found so far are
      // kept.
      if (end == std::string_view::npos) break;
      if (capture[end] == 'm') apply_sgr(pen, capture.substr(at + 2, end - at - 2));
      at = end + 1;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      ++at;  // SO, SI and the like take no cell
    } else {
      const Utf8Sequence sequence = decode_utf8(capture.data() + at, capture.size() - at);
      // Bytes that do not decode advance by one, so the loop always moves on, and each takes a
      // cell as U+FFFD.
      const std::size_t length = sequence.length == 0 ? 1 : sequence.length;
      const char32_t glyph = sequence.length == 0 ? U'\uFFFD' : sequence.code_point;
      // A blank is not stored but still moves the column on.
      if (glyph != U' ') glyphs.push_back({glyph, pen, row, column});
      ++column;
      at += length;
    }
  }
  return glyphs;
}

std::string describe(const ShownGlyph& glyph) {
  std::string text = "'";
  append_character(text, glyph.glyph);
  char where[96];
  std::snprintf(where, sizeof where, "' at row %d column %d, foreground %d:%u, bold %d",
                glyph.row + 1, glyph.column + 1, static_cast<int>(glyph.pen.foreground.kind),
                static_cast<unsigned>(glyph.pen.foreground.value), glyph.pen.bold ? 1 : 0);
  return text + where;
}

}  // namespace quarl::terminal_colours
