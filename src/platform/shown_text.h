#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/charset.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"

namespace quarl {

class TerminalCharset;

// Which bytes of a text act as controls where the text is shown; every other byte, and every
// character of UTF-8 text, is shown. The one rule of how text is shown, for every device.
enum class ControlBytes : unsigned char {
  // Not one: echoed text (a file name, an argument) and the screen's cells, so that nothing in
  // them can move a cursor, ring, or reach a terminal as an escape sequence.
  none,
  // CR, LF, BS and BEL, which the console acts on, and in UTF-8 text TAB too.
  console,
  // Every byte below 128: the program's own messages on standard output, written as they are.
  ascii,
};

// True when byte acts as a control in text of the character set under the policy.
inline bool acts_as_control(unsigned char byte, Charset charset, ControlBytes controls) {
  switch (controls) {
    case ControlBytes::none:
      return false;
    case ControlBytes::console:
      return byte == control::carriage_return || byte == control::line_feed ||
             byte == control::backspace || byte == control::bell ||
             (byte == control::tab && charset == Charset::utf8);
    case ControlBytes::ascii:
      return byte < 0x20 || byte == control::del;
  }
  return false;
}

// How many bytes at text[0, size) are each shown as one cell, as their own code page 437 glyph
// (cp437_glyph), before the first that is not: in code page 437 every byte but a control, in
// UTF-8 every byte below 128 but a control. Made for speed, as every line the console shows
// comes this way.
std::size_t glyph_run(const char* text, std::size_t size, Charset charset, ControlBytes controls);

// What the first bytes of a text show: a character (the code point of a byte's glyph, or of a
// UTF-8 sequence) or a control byte. In UTF-8 a byte that begins no valid sequence, and each
// byte of a sequence for a C1 control (U+0080 to U+009F), is shown as its code page 437 glyph,
// as are the control bytes that do not act as controls: a step of one byte that is no control
// is that byte's glyph, which takes one cell whatever the character. Text must not be empty.
struct ShownStep {
  char32_t character;  // the character, or the control byte
  std::size_t length;  // the bytes of text it takes
  bool control;
};
ShownStep next_utf8_shown(const char* text, std::size_t size);
inline ShownStep next_shown(const char* text, std::size_t size, Charset charset,
                            ControlBytes controls) {
  const auto byte = static_cast<unsigned char>(text[0]);
  if (acts_as_control(byte, charset, controls)) return {byte, 1, true};
  if (charset == Charset::utf8 && byte >= 0x80) return next_utf8_shown(text, size);
  return {cp437_glyph(byte), 1, false};
}

// The cells echoed text (ControlBytes::none: every byte shown) takes on one row from its first
// byte on: a byte's glyph and a narrow character one, a wide character two, a mark or a
// character that shows nothing none.
std::size_t echoed_cells(std::string_view text, Charset charset);
// The bytes to leave out at the start of echoed text so that the rest takes at most cells cells,
// starting at a character: 0 when the whole of it fits.
std::size_t echoed_start_within(std::string_view text, std::size_t cells, Charset charset);

// Writes the UTF-8 form of a character as a cell holds it (U+0000, the glyph of byte 0, as a
// blank) to out, which has room for 4 bytes; returns its length.
std::size_t character_to_utf8(char32_t character, char* out);

// Appends to out the UTF-8 form of a character as a cell holds it.
void append_character(std::string& out, char32_t character);

// Appends text to out as a terminal is to be sent it: a control byte as it is, a character in
// the terminal's character set (UTF-8 when terminal is null), or as its stand-in there (see
// TerminalCharset); characters that show nothing (see CharacterWidth::unseen) are left out,
// and so, in a set other than UTF-8, are combining marks.
void append_shown(std::string& out, std::string_view text, Charset charset, ControlBytes controls,
                  const TerminalCharset* terminal = nullptr);

}  // namespace quarl
