#include "platform/charset.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "platform/assertion.h"

namespace quarl {
namespace {

constexpr char ctrl_z = 26;

bool names_utf8(const char* name) {
  return strcasecmp(name, "utf-8") == 0 || strcasecmp(name, "utf8") == 0;
}

// True when none of the eight bytes at p has its top bit set.
bool eight_ascii(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

}  // namespace

CharsetChoice charset_choice(const char* quarl_charset, const char* codeset) {
  if (quarl_charset != nullptr) {
    if (strcasecmp(quarl_charset, "cp437") == 0) return CharsetChoice::cp437;
    if (names_utf8(quarl_charset)) return CharsetChoice::utf8;
  }
  return codeset != nullptr && names_utf8(codeset) ? CharsetChoice::by_text : CharsetChoice::cp437;
}

// The locale is set only for the question and put back at once: nothing in the program reads
// it, and bytes are folded and matched by rules of their own, never the locale's.
CharsetChoice charset_choice_from_environment() {
  const char* codeset = nullptr;
  if (setlocale(LC_CTYPE, "") != nullptr) codeset = nl_langinfo(CODESET);
  const CharsetChoice choice = charset_choice(std::getenv("QUARL_CHARSET"), codeset);
  setlocale(LC_CTYPE, "C");
  return choice;
}

Utf8Sequence decode_utf8(const char* text, std::size_t size) {
  QUARL_ASSERT(size > 0, "decode_utf8: no text to decode");
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  const std::size_t length = utf8_sequence_length(lead);
  if (length == 1) return {lead, 1};
  if (length == 0 || size < length) return {0, 0};
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead == 0xE0) low = 0xA0;           // no overlong form
  if (lead == 0xED) high = 0x9F;          // no surrogate
  if (lead == 0xF0) low = 0x90;           // no overlong form
  if (lead == 0xF4) high = 0x8F;          // nothing beyond U+10FFFF
  if (byte(1) < low || byte(1) > high) return {0, 0};
  char32_t code_point = lead & (0x7Fu >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if (!is_utf8_continuation(byte(i))) return {0, 0};
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  return {code_point, length};
}

bool looks_like_utf8(std::string_view text) {
  if (text.empty()) return false;  // whose data may be null, which memchr is never to get
  const char* const data = text.data();
  std::size_t size = text.size();
  if (const void* z = std::memchr(data, ctrl_z, size); z != nullptr)
    size = static_cast<std::size_t>(static_cast<const char*>(z) - data);
  bool multibyte = false;
  std::size_t at = 0;
  while (at < size) {
    if (size - at >= 8 && eight_ascii(data + at)) {
      at += 8;
      continue;
    }
    if (static_cast<unsigned char>(data[at]) < 0x80) {
      ++at;
      continue;
    }
    const Utf8Sequence sequence = decode_utf8(data + at, size - at);
    if (sequence.length == 0) return false;
    multibyte = true;
    at += sequence.length;
  }
  return multibyte;
}

Charset charset_for(CharsetChoice choice, std::string_view first_text) {
  switch (choice) {
    case CharsetChoice::cp437:
      return Charset::cp437;
    case CharsetChoice::utf8:
      return Charset::utf8;
    case CharsetChoice::by_text:
      break;
  }
  return looks_like_utf8(first_text) ? Charset::utf8 : Charset::cp437;
}

}  // namespace quarl
