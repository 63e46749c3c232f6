#include "platform/shown_text.h"

#include <bit>
#include <cstdint>

#include <emmintrin.h>

#include "platform/control_bytes.h"
#include "platform/cp437.h"

namespace quarl {
namespace {

// The four bytes the console acts on all lie below 14.
constexpr unsigned char below_console_controls = 14;

bool is_console_control(unsigned char byte) {
  return byte < below_console_controls &&
         (byte == control::carriage_return || byte == control::line_feed ||
          byte == control::backspace || byte == control::bell);
}

// Bit i set where p[i], of the 16 bytes at p, lies below 14: among them the four the console
// acts on, and now and then a glyph such as a tab.
std::uint32_t below_14_mask(const char* p) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(13)), bytes);
  return static_cast<std::uint32_t>(_mm_movemask_epi8(low));
}

bool is_console_control(char byte) {
  return is_console_control(static_cast<unsigned char>(byte));
}

// glyph_run for the console's controls. Every line shown on the console comes this way, so
// it is made for speed: sixteen bytes at a time, and only a byte below 14 is looked at on its
// own. Most lines shown are glyphs and their LF: when no byte before the last lies below 14,
// which one pass over the text without a branch on its bytes tells, the last byte is all there
// is to look at. The last few bytes are read as the sixteen ending at size, the ones already
// known masked out.
std::size_t console_glyph_run(const char* text, std::size_t size) {
  constexpr std::size_t block = 16;
  if (size < block) {
    std::size_t run = 0;
    while (run < size && !is_console_control(text[run]))
      ++run;
    return run;
  }
  std::uint32_t low = below_14_mask(text + size - block) & 0x7FFFu;  // without the last byte
  for (std::size_t base = 0; base + block < size; base += block)
    low |= below_14_mask(text + base);
  if (low == 0) return is_console_control(text[size - 1]) ? size - 1 : size;
  for (std::size_t base = 0; base < size; base += block) {
    std::uint32_t mask;
    if (size - base < block) {
      const std::size_t seen = base - (size - block);
      base = size - block;
      mask = below_14_mask(text + base) & (0xFFFFu << seen) & 0xFFFFu;
    } else {
      mask = below_14_mask(text + base);
    }
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
      if (is_console_control(text[at])) return at;
    }
  }
  return size;
}

}  // namespace

bool acts_as_control(unsigned char byte, ControlBytes controls) {
  switch (controls) {
    case ControlBytes::none:
      return false;
    case ControlBytes::console:
      return is_console_control(byte);
    case ControlBytes::ascii:
      return byte < 0x20 || byte == control::del;
  }
  return false;
}

std::size_t glyph_run(const char* text, std::size_t size, ControlBytes controls) {
  switch (controls) {
    case ControlBytes::none:
      return size;
    case ControlBytes::console:
      return console_glyph_run(text, size);
    case ControlBytes::ascii:
      break;
  }
  std::size_t run = 0;
  while (run < size && !acts_as_control(static_cast<unsigned char>(text[run]), controls))
    ++run;
  return run;
}

void append_glyph(std::string& out, unsigned char byte) {
  char glyph[3];
  out.append(glyph, cp437_to_utf8(byte, glyph));
}

void append_shown(std::string& out, std::string_view text, ControlBytes controls) {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run = glyph_run(text.data() + at, text.size() - at, controls);
    for (const char byte : text.substr(at, run))
      append_glyph(out, static_cast<unsigned char>(byte));
    at += run;
    if (at < text.size()) out.push_back(text[at++]);
  }
}

}  // namespace quarl
