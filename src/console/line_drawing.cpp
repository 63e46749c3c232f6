#include "console/line_drawing.h"

#include <string_view>

namespace quarl {
namespace {

// The double and mixed lines of code page 437, U+2550 to U+256C in order, by shape: ═ ║, the
// three down-and-right corners (╒ ╓ ╔), then down-and-left, up-and-right, up-and-left, the tees
// to the right, to the left, down and up, and the crosses.
constexpr std::string_view double_lines = "qxlllkkkmmmjjjtttuuuwwwvvvnnn";
static_assert(double_lines.size() == 0x256C - 0x2550 + 1);

// The single lines of code page 437.
char single_line(char32_t glyph) {
  switch (glyph) {
    case U'\u2500':  // ─
      return 'q';
    case U'\u2502':  // │
      return 'x';
    case U'\u250C':  // ┌
      return 'l';
    case U'\u2510':  // ┐
      return 'k';
    case U'\u2514':  // └
      return 'm';
    case U'\u2518':  // ┘
      return 'j';
    case U'\u251C':  // ├
      return 't';
    case U'\u2524':  // ┤
      return 'u';
    case U'\u252C':  // ┬
      return 'w';
    case U'\u2534':  // ┴
      return 'v';
    case U'\u253C':  // ┼
      return 'n';
    default:
      return 0;
  }
}

// The other glyphs of the set that code page 437 has.
char other_glyph(char32_t glyph) {
  switch (glyph) {
    case U'\u2592':  // ▒
      return 'a';
    case U'\u00B0':  // °
      return 'f';
    case U'\u00B1':  // ±
      return 'g';
    case U'\u2264':  // ≤
      return 'y';
    case U'\u2265':  // ≥
      return 'z';
    case U'\u03C0':  // π
      return '{';
    case U'\u00A3':  // £
      return '}';
    case U'\u00B7':  // ·
      return '~';
    default:
      return 0;
  }
}

}  // namespace

char line_drawing_character(char32_t glyph) {
  if (glyph >= 0x2550 && glyph <= 0x256C) return double_lines[glyph - 0x2550];
  if (glyph >= 0x2500 && glyph < 0x2550) return single_line(glyph);
  return other_glyph(glyph);
}

}  // namespace quarl
