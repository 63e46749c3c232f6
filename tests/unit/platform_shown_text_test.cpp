// How a byte is shown: as its code page 437 glyph in UTF-8, or as a control, by the policy.

#include "platform/shown_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/cp437.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

using namespace std::string_literals;

const char* policy_name(ControlBytes controls) {
  switch (controls) {
    case ControlBytes::none:
      return "none";
    case ControlBytes::console:
      return "console";
    case ControlBytes::ascii:
      return "ascii";
  }
  return "?";
}

struct ShownCase {
  std::string text;
  ControlBytes controls;
  std::string shown;
};

TEST(ShownText, TextAsATerminalIsSentIt) {
  const std::vector<ShownCase> cases = {
      {"", ControlBytes::none, ""},
      {"", ControlBytes::console, ""},
      {"plain", ControlBytes::none, "plain"},
      {"plain", ControlBytes::ascii, "plain"},
      // The message's own line ends stay controls; the echoed name's are glyphs.
      {"\r\n Err\n\r", ControlBytes::console, "\r\n Err\n\r"},
      {"a\r\nb", ControlBytes::none, "a\u266a\u25d9b"},
      {"A\xC4\x01\n", ControlBytes::ascii, "A\u2500\x01\n"},
      {"A\xC4\x01\n", ControlBytes::console, "A\u2500\u263a\n"},
      {"A\xC4\x01\n", ControlBytes::none, "A\u2500\u263a\u25d9"},
      // An escape sequence in an echoed name reaches no terminal as one.
      {"\x1b]0;title\a", ControlBytes::none, "\u2190]0;title\u2022"},
      {"\x1b]0;title\a", ControlBytes::console, "\u2190]0;title\a"},
      {"\t\b\x7f", ControlBytes::console, "\u25cb\b\u2302"},
      {"\0x\x7F"s, ControlBytes::ascii, "\0x\x7F"s},
      {"\0x\x7F"s, ControlBytes::none, " x\u2302"},
      {"\xC9\xCD\xBB", ControlBytes::ascii, "\u2554\u2550\u2557"},
      {"caf\x82 \x9C"
       "5",
       ControlBytes::ascii, "caf\u00e9 \u00a35"},
  };
  for (const ShownCase& c : cases) {
    std::string shown = "kept:";
    append_shown(shown, c.text, c.controls);
    EXPECT_EQ(shown, "kept:" + c.shown)
        << escaped(c.text) << " " << policy_name(c.controls) << ": got " << escaped(shown);
  }
}

// Every byte alone: as it is where it acts as a control, otherwise its glyph.
TEST(ShownText, EveryByteUnderEveryPolicy) {
  for (const ControlBytes controls :
       {ControlBytes::none, ControlBytes::console, ControlBytes::ascii}) {
    for (int b = 0; b < 256; ++b) {
      const auto byte = static_cast<unsigned char>(b);
      const bool control = controls == ControlBytes::console
                               ? (b == 7 || b == 8 || b == 10 || b == 13)
                           : controls == ControlBytes::ascii ? (b < 32 || b == 127)
                                                             : false;
      EXPECT_EQ(acts_as_control(byte, controls), control) << b << " " << policy_name(controls);
      char glyph[3];
      const std::string want = control ? std::string(1, static_cast<char>(byte))
                                       : std::string(glyph, cp437_to_utf8(byte, glyph));
      std::string shown;
      append_shown(shown, std::string(1, static_cast<char>(byte)), controls);
      EXPECT_EQ(shown, want) << b << " " << policy_name(controls);
    }
  }
}

// The glyphs before the first control, against a plain search: texts of every length around the
// 16 bytes looked at together, with controls, and glyphs below 14 (a tab, 14) that are no
// controls, at every place.
TEST(ShownText, GlyphRunStopsAtTheFirstControl) {
  Random random(2024);
  const std::string lows = "\t\x0e\x01\x0b\x0c";  // below 14, all glyphs
  const std::string controls = "\r\n\b\a";
  for (int round = 0; round < 20000; ++round) {
    std::string text(random.below(70), 'x');
    for (char& c : text) {
      const std::size_t pick = random.below(12);
      c = pick == 0   ? lows[random.below(lows.size())]
          : pick == 1 ? static_cast<char>(0x80 + random.below(128))
                      : static_cast<char>('a' + random.below(26));
    }
    const std::size_t controls_put = random.below(3);
    for (std::size_t i = 0; i < controls_put && !text.empty(); ++i)
      text[random.below(text.size())] = controls[random.below(controls.size())];
    std::size_t want = 0;
    while (want < text.size() && controls.find(text[want]) == std::string::npos)
      ++want;
    ASSERT_EQ(glyph_run(text.data(), text.size(), ControlBytes::console), want) << escaped(text);
    ASSERT_EQ(glyph_run(text.data(), text.size(), ControlBytes::none), text.size());
  }
}

}  // namespace
}  // namespace quarl::platform_test
