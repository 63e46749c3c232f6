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
  by_text,  // UTF-8 when the input's first text looks like UTF-8 (looks_like_utf8), else cp437
};

// The choice made by QUARL_CHARSET (quarl_charset, null when unset) and the locale's character
// set (codeset, as nl_langinfo(CODESET) gives it): "cp437" or "utf-8" ("utf8" too, in any case)
// decides; unset, empty or anything else, the text decides (by_text) where the locale's
// character set is UTF-8, and otherwise it is code page 437.
CharsetChoice charset_choice(const char* quarl_charset, const char* codeset);

// charset_choice for this process: QUARL_CHARSET, and the character set of the locale that
// LC_ALL, LC_CTYPE and LANG name (the process's own locale stays C).
CharsetChoice charset_choice_from_environment();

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

// True when text, up to its first Ctrl-Z (where DOS text ends), is valid UTF-8 and holds at
// least one character of more than one byte.
bool looks_like_utf8(std::string_view text);

// The character set of a choice for the given first text of the input.
Charset charset_for(CharsetChoice choice, std::string_view first_text);

}  // namespace quarl
