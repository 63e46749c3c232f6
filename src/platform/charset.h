#pragma once

#include <cstddef>
#include <string_view>

namespace quarl {

// How the text the program shows is read: code page 437, one character a byte, or UTF-8.
enum class Charset : unsigned char { cp437, utf8 };

// Which character set the console shows text in.
enum class CharsetChoice : unsigned char {
  cp437,
  utf8,
  by_text,  // UTF-8 unless the input's first text holds what is not UTF-8 (reads_as_utf8)
};

// The choice made by QUARL_CHARSET (quarl_charset, null when unset) and the locale's character
// set (codeset, as nl_langinfo(CODESET) gives it): "cp437" or "utf-8" ("utf8" too, in any case)
// decides; unset, empty or anything else, the text decides (by_text) where the locale's
// character set is UTF-8, and otherwise it is code page 437.
CharsetChoice charset_choice(const char* quarl_charset, const char* codeset);

// True when name names UTF-8: "UTF-8" or "utf8", in any case.
bool names_utf8(const char* name);

// The one UTF-8 decoder of the program, for the text shown and the keys typed alike.

// How many bytes the UTF-8 sequence that starts with lead takes: 1 for ASCII, 2 to 4 for a lead
// byte (C2 to F4), 0 for a byte that starts none (a continuation byte; C0 and C1, which only
// start overlong forms; F5 to FF, beyond U+10FFFF).
constexpr std::size_t utf8_sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead < 0xC2) return 0;
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return lead < 0xF5 ? 4 : 0;
}

constexpr bool is_utf8_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// One UTF-8 sequence at the start of text: its code point and length, or length 0 when the
// bytes there are no valid sequence (a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, a code point beyond U+10FFFF). Text must not be empty.
struct Utf8Sequence {
  char32_t code_point;
  std::size_t length;
};
Utf8Sequence decode_utf8(const char* text, std::size_t size);

// True unless text, up to its first Ctrl-Z (where DOS text ends), holds a sequence that is not
// valid UTF-8. ASCII text, and no text at all, is UTF-8; a sequence cut short by the end of the
// text is not invalid, as its rest may follow in what comes next.
bool reads_as_utf8(std::string_view text);

// The character set of a choice before the input's first text is seen: UTF-8 unless code page
// 437 is chosen.
inline Charset charset_before_text(CharsetChoice choice) {
  return choice == CharsetChoice::cp437 ? Charset::cp437 : Charset::utf8;
}

// The character set of a choice for the given first text of the input.
Charset charset_for(CharsetChoice choice, std::string_view first_text);

}  // namespace quarl
