#include "platform/terminal_charset.h"

#include <langinfo.h>
#include <locale.h>

#include "platform/assertion.h"
#include "platform/charset.h"
#include "platform/shown_text.h"

namespace quarl {
namespace {

const iconv_t no_converter = reinterpret_cast<iconv_t>(-1);

// A byte a terminal of an 8-bit set shows as a character: printable ASCII, or 0xA0 to 0xFF.
bool shown_byte(unsigned char byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte >= 0xA0;
}

}  // namespace

TerminalCharset::TerminalCharset(const char* codeset) {
  if (codeset == nullptr || *codeset == '\0' || names_utf8(codeset)) return;
  utf8_ = false;
  converter_ = ::iconv_open(codeset, "UTF-8");
}

TerminalCharset::~TerminalCharset() {
  if (converter_ != no_converter) ::iconv_close(converter_);
}

// One character at a time, from a state reset before it and ended after it (a set that shifts
// would add its shift bytes, which are controls, and be refused).
bool TerminalCharset::append(std::string& out, char32_t character, int cells) const {
  QUARL_ASSERT(cells == 1 || cells == 2, "a character takes one cell or two");
  if (utf8_) {
    append_character(out, character);
    return true;
  }
  if (character >= 0x20 && character < 0x7F) {
    if (cells != 1) return false;
    out.push_back(static_cast<char>(character));
    return true;
  }
  if (converter_ == no_converter) return false;
  char utf8[4];
  char converted[16];
  char* in = utf8;
  std::size_t in_left = character_to_utf8(character, utf8);
  char* to = converted;
  std::size_t to_left = sizeof converted;
  ::iconv(converter_, nullptr, nullptr, nullptr, nullptr);
  const bool done =
      ::iconv(converter_, &in, &in_left, &to, &to_left) != static_cast<std::size_t>(-1) &&
      in_left == 0 &&
      ::iconv(converter_, nullptr, nullptr, &to, &to_left) != static_cast<std::size_t>(-1);
  const auto length = static_cast<std::size_t>(to - converted);
  if (!done || length != static_cast<std::size_t>(cells)) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!shown_byte(static_cast<unsigned char>(converted[i]))) return false;
  out.append(converted, length);
  return true;
}

void TerminalCharset::append_or_stand_in(std::string& out, char32_t character, int cells) const {
  if (append(out, character, cells)) return;
  out.append(static_cast<std::size_t>(cells), ascii_stand_in(character));
}

// The box-drawing characters (U+2500 to U+257F) by their shape: a horizontal line, single or
// double, a vertical one, and the corners, tees and crosses that join them.
char ascii_stand_in(char32_t character) {
  switch (character) {
    case U'\u2500':  // ─
    case U'\u2501':  // ━
    case U'\u2504':
    case U'\u2505':
    case U'\u2508':
    case U'\u2509':
    case U'\u254C':
    case U'\u254D':
      return '-';
    case U'\u2550':  // ═
      return '=';
    case U'\u2502':  // │
    case U'\u2503':  // ┃
    case U'\u2506':
    case U'\u2507':
    case U'\u250A':
    case U'\u250B':
    case U'\u254E':
    case U'\u254F':
    case U'\u2551':  // ║
      return '|';
    default:
      break;
  }
  if (character >= 0x2500 && character <= 0x257F) return '+';
  if (character >= 0x2580 && character <= 0x259F) return '#';  // blocks and shades
  return '?';
}

// The locale is set only for the question and put back at once: nothing in the program reads
// it, and bytes are folded and matched by rules of their own, never the locale's.
std::string locale_codeset() {
  setlocale(LC_CTYPE, "");
  std::string codeset = nl_langinfo(CODESET);
  setlocale(LC_CTYPE, "C");
  return codeset;
}

}  // namespace quarl
