// Without a terminal the display is kept in memory and its final screen is written to standard
// output at the end, as UTF-8 text; nobody can press a key, so a pager wait goes on at once.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"

namespace quarl::e2e {
namespace {

std::vector<std::string> pane(int from, int to) {
  std::vector<std::string> rows;
  for (int i = from; i <= to; ++i)
    rows.push_back("cat " + std::to_string(i));
  return rows;
}

TEST(HeadlessDisplay, FinalScreenAfterPagerWaits) {
  TempDir dir;
  dir.write("in.txt", cat_lines(1, 20, "\r\n"));
  const RunResult r = run_program({"/Scat", "/Iin.txt", "/P", "/Oout.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_elapsed(r.out),
            final_screen_dump("/Iin.txt /S1\"CAT\" /Oout.txt",
                              "line:20           /P           First=1           Last=20",
                              "Quarl : 20 matches                <elapsed>", pane(16, 20)));
}

TEST(HeadlessDisplay, ScrollingPaneKeepsItsLastRows) {
  TempDir dir;
  dir.write("in.txt", cat_lines(1, 30, "\r\n"));
  const RunResult r = run_program({"/Scat", "/Iin.txt", "/W"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_EQ(mask_elapsed(r.out),
            final_screen_dump("/Iin.txt /S1\"CAT\"",
                              "line:30                    /W  First=1           Last=30",
                              "Quarl : 30 matches                <elapsed>", pane(13, 30)));
}

// Bytes 1 to 31 and 127 of a matched line are drawn as their code page 437 glyphs.
TEST(HeadlessDisplay, ControlBytesShowAsGlyphs) {
  TempDir dir;
  dir.write("in.txt", std::string("cat\tdog\x01\x7f\xdb\r\n"));
  const RunResult r = run_program({"/Scat", "/Iin.txt"}, dir.path());
  ASSERT_EQ(r.exit_code, 0);
  EXPECT_NE(r.out.find("\ncat\u25CBdog\u263A\u2302\u2588\n"), std::string::npos) << r.out;
}

}  // namespace
}  // namespace quarl::e2e
