// Code page 437 as Unicode and UTF-8: its one table, the glyphs the console shows.

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform/shown_text.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

// Checks the code page 437 table from several sides: its glyphs against code points written out
// here, its ASCII range, its way back from glyph to byte, and its UTF-8 forms. The UTF-8 test
// feeds each glyph through character_to_utf8 and reads the result back with a small decoder kept
// here, so that the encoder is not checked by itself. Byte 0 is the special case throughout: its
// glyph is U+0000, yet it is written out as a space.
struct Known {
  unsigned char byte;
  char32_t code_point;
};

const std::vector<Known> known = {
    {0x00, 0x0000}, {0x01, 0x263A}, {0x02, 0x263B}, {0x03, 0x2665}, {0x04, 0x2666}, {0x05, 0x2663},
    {0x06, 0x2660}, {0x07, 0x2022}, {0x08, 0x25D8}, {0x09, 0x25CB}, {0x0A, 0x25D9}, {0x0B, 0x2642},
    {0x0C, 0x2640}, {0x0D, 0x266A}, {0x0E, 0x266B}, {0x0F, 0x263C}, {0x10, 0x25BA}, {0x11, 0x25C4},
    {0x12, 0x2195}, {0x13, 0x203C}, {0x14, 0x00B6}, {0x15, 0x00A7}, {0x16, 0x25AC}, {0x17, 0x21A8},
    {0x18, 0x2191}, {0x19, 0x2193}, {0x1A, 0x2192}, {0x1B, 0x2190}, {0x1C, 0x221F}, {0x1D, 0x2194},
    {0x1E, 0x25B2}, {0x1F, 0x25BC}, {0x20, 0x0020}, {0x30, 0x0030}, {0x41, 0x0041}, {0x5C, 0x005C},
    {0x7E, 0x007E}, {0x7F, 0x2302}, {0x80, 0x00C7}, {0x81, 0x00FC}, {0x8E, 0x00C4}, {0x9B, 0x00A2},
    {0x9C, 0x00A3}, {0x9D, 0x00A5}, {0x9E, 0x20A7}, {0x9F, 0x0192}, {0xA0, 0x00E1}, {0xA8, 0x00BF},
    {0xA9, 0x2310}, {0xAE, 0x00AB}, {0xB0, 0x2591}, {0xB1, 0x2592}, {0xB2, 0x2593}, {0xB3, 0x2502},
    {0xBA, 0x2551}, {0xBB, 0x2557}, {0xBC, 0x255D}, {0xBF, 0x2510}, {0xC0, 0x2514}, {0xC4, 0x2500},
    {0xC5, 0x253C}, {0xC8, 0x255A}, {0xC9, 0x2554}, {0xCD, 0x2550}, {0xCE, 0x256C}, {0xD9, 0x2518},
    {0xDA, 0x250C}, {0xDB, 0x2588}, {0xDC, 0x2584}, {0xDF, 0x2580}, {0xE0, 0x03B1}, {0xE1, 0x00DF},
    {0xE3, 0x03C0}, {0xE6, 0x00B5}, {0xEA, 0x03A9}, {0xEC, 0x221E}, {0xEF, 0x2229}, {0xF0, 0x2261},
    {0xF1, 0x00B1}, {0xF8, 0x00B0}, {0xF9, 0x2219}, {0xFA, 0x00B7}, {0xFB, 0x221A}, {0xFC, 0x207F},
    {0xFD, 0x00B2}, {0xFE, 0x25A0}, {0xFF, 0x00A0},
};

// Byte 0's glyph is a blank, held as U+0000 so that a cell tells it from a space.
TEST(Cp437, KnownBytes) {
  for (const Known& k : known) {
    EXPECT_EQ(static_cast<std::uint32_t>(cp437_glyph(k.byte)),
              static_cast<std::uint32_t>(k.code_point))
        << "byte " << static_cast<int>(k.byte);
  }
}

TEST(Cp437, AsciiPassesThrough) {
  // 0x7F stays out of the range because its glyph is U+2302, not the ASCII control.
  for (int b = 0x20; b < 0x7F; ++b) {
    EXPECT_EQ(static_cast<int>(cp437_glyph(static_cast<unsigned char>(b))), b);
  }
}

// Every glyph is another byte's than the rest, the blank of byte 0 another than the space, so
// that cp437_byte_for finds each byte again.
TEST(Cp437, EveryByteDistinct) {
  std::set<char32_t> seen;
  // Byte 0 is left out here, so 255 insertions must give 255 different glyphs; its own glyph is
  // then looked up and must not be among them.
  for (int b = 1; b < 256; ++b)
    seen.insert(cp437_glyph(static_cast<unsigned char>(b)));
  EXPECT_EQ(seen.size(), 255u);
  EXPECT_EQ(seen.count(cp437_glyph(0)), 0u);
  for (int b = 0x80; b < 256; ++b) {
    EXPECT_GE(cp437_glyph(static_cast<unsigned char>(b)), 0xA0u) << b;  // no C1 controls
  }
  for (int b = 1; b < 256; ++b)
    EXPECT_EQ(cp437_byte_for(cp437_glyph(static_cast<unsigned char>(b))), b);
}

// A plain UTF-8 decoder, to check the UTF-8 forms of the table's glyphs.
char32_t decode(const char* p, std::size_t length) {
  // Where char is signed, a byte such as 0xE2 would be negative and spoil the shifts, hence the
  // cast.
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(p[i]); };
  if (length == 1) return b(0);
  if (length == 2) return ((b(0) & 0x1Fu) << 6) | (b(1) & 0x3Fu);
  // Any length other than 1 or 2 is taken as 3. For byte 0x01, E2 98 BA gives 0x2000 | 0x600 |
  // 0x3A = 0x263A.
  return ((b(0) & 0x0Fu) << 12) | ((b(1) & 0x3Fu) << 6) | (b(2) & 0x3Fu);
}

TEST(Cp437, Utf8LengthsAndBytes) {
  for (int b = 0; b < 256; ++b) {
    const auto byte = static_cast<unsigned char>(b);
    // The fourth byte is a marker: a glyph takes at most three bytes, so a changed marker shows a
    // write past them.
    char out[4] = {0, 0, 0, '\x7B'};
    const std::size_t length = character_to_utf8(cp437_glyph(byte), out);
    const char32_t cp = b == 0 ? U' ' : cp437_glyph(byte);  // byte 0 is written as a blank
    const std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : 3;
    EXPECT_EQ(length, want) << b;
    EXPECT_EQ(out[3], '\x7B') << "more than 3 bytes for " << b;
    EXPECT_EQ(static_cast<std::uint32_t>(decode(out, length)), static_cast<std::uint32_t>(cp)) << b;
    // The decoder masks off the top two bits of these bytes, so a wrong continuation mark would go
    // unnoticed without this check.
    for (std::size_t i = 1; i < length; ++i) {
      EXPECT_EQ(static_cast<unsigned char>(out[i]) & 0xC0, 0x80) << b;
    }
  }
  struct Bytes {
    unsigned char byte;
    std::string utf8;
  };
  // Whole byte strings, lead bytes included, that do not depend on the decoder above, with forms
  // of one, two and three bytes.
  const std::vector<Bytes> bytes = {
      {0x00, " "},
      {0x41, "A"},
      {0x01, "\xE2\x98\xBA"},
      {0x0A, "\xE2\x97\x99"},
      {0x7F, "\xE2\x8C\x82"},
      {0x80, "\xC3\x87"},
      {0x9F, "\xC6\x92"},
      {0xC4, "\xE2\x94\x80"},
      {0xCD, "\xE2\x95\x90"},
      {0xE1, "\xC3\x9F"},
      {0xFF, "\xC2\xA0"},
  };
  for (const Bytes& k : bytes) {
    char out[4];
    // The buffer starts unset, so only the returned length says which of its bytes count.
    const std::size_t length = character_to_utf8(cp437_glyph(k.byte), out);
    EXPECT_EQ(std::string(out, length), k.utf8) << static_cast<int>(k.byte);
  }
}

}  // namespace
}  // namespace quarl::platform_test
