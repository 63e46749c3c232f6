// The terminal's character set: UTF-8, or the locale's own through iconv, never a byte that such
// a terminal takes as a control, never a form wider or narrower than its cells; stand-ins where
// the set has none. And text shown through it.

#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/shown_text.h"
#include "platform/terminal_charset.h"

namespace quarl {
namespace {

struct AppendCase {
  const char* codeset;
  char32_t character;
  int cells;
  bool has_form;
  std::string sent;  // the form, or the stand-in
};

TEST(TerminalCharset, FormsAndStandIns) {
  const AppendCase cases[] = {
      {"UTF-8", U'\u00e9', 1, true, "\u00e9"},
      {"utf8", U'\u4e2d', 2, true, "\u4e2d"},
      // The C locale: ASCII alone.
      {"ANSI_X3.4-1968", U'a', 1, true, "a"},
      {"ANSI_X3.4-1968", U'\u00e9', 1, false, "?"},
      {"ANSI_X3.4-1968", U'\u2550', 1, false, "="},
      {"ANSI_X3.4-1968", U'\u2500', 1, false, "-"},
      {"ANSI_X3.4-1968", U'\u2551', 1, false, "|"},
      {"ANSI_X3.4-1968", U'\u2554', 1, false, "+"},
      {"ANSI_X3.4-1968", U'\u253C', 1, false, "+"},
      {"ANSI_X3.4-1968", U'\u2588', 1, false, "#"},
      {"ANSI_X3.4-1968", U'\u2591', 1, false, "#"},
      {"ANSI_X3.4-1968", U'\u263A', 1, false, "?"},
      {"ANSI_X3.4-1968", U'\u4e2d', 2, false, "??"},
      // An 8-bit set: its own bytes, but never one of C1.
      {"ISO-8859-1", U'\u00e9', 1, true, "\xE9"},
      {"ISO-8859-1", U'\u00b0', 1, true, "\xB0"},
      {"ISO-8859-1", U'\u00a0', 1, true, "\xA0"},
      {"ISO-8859-1", U'\u0085', 1, false, "?"},
      {"ISO-8859-1", U'\u2550', 1, false, "="},
      // KOI8-R has its single lines at 0x80 and on, which would be controls, its double at 0xA0
      // and on.
      {"KOI8-R", U'\u2500', 1, false, "-"},
      {"KOI8-R", U'\u2550', 1, true, "\xA0"},
      {"KOI8-R", U'\u0416', 1, true, "\xF6"},
      // A set of several bytes a character: as many bytes as cells, none of C1.
      {"EUC-JP", U'\u4e2d', 2, true, "\xC3\xE6"},
      {"EUC-JP", U'\u00e9', 1, false, "?"},        // three bytes, the first 0x8F
      {"EUC-JP", U'\uFF71', 1, false, "?"},        // half-width katakana: 0x8E first
      {"ISO-2022-JP", U'\u4e2d', 2, false, "??"},  // shifts with ESC
      {"NO-SUCH-SET", U'a', 1, true, "a"},
      {"NO-SUCH-SET", U'\u00e9', 1, false, "?"},
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(std::string(c.codeset) + " U+" +
                 std::to_string(static_cast<unsigned>(c.character)));
    const TerminalCharset charset(c.codeset);
    std::string out = "<";
    EXPECT_EQ(charset.append(out, c.character, c.cells), c.has_form);
    EXPECT_EQ(out, c.has_form ? "<" + c.sent : "<") << "the form, or nothing";
    std::string shown;
    charset.append_or_stand_in(shown, c.character, c.cells);
    EXPECT_EQ(shown, c.sent);
  }
}

TEST(TerminalCharset, Utf8ByItsNames) {
  EXPECT_TRUE(TerminalCharset().is_utf8());
  EXPECT_TRUE(TerminalCharset("UTF-8").is_utf8());
  EXPECT_TRUE(TerminalCharset("").is_utf8());  // none known: as UTF-8 terminals are today
  EXPECT_FALSE(TerminalCharset("ANSI_X3.4-1968").is_utf8());
  EXPECT_FALSE(TerminalCharset("ISO-8859-15").is_utf8());
}

// Text shown through a terminal's set: control bytes as they are, marks and what shows nothing
// left out, a wide character in two cells.
TEST(TerminalCharset, ShownText) {
  const TerminalCharset ascii("ANSI_X3.4-1968");
  const TerminalCharset latin1("ISO-8859-1");
  const struct {
    const char* name;
    const TerminalCharset* terminal;
    std::string text;
    Charset charset;
    ControlBytes controls;
    std::string sent;
  } cases[] = {
      {"Cp437InAscii", &ascii, "caf\x82\r\n\xCD\x07", Charset::cp437, ControlBytes::console,
       "caf?\r\n=\x07"},
      {"Cp437InLatin1", &latin1, "caf\x82 \xF8\xCD", Charset::cp437, ControlBytes::console,
       "caf\xE9 \xB0="},
      {"Utf8InLatin1", &latin1, "e\u0301 \u00e9\u202E \u4e2d|\t", Charset::utf8,
       ControlBytes::console, "e \xE9 ??|\t"},
      {"EchoedControlsAsGlyphs", &ascii, "\x1b]0;x\x07", Charset::utf8, ControlBytes::none,
       "?]0;x?"},
      {"Utf8Terminal", nullptr, "caf\x82", Charset::cp437, ControlBytes::console, "caf\u00e9"},
  };
  for (const auto& c : cases) {
    std::string out;
    append_shown(out, c.text, c.charset, c.controls, c.terminal);
    EXPECT_EQ(out, c.sent) << c.name;
  }
}

// The codeset of the locale the environment names; the C locale's for one not installed.
TEST(TerminalCharset, LocaleCodeset) {
  const char* const saved = std::getenv("LC_ALL");
  const std::string kept = saved != nullptr ? saved : "";
  ::setenv("LC_ALL", "C.UTF-8", 1);
  EXPECT_EQ(locale_codeset(), "UTF-8");
  ::setenv("LC_ALL", "C", 1);
  EXPECT_EQ(locale_codeset(), "ANSI_X3.4-1968");
  ::setenv("LC_ALL", "xx_NO.SUCH-LOCALE", 1);
  EXPECT_EQ(locale_codeset(), "ANSI_X3.4-1968");
  if (saved != nullptr) {
    ::setenv("LC_ALL", kept.c_str(), 1);
  } else {
    ::unsetenv("LC_ALL");
  }
}

}  // namespace
}  // namespace quarl
