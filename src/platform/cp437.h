#pragma once

#include <array>
#include <cstddef>

namespace quarl {

// The code point of each byte's glyph, as the console's cells hold it: the whole page, the
// glyphs of 1-31 and 127 as well (byte 1 is U+263A, 0xCD is U+2550); byte 0, whose glyph is a
// blank, as U+0000, so that a cell tells the blank of byte 0 from a space.
extern const std::array<char16_t, 256> cp437_glyphs;
inline char32_t cp437_glyph(unsigned char byte) {
  return cp437_glyphs[byte];
}

// The Unicode code point drawn for a code page 437 byte, the whole page included: the glyphs
// of 1-31 and 127 as well (byte 1 is U+263A, 0xCD is U+2550); byte 0 reads as a blank.
char32_t cp437_to_unicode(unsigned char byte);

// Writes the UTF-8 form of a code page 437 byte to out (room for 3 bytes); returns its length.
std::size_t cp437_to_utf8(unsigned char byte, char* out);

// The byte whose glyph is character (a space for U+0020, though byte 0 shows one too), or -1
// when no byte of the page shows it.
int cp437_byte_for(char32_t character);

}  // namespace quarl
