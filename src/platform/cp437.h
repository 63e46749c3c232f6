#pragma once

#include <array>
#include <cstddef>

namespace quarl {

// The one table of code page 437. The code point of each byte's glyph, as the console's cells
// hold it (character_to_utf8 in shown_text.h gives its UTF-8 form): the whole page, the
// glyphs of 1-31 and 127 as well (byte 1 is U+263A, 0xCD is U+2550); byte 0, whose glyph is a
// blank, as U+0000, so that a cell tells the blank of byte 0 from a space.
extern const std::array<char16_t, 256> cp437_glyphs;
inline char32_t cp437_glyph(unsigned char byte) {
  return cp437_glyphs[byte];
}

// The byte whose glyph is character (a space for U+0020, though byte 0 shows one too), or -1
// when no byte of the page shows it.
int cp437_byte_for(char32_t character);

}  // namespace quarl
