// The display and the messages in a locale whose character set is not UTF-8, by the bytes the
// terminal is sent: nothing that such a terminal takes as a control (no byte 0x80 to 0x9F,
// where a C1 control string would swallow what follows), the rule and the other lines in the
// terminal's line-drawing set (ESC ( 0 ... ESC ( B), every other glyph in the locale's set or
// as a stand-in. The records are the input's bytes in every case.

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "tmux_fixture.h"

namespace quarl::e2e {
namespace {

using namespace std::string_literals;

const std::string utf8_line = "Jos\u00e9 Guti\u00e9rrez 9600\r\n";
const std::string cp437_lines = "caf\x82 9600 \xC9\xCD\xCD\xBB \xDB\xB0\xF8\r\ntab\there 9600\r\n";

std::string line_drawing(const std::string& characters) {
  std::string drawn = "\x1b(0";
  drawn += characters;
  drawn += "\x1b(B";
  return drawn;
}

// The bytes from 0x80 to 0x9F in bytes, as numbers, for a message.
std::string c1_bytes(const std::string& bytes) {
  std::string found;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if (b >= 0x80 && b <= 0x9F) {
      found += ' ';
      found += std::to_string(b);
    }
  }
  return found;
}

bool all_ascii(const std::string& bytes) {
  return std::all_of(bytes.begin(), bytes.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

class LocaleOnTerminal : public TmuxTest {
 protected:
  // Runs a command line in the pane, recording what it sends: the bytes, once it has ended
  // with the exit status code.
  std::string recorded(const std::string& command_line, int code = 0) {
    tmux->run("clear");
    tmux->record_output(dir.file("sent.bin"));
    const auto status = tmux->run(command_line);
    tmux->stop_recording();
    EXPECT_EQ(status, code) << tmux->capture();
    EXPECT_TRUE(settings_as_before());
    return dir.read("sent.bin");
  }

  // A locale of ISO-8859-1 made in the test's directory, or false when it cannot be made here.
  bool make_latin1_locale() {
    const std::filesystem::path path = dir.file("locales/en_US.ISO-8859-1");
    std::filesystem::create_directories(path.parent_path());
    return run_tool({"localedef", "-c", "-i", "en_US", "-f", "ISO-8859-1", path.string()})
               .exit_code == 0;
  }
};

TEST_F(LocaleOnTerminal, TheCLocaleGetsAsciiAndLineDrawing) {
  dir.write("in.txt", utf8_line + cp437_lines);
  const std::string sent = recorded("LANG=C ./quarl /S9600 /Iin.txt /Oout.txt");
  EXPECT_TRUE(all_ascii(sent)) << c1_bytes(sent);
  // The rule in blue, in the line-drawing set; UTF-8 text is code page 437 there, each byte
  // a glyph: a tee, and the stand-in of one ASCII has not.
  EXPECT_NE(sent.find("\x1b[94m\x1b(0" + std::string(80, 'q')), std::string::npos);
  // (Blank cells are not sent: each word is placed by its position.)
  for (const std::string& word : {"Jos" + line_drawing("t") + "?", "Guti" + line_drawing("t")}) {
    EXPECT_NE(sent.find(word), std::string::npos) << word;
  }
  // é, a box (╔══╗), a block and a shade, the degree sign, a tab's glyph.
  for (const std::string& word : {std::string("caf?"), "\x1b(0lqqk"s, "##\x1b(0f"s, "tab?here"s}) {
    EXPECT_NE(sent.find(word), std::string::npos) << word;
  }
  // As tmux shows it: the line-drawing set's letters stand for its lines.
  EXPECT_EQ(screen_rows(tmux->capture())[6], "caf? 9600 lqqk ##f");
  EXPECT_EQ(dir.read("out.txt").find(utf8_line + cp437_lines) != std::string::npos, true);
}

// What standard output is sent on such a terminal: the banner's rule and an echoed argument
// (typed from a file, so that the shell's echo of the command line is ASCII too).
TEST_F(LocaleOnTerminal, MessagesInTheCLocale) {
  dir.write("argument", "caf\u00e9");
  const std::string sent = recorded("LANG=C ./quarl /sx \"$(cat argument)\"", 2);
  EXPECT_TRUE(all_ascii(sent)) << c1_bytes(sent);
  EXPECT_NE(sent.find(std::string(65, '=')), std::string::npos) << sent;
  EXPECT_NE(sent.find("Command syntax error in - caf+?"), std::string::npos) << sent;
}

// The final screen of a run without a terminal, on a terminal all the same (TERM=dumb).
TEST_F(LocaleOnTerminal, FinalScreenWithoutTheDisplayInTheCLocale) {
  dir.write("in.txt", cp437_lines);
  const std::string sent = recorded("TERM=dumb LANG=C ./quarl /S9600 /Iin.txt");
  EXPECT_TRUE(all_ascii(sent)) << c1_bytes(sent);
  EXPECT_NE(sent.find(std::string(80, '=')), std::string::npos) << sent;
  EXPECT_NE(sent.find("caf? 9600 +==+ ##?"), std::string::npos) << sent;
}

// In an ISO-8859-1 locale the glyphs that set has are sent as its bytes; the rule is drawn in
// the line-drawing set still, and none of 0x80 to 0x9F goes out.
TEST_F(LocaleOnTerminal, Latin1LocaleGetsItsOwnBytes) {
  if (!make_latin1_locale()) GTEST_SKIP() << "localedef cannot make en_US.ISO-8859-1 here";
  dir.write("in.txt", cp437_lines);
  dir.write("utf8.txt", utf8_line);
  const std::string locale = "LOCPATH=" + dir.file("locales") + " LANG=en_US.ISO-8859-1 ";
  const std::string sent = recorded(locale + "./quarl /S9600 /Iin.txt /Oout.txt");
  EXPECT_EQ(c1_bytes(sent), "");
  EXPECT_NE(sent.find("\x1b(0" + std::string(80, 'q')), std::string::npos);
  for (const std::string& word : {"caf\xE9"s, "\x1b(0lqqk"s, "\x1b(B##\xB0"s}) {
    EXPECT_NE(sent.find(word), std::string::npos) << word;
  }
  // Text shown as UTF-8 when asked for: its characters in the locale's set.
  const std::string utf8 = recorded(locale + "QUARL_CHARSET=utf-8 ./quarl /S9600 /Iutf8.txt");
  EXPECT_EQ(c1_bytes(utf8), "");
  EXPECT_NE(utf8.find("Jos\xE9"), std::string::npos);
  EXPECT_NE(utf8.find("Guti\xE9rrez"), std::string::npos);
}

}  // namespace
}  // namespace quarl::e2e
