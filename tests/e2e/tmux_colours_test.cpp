// Every element of the display stands out from the terminal's own background, light or dark:
// each glyph tmux holds, with the colours it was drawn in, against black on white and white on
// black in xterm's default palette, at least 3:1.

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "support/terminal_colours.h"
#include "tmux_fixture.h"

namespace quarl::e2e {
namespace {

using namespace terminal_colours;

using ColoursOnTerminal = TmuxTest;

constexpr double least_contrast = 3.0;

// Checks every glyph of the screen on both themes; returns the pens it saw, told apart by
// their foreground and bold.
std::set<std::tuple<int, unsigned, bool>> expect_readable(const std::string& capture) {
  std::set<std::tuple<int, unsigned, bool>> pens;
  for (const ShownGlyph& glyph : glyphs_of_capture(capture)) {
    pens.insert(
        {static_cast<int>(glyph.pen.foreground.kind), glyph.pen.foreground.value, glyph.pen.bold});
    for (const Theme& theme : {light_theme, dark_theme}) {
      const double ratio =
          contrast_ratio(shown_foreground(glyph.pen, theme), shown_background(glyph.pen, theme));
      EXPECT_GE(ratio, least_contrast) << describe(glyph) << " on " << theme.name;
    }
  }
  return pens;
}

// The display at the pager prompt (title, command row with every piece, label, counter, every
// indicator, -k in light cyan, the First field, the rule, line numbers, lines, the prompt),
// then its final screen after a stop there (the match count line in the prompt's green, the
// count and Brk, the Last field, the elapsed time).
TEST_F(ColoursOnTerminal, EveryElementReadsOnLightAndDarkThemes) {
  std::string lines;
  for (int i = 1; i <= 20; ++i)
    lines += "cat and dog " + std::to_string(i) + "\r\n";
  dir.write("in.txt", lines);
  tmux->type("clear; ./quarl /Scat /Sdog /Nxyz /Iin.txt /Oout.txt /P /L /C /W; echo $? > status");
  ASSERT_TRUE(tmux->wait_for_text("- more -")) << tmux->capture();
  tmux->send_keys({"k"});
  ASSERT_TRUE(tmux->wait_for_text("-k /P /C /L /W")) << tmux->capture();
  const std::string at_prompt = tmux->capture_with_colours();
  const auto prompt_pens = expect_readable(at_prompt);
  // Red, cyan, light grey, white, blue, light cyan, green: each element's colour was seen.
  EXPECT_GE(prompt_pens.size(), 7u) << at_prompt;

  tmux->send_keys({"q"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_text("Brk")) << tmux->capture();
  const std::string final_screen = tmux->capture_with_colours();
  expect_readable(final_screen);
  EXPECT_TRUE(settings_as_before());
}

// The final screen of a run to its end: the match count line in light grey and white.
TEST_F(ColoursOnTerminal, FinalScreenReadsOnLightAndDarkThemes) {
  dir.write("in.txt", cat_lines(1, 30, "\r\n"));
  ASSERT_EQ(tmux->run("clear; ./quarl /Scat /Iin.txt /Oout.txt /L"), 0) << tmux->capture();
  ASSERT_TRUE(tmux->wait_for_text("Quarl : 30 matches")) << tmux->capture();
  expect_readable(tmux->capture_with_colours());
}

}  // namespace
}  // namespace quarl::e2e
