#pragma once

#include <cstddef>

namespace quarl {

// The Unicode code point drawn for a code page 437 byte, the whole page included: the glyphs
// of 1-31 and 127 as well (byte 1 is U+263A, 0xCD is U+2550); byte 0 reads as a blank.
char32_t cp437_to_unicode(unsigned char byte);

// Writes the UTF-8 form of a code page 437 byte to out (room for 3 bytes); returns its length.
std::size_t cp437_to_utf8(unsigned char byte, char* out);

}  // namespace quarl
