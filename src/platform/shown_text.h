#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarl {

// Which bytes of a text act as controls where the text is shown; every other byte is shown as
// its code page 437 glyph. The one rule of how a byte is shown, for every device.
enum class ControlBytes : unsigned char {
  // Not one: echoed text (a file name, an argument) and the screen's cells, so that nothing in
  // them can move a cursor, ring, or reach a terminal as an escape sequence.
  none,
  // CR, LF, BS and BEL, which the console acts on (it draws every other byte).
  console,
  // Every byte below 128: the program's own messages on standard output, written as they are.
  ascii,
};

// True when byte acts as a control under the policy.
bool acts_as_control(unsigned char byte, ControlBytes controls);

// How many bytes at text[0, size) are shown as glyphs before the first one that acts as a
// control (size when none does).
std::size_t glyph_run(const char* text, std::size_t size, ControlBytes controls);

// Appends to out the UTF-8 form of byte's code page 437 glyph (byte 0 as a blank): what
// append_shown sends for a byte that is no control, and all a cell of the screen is sent as.
void append_glyph(std::string& out, unsigned char byte);

// Appends text to out as a terminal is to be sent it: a byte that acts as a control as it is,
// every other byte as the UTF-8 form of its code page 437 glyph (byte 0 as a blank).
void append_shown(std::string& out, std::string_view text, ControlBytes controls);

}  // namespace quarl
