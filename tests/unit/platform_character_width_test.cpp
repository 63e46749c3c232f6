// How many cells a character takes on a UTF-8 terminal's screen.

#include "platform/character_width.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace quarl {
namespace {

struct WidthCase {
  char32_t character;
  CharacterWidth width;
};

TEST(CharacterWidth, KnownCharacters) {
  const std::vector<WidthCase> cases = {
      {U'a', CharacterWidth::narrow},
      {U'\u00e9', CharacterWidth::narrow},
      {U'\u00ad', CharacterWidth::narrow},  // the soft hyphen, the one format character shown
      {U'\u02ff', CharacterWidth::narrow},  // the last before the first mark
      {U'\u0300', CharacterWidth::mark},
      {U'\u036f', CharacterWidth::mark},
      {U'\u0370', CharacterWidth::narrow},
      {U'\u0416', CharacterWidth::narrow},
      {U'\u05b0', CharacterWidth::mark},  // a Hebrew vowel point
      {U'\u20dd', CharacterWidth::mark},  // an enclosing mark
      {U'\ufe0f', CharacterWidth::mark},  // a variation selector
      {U'\u200b', CharacterWidth::unseen},
      {U'\u200d', CharacterWidth::unseen},
      {U'\u202e', CharacterWidth::unseen},  // right-to-left override: never sent
      {U'\u2066', CharacterWidth::unseen},
      {U'\ufeff', CharacterWidth::unseen},
      {U'\U000E0001', CharacterWidth::unseen},
      {U'\u2028', CharacterWidth::unseen},
      {U'\u1100', CharacterWidth::wide},  // a Hangul lead consonant
      {U'\u1161', CharacterWidth::mark},  // and the vowel and final consonant that join it
      {U'\u11a8', CharacterWidth::mark},
      {U'\u2500', CharacterWidth::narrow},  // line drawing, as code page 437 has it
      {U'\u263a', CharacterWidth::narrow},
      {U'\u231a', CharacterWidth::wide},  // a watch, an emoji of the BMP
      {U'\u3042', CharacterWidth::wide},
      {U'\u3099', CharacterWidth::mark},  // a kana voicing mark, wide by East Asian width
      {U'\u4e00', CharacterWidth::wide},
      {U'\u9fff', CharacterWidth::wide},
      {U'\uac00', CharacterWidth::wide},
      {U'\ud7a3', CharacterWidth::wide},
      {U'\ud7a4', CharacterWidth::narrow},
      {U'\uff01', CharacterWidth::wide},        // fullwidth
      {U'\uff61', CharacterWidth::narrow},      // halfwidth
      {U'\U0001F1E6', CharacterWidth::narrow},  // a regional indicator alone
      {U'\U0001F600', CharacterWidth::wide},
      {U'\U00020000', CharacterWidth::wide},
      {U'\U0003FFFD', CharacterWidth::wide},    // unassigned, in a plane of ideographs
      {U'\U00050000', CharacterWidth::narrow},  // unassigned elsewhere
      {U'\U0010FFFF', CharacterWidth::narrow},
  };
  for (const WidthCase& c : cases)
    EXPECT_EQ(character_width(c.character), c.width)
        << "U+" << std::hex << static_cast<std::uint32_t>(c.character);
}

}  // namespace
}  // namespace quarl
