// How text is shown: code page 437 glyphs or UTF-8 characters, in UTF-8, or controls, by the
// policy; the UTF-8 decoder; and which text looks like UTF-8.

#include "platform/shown_text.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/charset.h"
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

const char* charset_name(Charset charset) {
  return charset == Charset::utf8 ? "utf-8" : "cp437";
}

struct ShownCase {
  std::string text;
  Charset charset;
  ControlBytes controls;
  std::string shown;
};

constexpr Charset cp437 = Charset::cp437;
constexpr Charset utf8 = Charset::utf8;

TEST(ShownText, TextAsATerminalIsSentIt) {
  const std::vector<ShownCase> cases = {
      {"", cp437, ControlBytes::none, ""},
      {"", utf8, ControlBytes::console, ""},
      {"plain", cp437, ControlBytes::none, "plain"},
      {"plain", cp437, ControlBytes::ascii, "plain"},
      // The message's own line ends stay controls; the echoed name's are glyphs.
      {"\r\n Err\n\r", cp437, ControlBytes::console, "\r\n Err\n\r"},
      {"a\r\nb", cp437, ControlBytes::none, "a\u266a\u25d9b"},
      {"A\xC4\x01\n", cp437, ControlBytes::ascii, "A\u2500\x01\n"},
      {"A\xC4\x01\n", cp437, ControlBytes::console, "A\u2500\u263a\n"},
      {"A\xC4\x01\n", cp437, ControlBytes::none, "A\u2500\u263a\u25d9"},
      // An escape sequence in an echoed name reaches no terminal as one.
      {"\x1b]0;title\a", cp437, ControlBytes::none, "\u2190]0;title\u2022"},
      {"\x1b]0;title\a", cp437, ControlBytes::console, "\u2190]0;title\a"},
      {"\x1b]0;title\a", utf8, ControlBytes::none, "\u2190]0;title\u2022"},
      {"\t\b\x7f", cp437, ControlBytes::console, "\u25cb\b\u2302"},
      {"\0x\x7F"s, cp437, ControlBytes::ascii, "\0x\x7F"s},
      {"\0x\x7F"s, cp437, ControlBytes::none, " x\u2302"},
      {"\xC9\xCD\xBB", cp437, ControlBytes::ascii, "\u2554\u2550\u2557"},
      {"caf\x82 \x9C"
       "5",
       cp437, ControlBytes::ascii, "caf\u00e9 \u00a35"},
      // UTF-8 text goes as it is; TAB is a control on the console.
      {"Andr\u00e9 Lu\u00eds \u4e2d\u6587", utf8, ControlBytes::console,
       "Andr\u00e9 Lu\u00eds \u4e2d\u6587"},
      {"a\tb", utf8, ControlBytes::console, "a\tb"},
      {"a\tb", utf8, ControlBytes::none, "a\u25cbb"},
      {"Andr\u00e9", cp437, ControlBytes::console, "Andr\u251c\u2310"},
      // A byte of no sequence, a cut sequence, a C1 control: each byte its glyph.
      {"caf\x82!", utf8, ControlBytes::console, "caf\u00e9!"},
      {"ab\xE4\xB8", utf8, ControlBytes::console, "ab\u03a3\u2555"},
      {"\xC2\x85|", utf8, ControlBytes::console, "\u252c\u00e0|"},
      {"\xED\xA0\x80", utf8, ControlBytes::console, "\u03c6\u00e1\u00c7"},  // a surrogate
      {"\xC0\xAF", utf8, ControlBytes::console, "\u2514\u00bb"},            // overlong
      // Format characters show nothing and are not sent: a direction override among them.
      {"a\u202eb\u200dc", utf8, ControlBytes::console, "abc"},
      {"e\u0301", utf8, ControlBytes::console, "e\u0301"},
  };
  for (const ShownCase& c : cases) {
    std::string shown = "kept:";
    append_shown(shown, c.text, c.charset, c.controls);
    EXPECT_EQ(shown, "kept:" + c.shown) << escaped(c.text) << " " << charset_name(c.charset) << " "
                                        << policy_name(c.controls) << ": got " << escaped(shown);
  }
}

// Every byte alone: as it is where it acts as a control, otherwise its glyph; in UTF-8 a byte
// above 127 alone begins no sequence, so it is a glyph too.
TEST(ShownText, EveryByteUnderEveryPolicy) {
  for (const Charset charset : {cp437, utf8}) {
    for (const ControlBytes controls :
         {ControlBytes::none, ControlBytes::console, ControlBytes::ascii}) {
      for (int b = 0; b < 256; ++b) {
        const auto byte = static_cast<unsigned char>(b);
        const bool console = b == 7 || b == 8 || b == 10 || b == 13 || (b == 9 && charset == utf8);
        const bool control = controls == ControlBytes::console ? console
                             : controls == ControlBytes::ascii ? (b < 32 || b == 127)
                                                               : false;
        SCOPED_TRACE(std::to_string(b) + " " + charset_name(charset) + " " + policy_name(controls));
        EXPECT_EQ(acts_as_control(byte, charset, controls), control);
        char glyph[4];
        const std::string want =
            control ? std::string(1, static_cast<char>(byte))
                    : std::string(glyph, character_to_utf8(cp437_glyph(byte), glyph));
        std::string shown;
        append_shown(shown, std::string(1, static_cast<char>(byte)), charset, controls);
        EXPECT_EQ(shown, want);
      }
    }
  }
}

// The glyphs before the first byte that is no glyph of its own, against a plain search: texts
// of every length around the 16 bytes looked at together, with controls, glyphs below 14 (a
// tab in code page 437, 14) that are none, and bytes above 127 at every place.
TEST(ShownText, GlyphRunStopsWhereTheGlyphsEnd) {
  Random random(2024);
  const std::string lows = "\t\x0e\x01\x0b\x0c";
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
    for (const Charset charset : {cp437, utf8}) {
      const auto ends = [&](char c) {
        const auto b = static_cast<unsigned char>(c);
        return controls.find(c) != std::string::npos || (charset == utf8 && (b == 9 || b >= 128));
      };
      std::size_t want = 0;
      while (want < text.size() && !ends(text[want]))
        ++want;
      ASSERT_EQ(glyph_run(text.data(), text.size(), charset, ControlBytes::console), want)
          << escaped(text) << " " << charset_name(charset);
    }
    ASSERT_EQ(glyph_run(text.data(), text.size(), cp437, ControlBytes::none), text.size());
  }
}

struct StepCase {
  std::string text;
  ShownStep step;
};

TEST(ShownText, NextStepOfUtf8Text) {
  const std::vector<StepCase> cases = {
      {"a", {U'a', 1, false}},
      {"\t", {U'\t', 1, true}},
      {"\x1b", {U'\u2190', 1, false}},
      {std::string(1, '\0'), {0, 1, false}},  // the blank of byte 0, told from a space
      {"\u00e9x", {U'\u00e9', 2, false}},
      {"\u4e2d", {U'\u4e2d', 3, false}},
      {"\U0001F600", {U'\U0001F600', 4, false}},
      {"\xF4\x8F\xBF\xBF", {U'\U0010FFFF', 4, false}},
      {"\xF4\x90\x80\x80", {U'\u2320', 1, false}},  // beyond U+10FFFF: F4 alone
      {"\xE4\xB8", {U'\u03a3', 1, false}},          // cut short
      {"\xE4x\xAD", {U'\u03a3', 1, false}},         // a byte of text within
      {"\x80", {U'\u00c7', 1, false}},              // a continuation byte alone
      {"\xC2\x9F", {U'\u252c', 1, false}},          // a C1 control
      {"\xC2\xA0", {U'\u00a0', 2, false}},          // the first character after them
      {"\xF8\x88\x80\x80\x80", {U'\u00b0', 1, false}},
  };
  for (const StepCase& c : cases) {
    const ShownStep step = next_shown(c.text.data(), c.text.size(), utf8, ControlBytes::console);
    EXPECT_EQ(static_cast<std::uint32_t>(step.character),
              static_cast<std::uint32_t>(c.step.character))
        << escaped(c.text);
    EXPECT_EQ(step.length, c.step.length) << escaped(c.text);
    EXPECT_EQ(step.control, c.step.control) << escaped(c.text);
  }
}

// Every two- and three-byte form against a plain decoder written from the definition.
TEST(ShownText, DecoderTakesExactlyTheValidSequences) {
  const auto valid = [](char32_t cp, std::size_t length) {
    const std::size_t shortest = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    return shortest == length && !(cp >= 0xD800 && cp <= 0xDFFF) && cp <= 0x10FFFF;
  };
  for (int lead = 0xC0; lead < 0x100; ++lead) {
    for (int second = 0; second < 0x100; ++second) {
      for (const int third : {0x41, 0x80, 0x9F, 0xA0, 0xBF, 0xC0}) {
        const std::string text = {static_cast<char>(lead), static_cast<char>(second),
                                  static_cast<char>(third), '\x80'};
        const Utf8Sequence got = decode_utf8(text.data(), text.size());
        // What the bytes would say taken as a sequence of the length the lead byte gives.
        std::size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
        char32_t cp = static_cast<char32_t>(lead & (0x7F >> length));
        bool continued = length > 0;
        for (std::size_t i = 1; i < length; ++i) {
          const auto b = static_cast<unsigned char>(text[i]);
          continued = continued && (b & 0xC0) == 0x80;
          cp = (cp << 6) | (b & 0x3Fu);
        }
        const bool want = continued && valid(cp, length);
        ASSERT_EQ(got.length, want ? length : 0) << escaped(text);
        if (want) {
          ASSERT_EQ(static_cast<std::uint32_t>(got.code_point), static_cast<std::uint32_t>(cp));
        }
      }
    }
  }
}

struct ReadsCase {
  const char* name;
  std::string text;
  bool utf8;
};

// Every byte counts, up to a Ctrl-Z; only a sequence that the text's end cuts short is let be.
TEST(Charset, ReadsAsUtf8UnlessASequenceIsInvalid) {
  std::string long_ascii(100000, 'a');
  const std::vector<ReadsCase> cases = {
      {"Empty", "", true},
      {"AsciiOnly", "plain text\r\nand more\r\n", true},
      {"AsciiWithTabsAndControls", "int\tmain(void)\t{\x01\x7f\n", true},
      {"Accents", "Andr\u00e9 Lu\u00eds\n", true},
      {"Chinese", "\u4e2d\u6587\n", true},
      {"Emoji", "\U0001F600\n", true},
      {"NoLineFeedAtAll", "match \u00e9t\u00e9", true},
      {"Cp437Accent", "caf\x82\r\n", false},
      {"Cp437LineDrawing", "\xC9\xCD\xBB\r\n", false},
      {"OneBadByteAmongGood", "Andr\u00e9 \xFF\n", false},
      {"BadAfterTheLastLineFeed", "match \u00e9t\u00e9\nmatch \xff", false},
      {"BadInALineWithoutLineFeed", "match \xe9t\xe9", false},
      {"CutAtTheEndTwoOfThree", "Andr\u00e9 \xE4\xB8", true},
      {"CutAtTheEndOneOfFour", "ok \xF0", true},
      {"CutAtTheEndThreeOfFour", "ok \xF0\x9F\x98", true},
      {"CutButWrongAlreadyAtTheEnd", "ok \xE4\x41", false},
      {"CutOverlongAtTheEnd", "ok \xE0\x80", false},
      {"CutSurrogateAtTheEnd", "ok \xED\xA0", false},
      {"LoneContinuationAtTheEnd", "ok \x80", false},
      {"LoneLeadInTheMiddle", "ok \xC3 more", false},
      {"BadAfterCtrlZDoesNotCount", "Andr\u00e9\x1a\xFF", true},
      {"AllAfterCtrlZ", "plain\x1a\xe9", true},
      {"LongAsciiThenAccent", long_ascii + "\u00e9", true},
      {"LongAsciiThenBad", long_ascii + "\xE9 ", false},
      {"Surrogate", "\xED\xA0\x80", false},
      {"Overlong", "\xC0\xAF", false},
      {"BeyondTheLastCodePoint", "\xF4\x90\x80\x80", false},
  };
  for (const ReadsCase& c : cases)
    EXPECT_EQ(reads_as_utf8(c.text), c.utf8) << c.name;
  EXPECT_TRUE(reads_as_utf8(std::string_view()));  // no text at all, as of an empty input
}

struct ChoiceCase {
  const char* quarl_charset;
  const char* codeset;
  CharsetChoice choice;
};

TEST(Charset, ChoiceFromTheVariableAndTheLocale) {
  const std::vector<ChoiceCase> cases = {
      {nullptr, "UTF-8", CharsetChoice::by_text},
      {nullptr, "utf8", CharsetChoice::by_text},
      {nullptr, "ANSI_X3.4-1968", CharsetChoice::cp437},
      {nullptr, "ISO-8859-1", CharsetChoice::cp437},
      {nullptr, nullptr, CharsetChoice::cp437},
      {"", "UTF-8", CharsetChoice::by_text},
      {"", "ANSI_X3.4-1968", CharsetChoice::cp437},
      {"utf-8", "ANSI_X3.4-1968", CharsetChoice::utf8},
      {"UTF-8", nullptr, CharsetChoice::utf8},
      {"utf8", "UTF-8", CharsetChoice::utf8},
      {"cp437", "UTF-8", CharsetChoice::cp437},
      {"CP437", "UTF-8", CharsetChoice::cp437},
      {"latin1", "UTF-8", CharsetChoice::by_text},  // not known: as unset
      {"latin1", "ANSI_X3.4-1968", CharsetChoice::cp437},
  };
  for (const ChoiceCase& c : cases) {
    EXPECT_EQ(charset_choice(c.quarl_charset, c.codeset), c.choice)
        << (c.quarl_charset ? c.quarl_charset : "(unset)") << " "
        << (c.codeset ? c.codeset : "(none)");
  }
  EXPECT_EQ(charset_for(CharsetChoice::by_text, "\u00e9"), Charset::utf8);
  EXPECT_EQ(charset_for(CharsetChoice::by_text, "e"), Charset::utf8);
  EXPECT_EQ(charset_for(CharsetChoice::by_text, "\x82"), Charset::cp437);
  EXPECT_EQ(charset_for(CharsetChoice::cp437, "\u00e9"), Charset::cp437);
  EXPECT_EQ(charset_for(CharsetChoice::utf8, "e"), Charset::utf8);
}

}  // namespace
}  // namespace quarl::platform_test
