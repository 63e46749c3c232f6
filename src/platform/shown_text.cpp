#include "platform/shown_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include <emmintrin.h>

#include "platform/character_width.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"
#include "platform/terminal_charset.h"

namespace quarl {
namespace {

// The bytes the console acts on all lie below 14, where the vector code below looks for them.

bool is_console_control(unsigned char byte, Charset charset) {
  return acts_as_control(byte, charset, ControlBytes::console);
}

// Bit i set where p[i], of the 16 bytes at p, lies below 14 (among them the bytes the console
// acts on, and now and then a glyph such as a tab), and in UTF-8 text also where it lies above
// 127.
std::uint32_t flags_of(const char* p, Charset charset) {
  const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(13)), bytes);
  auto flags = static_cast<std::uint32_t>(_mm_movemask_epi8(low));
  if (charset == Charset::utf8) flags |= static_cast<std::uint32_t>(_mm_movemask_epi8(bytes));
  return flags;
}

// A flagged byte that ends a glyph run.
bool ends_console_run(char byte, Charset charset) {
  const auto b = static_cast<unsigned char>(byte);
  return is_console_control(b, charset) || (charset == Charset::utf8 && b >= 0x80);
}

// Bit 7 of each byte of the eight at p set where the byte lies below 14, and in UTF-8 text also
// where it lies above 127: a byte below 14 borrows from its top bit when 14 is taken from it, and
// the top bit of the byte itself is masked out of that; a borrow runs on only from a byte that
// is flagged itself, so no byte is missed.
std::uint64_t word_flags_of(const char* p, Charset charset) {
  constexpr std::uint64_t ones = 0x0101010101010101u;
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  std::uint64_t flags = (word - 14 * ones) & ~word & (0x80 * ones);
  if (charset == Charset::utf8) flags |= word & (0x80 * ones);
  return flags;
}

// glyph_run for the console's controls over fewer than sixteen bytes, such as a short line or a
// line-number line: eight bytes at a time where there are eight, the last eight read as the
// eight ending at size; only a flagged byte is looked at on its own.
std::size_t short_console_glyph_run(const char* text, std::size_t size, Charset charset) {
  std::size_t run = 0;
  if (size >= 8) {
    for (std::size_t base = 0; base < size; base += 8) {
      if (size - base < 8) base = size - 8;
      for (std::uint64_t flags = word_flags_of(text + base, charset); flags != 0;
           flags &= flags - 1) {
        const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(flags)) / 8;
        if (at >= run && ends_console_run(text[at], charset)) return at;
      }
      run = base + 8;
    }
    return size;
  }
  while (run < size && !ends_console_run(text[run], charset))
    ++run;
  return run;
}

// glyph_run for the console's controls. Sixteen bytes at a time; only a flagged byte is looked
// at on its own. In code page 437 few bytes are flagged, and most lines shown are glyphs and
// their LF: when no byte before the last is flagged, which one pass over the text without a
// branch on its bytes tells, the last byte is all there is to look at. In UTF-8 every byte of a
// character beyond ASCII is flagged, and the run ends at each: the search stops at the first
// block that holds one. The last few bytes are read as the sixteen ending at size, the ones
// already known masked out.
std::size_t console_glyph_run(const char* text, std::size_t size, Charset charset) {
  constexpr std::size_t block = 16;
  if (size < block) return short_console_glyph_run(text, size, charset);
  if (charset == Charset::cp437) {
    std::uint32_t flags = flags_of(text + size - block, charset) & 0x7FFFu;  // not the last
    for (std::size_t base = 0; base + block < size; base += block)
      flags |= flags_of(text + base, charset);
    if (flags == 0) return ends_console_run(text[size - 1], charset) ? size - 1 : size;
  }
  for (std::size_t base = 0; base < size; base += block) {
    std::uint32_t mask;
    if (size - base < block) {
      const std::size_t seen = base - (size - block);
      base = size - block;
      mask = flags_of(text + base, charset) & (0xFFFFu << seen) & 0xFFFFu;
    } else {
      mask = flags_of(text + base, charset);
    }
    for (; mask != 0; mask &= mask - 1) {
      const std::size_t at = base + static_cast<std::size_t>(std::countr_zero(mask));
      if (ends_console_run(text[at], charset)) return at;
    }
  }
  return size;
}

bool ends_run(unsigned char byte, Charset charset, ControlBytes controls) {
  return acts_as_control(byte, charset, controls) || (charset == Charset::utf8 && byte >= 0x80);
}

// A C1 control's sequence is two bytes, C2 and 80 to 9F.
bool is_c1_control(char32_t code_point) {
  return code_point >= 0x80 && code_point <= 0x9F;
}

}  // namespace

std::size_t glyph_run(const char* text, std::size_t size, Charset charset, ControlBytes controls) {
  if (controls == ControlBytes::console) return console_glyph_run(text, size, charset);
  if (controls == ControlBytes::none && charset == Charset::cp437) return size;
  std::size_t run = 0;
  while (run < size && !ends_run(static_cast<unsigned char>(text[run]), charset, controls))
    ++run;
  return run;
}

// A byte above 127 of UTF-8 text: the character of its sequence, or its own glyph.
ShownStep next_utf8_shown(const char* text, std::size_t size) {
  const Utf8Sequence sequence = decode_utf8(text, size);
  if (sequence.length > 0 && !is_c1_control(sequence.code_point))
    return {sequence.code_point, sequence.length, false};
  return {cp437_glyph(static_cast<unsigned char>(text[0])), 1, false};
}

std::size_t character_to_utf8(char32_t character, char* out) {
  if (character < 0x80) {
    out[0] = character == 0 ? ' ' : static_cast<char>(character);
    return 1;
  }
  if (character < 0x800) {
    out[0] = static_cast<char>(0xC0 | (character >> 6));
    out[1] = static_cast<char>(0x80 | (character & 0x3F));
    return 2;
  }
  if (character < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (character >> 12));
    out[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (character & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | (character >> 18));
  out[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (character & 0x3F));
  return 4;
}

void append_character(std::string& out, char32_t character) {
  if (character > 0 && character < 0x80) {
    out.push_back(static_cast<char>(character));
    return;
  }
  char bytes[4];
  out.append(bytes, character_to_utf8(character, bytes));
}

void append_shown(std::string& out, std::string_view text, Charset charset, ControlBytes controls,
                  const TerminalCharset* terminal) {
  if (terminal != nullptr && terminal->is_utf8()) terminal = nullptr;
  // A character of the text, sent in UTF-8 or in the terminal's own set.
  const auto put = [&out, terminal](char32_t character, CharacterWidth width) {
    if (terminal == nullptr) {
      append_character(out, character);
    } else if (width != CharacterWidth::mark) {
      terminal->append_or_stand_in(out, character == 0 ? U' ' : character,
                                   width == CharacterWidth::wide ? 2 : 1);
    }
  };
  const char* const data = text.data();
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t run = glyph_run(data + at, text.size() - at, charset, controls);
    for (std::size_t i = at; i < at + run; ++i)
      put(cp437_glyph(static_cast<unsigned char>(data[i])), CharacterWidth::narrow);
    at += run;
    if (at == text.size()) break;
    const ShownStep step = next_shown(data + at, text.size() - at, charset, controls);
    at += step.length;
    if (step.control) {
      out.push_back(static_cast<char>(step.character));
    } else if (step.length == 1) {
      put(step.character, CharacterWidth::narrow);  // a byte's glyph: one cell
    } else if (const CharacterWidth width = character_width(step.character);
               width != CharacterWidth::unseen) {
      put(step.character, width);
    }
  }
}

namespace {

// The cells the echoed character at the start of text takes, and its bytes.
std::size_t echoed_step_cells(const char* text, std::size_t size, Charset charset,
                              std::size_t& length) {
  const ShownStep step = next_shown(text, size, charset, ControlBytes::none);
  length = step.length;
  if (step.length == 1) return 1;  // a byte's glyph
  switch (character_width(step.character)) {
    case CharacterWidth::unseen:
    case CharacterWidth::mark:
      return 0;
    case CharacterWidth::narrow:
      return 1;
    case CharacterWidth::wide:
      return 2;
  }
  return 1;
}

}  // namespace

std::size_t echoed_cells(std::string_view text, Charset charset) {
  std::size_t cells = 0;
  std::size_t length = 0;
  for (std::size_t at = 0; at < text.size(); at += length)
    cells += echoed_step_cells(text.data() + at, text.size() - at, charset, length);
  return cells;
}

std::size_t echoed_start_within(std::string_view text, std::size_t cells, Charset charset) {
  std::size_t left = echoed_cells(text, charset);
  std::size_t at = 0;
  std::size_t length = 0;
  while (left > cells && at < text.size()) {
    left -= echoed_step_cells(text.data() + at, text.size() - at, charset, length);
    at += length;
  }
  // A mark belongs with the character before it: the rest starts at a character of its own.
  while (at < text.size()) {
    const std::size_t step_cells =
        echoed_step_cells(text.data() + at, text.size() - at, charset, length);
    if (step_cells != 0) break;
    at += length;
  }
  return at;
}

}  // namespace quarl
