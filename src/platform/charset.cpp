#include "platform/charset.h"

#include <strings.h>

#include <cstdint>
#include <cstring>

#include "platform/assertion.h"

namespace quarl {
namespace {

constexpr char ctrl_z = 26;

// True when none of the eight bytes at p has its top bit set.
bool eight_ascii(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return (word & 0x8080808080808080u) == 0;
}

// What a lead byte asks of the bytes after it: the length of its sequence (utf8_sequence_length:
// 0 for a byte that leads none), its bits of the code point, and the range of the second byte,
// which rules out overlong forms, surrogates and what lies beyond U+10FFFF.
struct LeadRule {
  std::size_t length = 0;
  char32_t bits = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
};

LeadRule lead_rule(unsigned char lead) {
  LeadRule rule;
  rule.length = utf8_sequence_length(lead);
  if (rule.length < 2) return rule;  // ASCII, or a byte that leads no sequence
  rule.bits = lead & (0x7Fu >> rule.length);
  if (lead == 0xE0) rule.low = 0xA0;   // no overlong form
  if (lead == 0xED) rule.high = 0x9F;  // no surrogate
  if (lead == 0xF0) rule.low = 0x90;   // no overlong form
  if (lead == 0xF4) rule.high = 0x8F;  // nothing beyond U+10FFFF
  return rule;
}

// True when the size bytes at text are a valid sequence cut short: fewer than their lead byte
// asks for, each within what the sequence allows there.
bool begins_cut_sequence(const char* text, std::size_t size) {
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const LeadRule rule = lead_rule(byte(0));
  if (size >= rule.length) return false;  // no lead byte, or a whole sequence that is not valid
  if (size > 1 && (byte(1) < rule.low || byte(1) > rule.high)) return false;
  for (std::size_t i = 2; i < size; ++i)
    if (!is_utf8_continuation(byte(i))) return false;
  return true;
}

}  // namespace

CharsetChoice charset_choice(const char* quarl_charset, const char* codeset) {
  if (quarl_charset != nullptr) {
    if (strcasecmp(quarl_charset, "cp437") == 0) return CharsetChoice::cp437;
    if (names_utf8(quarl_charset)) return CharsetChoice::utf8;
  }
  return codeset != nullptr && names_utf8(codeset) ? CharsetChoice::by_text : CharsetChoice::cp437;
}

bool names_utf8(const char* name) {
  return strcasecmp(name, "utf-8") == 0 || strcasecmp(name, "utf8") == 0;
}

Utf8Sequence decode_utf8(const char* text, std::size_t size) {
  QUARL_ASSERT(size > 0, "decode_utf8: no text to decode");
  const auto byte = [text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {lead, 1};
  const LeadRule rule = lead_rule(lead);
  if (rule.length == 0) return {0, 0};
  if (size < rule.length || byte(1) < rule.low || byte(1) > rule.high) return {0, 0};
  char32_t code_point = rule.bits;
  for (std::size_t i = 1; i < rule.length; ++i) {
    if (!is_utf8_continuation(byte(i))) return {0, 0};
    code_point = (code_point << 6) | (byte(i) & 0x3Fu);
  }
  return {code_point, rule.length};
}

bool reads_as_utf8(std::string_view text) {
  if (text.empty()) return true;  // whose data may be null, which memchr is never to get
  const char* const data = text.data();
  std::size_t size = text.size();
  if (const void* z = std::memchr(data, ctrl_z, size); z != nullptr)
    size = static_cast<std::size_t>(static_cast<const char*>(z) - data);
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
    if (sequence.length == 0) return begins_cut_sequence(data + at, size - at);
    at += sequence.length;
  }
  return true;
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
  return reads_as_utf8(first_text) ? Charset::utf8 : Charset::cp437;
}

}  // namespace quarl
