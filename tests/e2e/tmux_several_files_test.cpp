// A run over three files on a real terminal (tmux, 80x25): the file being read and how many of
// how many on the status rows, each file's lines below its name in the pane, the pager counting
// the rows of all of them, and the summary over all files at the end.

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

std::string lines_of(const std::string& name, int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += name + " cat " + std::to_string(i) + "\r\n";
  return text;
}

using SeveralFilesOnTerminal = TmuxTest;

// tree/a's heading and six lines take the pane's rows 1 to 7, tree/b's 8 to 14, tree/c's
// heading row 15 and its first line row 16: the prompt follows, while tree/c is read.
TEST_F(SeveralFilesOnTerminal, ThreeFilesWithThePager) {
  std::filesystem::create_directories(dir.file("tree"));
  dir.write("tree/a", lines_of("a", 6));
  dir.write("tree/b", lines_of("b", 6));
  dir.write("tree/c", lines_of("c", 10));
  tmux->type("clear; ./quarl /Scat /Itree /Oout.txt /P; echo $? > status");
  ASSERT_TRUE(tmux->wait_for_text("- more -")) << tmux->capture();
  std::vector<std::string> rows = screen_rows(tmux->capture());
  EXPECT_EQ(rows[1], "/Itree /S1\"CAT\" /Oout.txt");
  EXPECT_EQ(rows[2], "line:1            /P           First=1");
  EXPECT_EQ(rows[3], "file:3 of 3  tree/c");
  EXPECT_EQ(rows[5], "tree/a");
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(rows[5 + i], "a cat " + std::to_string(i));
  EXPECT_EQ(rows[12], "tree/b");
  for (int i = 1; i <= 6; ++i)
    EXPECT_EQ(rows[12 + i], "b cat " + std::to_string(i));
  EXPECT_EQ(rows[19], "tree/c");
  EXPECT_EQ(rows[20], "c cat 1");
  EXPECT_EQ(rows[21], "");
  EXPECT_EQ(rows[22], "- more -");
  // The labels in red, the headings in magenta.
  const std::vector<std::string> coloured = screen_rows(tmux->capture_with_colours());
  EXPECT_EQ(coloured[3].rfind("\x1b[31mfile:\x1b[39m3 of 3", 0), 0u) << coloured[3];
  EXPECT_EQ(coloured[12].rfind("\x1b[35mtree/b", 0), 0u) << coloured[12];

  tmux->send_keys({"Space"});
  ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
  rows = screen_rows(tmux->capture());
  EXPECT_EQ(rows[2], "line:10           /P           First=1           Last=10");
  EXPECT_EQ(rows[3].substr(0, 18), "Quarl : 22 matches");
  EXPECT_EQ(rows[3].substr(60), "Files=3");
  EXPECT_EQ(rows[5], "tree/c");
  for (int i = 1; i <= 10; ++i)
    EXPECT_EQ(rows[5 + i], "c cat " + std::to_string(i));
  EXPECT_EQ(rows[23], "$");
  EXPECT_TRUE(settings_as_before());
  const std::string out = dir.read("out.txt");
  EXPECT_NE(out.find("I=tree/a S=6 M=6 F=1 E=6"), std::string::npos);
  EXPECT_NE(out.find("I=tree/c S=10 M=10 F=1 E=10"), std::string::npos);
}

}  // namespace
}  // namespace quarl::e2e
