#pragma once

#include <iconv.h>

#include <string>

namespace quarl {

// The character set a terminal shows text in, as the locale names it: UTF-8, or another set
// (ASCII in the C locale, ISO-8859-1, KOI8-R...) into which each character is converted. A
// terminal of an 8-bit set takes the bytes 0x80 to 0x9F as controls (C1: a control string
// begins at 0x90 and ends at 0x9C), so nothing it is sent holds them; a character the set has
// no safe form of is sent as a stand-in.
class TerminalCharset {
 public:
  // UTF-8.
  TerminalCharset() = default;
  // The set named by codeset, as nl_langinfo(CODESET) names it: UTF-8 for "UTF-8" (in any case,
  // "utf8" too); any other through iconv, or ASCII alone where iconv does not know it.
  explicit TerminalCharset(const char* codeset);
  ~TerminalCharset();
  TerminalCharset(const TerminalCharset&) = delete;
  TerminalCharset& operator=(const TerminalCharset&) = delete;

  bool is_utf8() const { return utf8_; }

  // Appends to out the form of a character (no control) in the set, when it has one that a
  // terminal of the set shows in `cells` cells (1, or 2 for a wide character): in UTF-8 always;
  // in another set, one that takes as many bytes as cells, none of them a control (below 0x20,
  // 0x7F to 0x9F). False, with nothing appended, when it has none.
  bool append(std::string& out, char32_t character, int cells) const;
  // The same, but where the set has no such form a stand-in of as many cells is appended: an
  // ASCII line or corner for a line-drawing character ('-', '=', '|', '+'), '#' for a block or
  // a shade, '?' for any other.
  void append_or_stand_in(std::string& out, char32_t character, int cells) const;

 private:
  bool utf8_ = true;
  // From UTF-8 into the set; (iconv_t)-1 for ASCII alone. Its state is reset for every
  // character, so a conversion leaves nothing behind: const as the object is seen.
  mutable iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
};

// The ASCII stand-in of a character that has no form in a terminal's set: for a line-drawing
// character its line or corner, for a block or shade '#', else '?'.
char ascii_stand_in(char32_t character);

// The character set of the locale that LC_ALL, LC_CTYPE and LANG name, as nl_langinfo(CODESET)
// gives it ("UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"): the C locale's when the one named is not
// installed. The process's own locale stays C.
std::string locale_codeset();

}  // namespace quarl
