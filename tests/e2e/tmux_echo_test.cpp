// Arguments and file names echoed on a terminal carry no escape sequence to it: every message
// that echoes one shows its control bytes as code page 437 glyphs, and the terminal's title
// stays as it was.

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "tmux_fixture.h"

#ifndef QUARL_FAILING_READ
#error "QUARL_FAILING_READ must name the read-failing shim"
#endif

namespace quarl::e2e {
namespace {

using EchoOnTerminal = TmuxTest;

// "ESC ] 0 ; title BEL" sets a terminal's title; ESC shows as U+2190, BEL as U+2022.
std::string sequence_text(int n) {
  return "\x1b]0;EVIL" + std::to_string(n) + "\a";
}
std::string sequence_glyphs(int n) {
  return "\xE2\x86\x90]0;EVIL" + std::to_string(n) + "\xE2\x80\xA2";
}

TEST_F(EchoOnTerminal, ControlBytesShowAsGlyphsAndTheTitleStays) {
  struct Row {
    const char* label;
    std::string command;  // $E holds the sequence, set in the shell
    int code;
  };
  // Files whose names hold the sequences, for the messages that need one to exist.
  const std::string full_name = "full" + sequence_text(6);
  std::filesystem::create_symlink("/dev/full", dir.file(full_name));
  dir.write("in" + sequence_text(7), "cat\n");
  dir.write("in.txt", "cat\n");
  const Row rows[] = {
      {"syntax error", "./quarl \"x$E\" /Sx", 2},
      {"illegal switch", "./quarl \"/Z$E\" /Sx", 1},
      {"unit too long", "./quarl \"/S" + std::string(80, 'u') + "$E\" /Iin.txt", 1},
      {"input not found", "./quarl /Sx \"/Imissing$E\"", 5},
      {"output cannot be created", "./quarl /Scat /Iin.txt \"/Onodir/$E\" /Q", 6},
      {"output cannot be written", "./quarl /Scat /Iin.txt \"/Ofull$E\" /Q", 8},
      {"input cannot be read",
       std::string("LD_PRELOAD=") + QUARL_FAILING_READ +
           " QUARL_FAIL_READ_NAME=\"in$E\" QUARL_FAIL_READ_AFTER=0 ./quarl /Scat \"/Iin$E\" "
           "/Oout.txt /Q",
       9},
  };
  const std::string title = tmux->pane_title();
  int n = 0;
  for (const Row& row : rows) {
    ++n;
    SCOPED_TRACE(row.label);
    tmux->run("clear");
    const std::string set = "E=$(printf '\\033]0;EVIL" + std::to_string(n) + "\\007')";
    const auto status = tmux->run(set + "; " + row.command);
    ASSERT_TRUE(status.has_value()) << tmux->capture();
    EXPECT_EQ(*status, row.code) << tmux->capture();
    EXPECT_TRUE(tmux->wait_for_text(sequence_glyphs(n))) << tmux->capture();
    EXPECT_EQ(tmux->pane_title(), title);
  }
  EXPECT_TRUE(settings_as_before());
}

// On a UTF-8 terminal an echoed text that is UTF-8 shows as typed: in the messages of the
// command line and of the files, on the command row and in the final screen of a run without
// a terminal. QUARL_CHARSET=cp437 shows every byte as its code page 437 glyph.
TEST_F(EchoOnTerminal, Utf8TextsAsTyped) {
  dir.write("in.txt", "caf\u00e9 9600\n");
  const std::string unit_too_long = "/S" + std::string(78, 'u') + "\u00e9";
  const struct {
    const char* label;
    std::string command;
    int code;
    std::string shown;
  } rows[] = {
      {"syntax error", "./quarl /sx caf\u00e9", 2, "Command syntax error in - caf\u00e9"},
      {"syntax error, UTF-8 asked for", "QUARL_CHARSET=utf-8 ./quarl /sx caf\u00e9", 2,
       "Command syntax error in - caf\u00e9"},
      {"syntax error, code page 437 asked for", "QUARL_CHARSET=cp437 ./quarl /sx caf\u00e9", 2,
       "Command syntax error in - caf\u251c\u2310"},
      {"illegal switch", "./quarl /sx /z\u00e9", 1, "(/z\u00e9)"},
      {"unit too long", "./quarl " + unit_too_long + " /Iin.txt", 1, "uuu\u00e9) .."},
      {"input not found", "./quarl /sx /icaf\u00e9_missing.txt", 5,
       "Error: Input filename not found! (caf\u00e9_missing.txt)"},
      {"output cannot be created", "./quarl /sx /iin.txt /Onodir/caf\u00e9 /Q", 6,
       "Error: Can't create Output file (nodir/caf\u00e9)"},
      {"command row", "./quarl /Scaf\u00e9 /Iin.txt", 0, "/Iin.txt /S1\"CAF\u00e9\""},
      {"command row in code page 437", "QUARL_CHARSET=cp437 ./quarl /Scaf\u00e9 /Iin.txt", 0,
       "/Iin.txt /S1\"CAF\u251c\u2310\""},
      {"final screen without a terminal", "TERM=dumb ./quarl /Scaf\u00e9 /Iin.txt", 0,
       "/Iin.txt /S1\"CAF\u00e9\""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.label);
    tmux->run("clear");
    const auto status = tmux->run(row.command);
    ASSERT_TRUE(status.has_value()) << tmux->capture();
    EXPECT_EQ(*status, row.code) << tmux->capture();
    EXPECT_TRUE(tmux->wait_for_text(row.shown)) << tmux->capture();
  }
  EXPECT_TRUE(settings_as_before());
}

// To a pipe or a file the echoed bytes go as they are, for whatever reads them.
TEST(EchoToAPipe, BytesStayAsTheyAre) {
  TempDir dir;
  const std::string arg = "/Z" + sequence_text(1) + "\r\x7f";
  const RunResult r = run_program({arg, "/Sx"}, dir.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_EQ(r.out, "\n Error: Illegal switch or operator! (" + arg + ") ..\n");
}

}  // namespace
}  // namespace quarl::e2e
