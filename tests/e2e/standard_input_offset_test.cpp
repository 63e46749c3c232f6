// Standard input that is a file is shared with the programs around the run in a shell group
// (`{ quarl ... /i-; cat; } < file`): the run leaves its offset just past the last byte it took,
// on one processor (read a block at a time) and on several (read ahead by threads that leave
// the offset alone) alike, so that the next program reads on from there.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

// Lines of 22 bytes up to at least `size` bytes: more than a block (256 KiB) is read ahead.
std::string lines_of(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) {
    std::string line = "match " + std::to_string(i);
    line.resize(20, '.');
    text += line + "\r\n";
  }
  return text;
}

// What the next program of the group reads: `before` runs first, then the run on the given
// processors with `switches`, then cat, all with standard input from the file in.txt.
std::string read_after_the_run(const TempDir& dir, const std::string& before,
                               const std::string& switches, bool all_processors) {
  const std::string group = "cd \"$1\" && { " + before + " taskset -c " +
                            processor_list(all_processors) + " \"$2\" /Smatch /I- " + switches +
                            "; cat > after.txt; } < in.txt";
  const ToolResult result =
      run_tool({"sh", "-c", group, "sh", dir.path(), std::string(QUARL_BINARY)});
  EXPECT_EQ(result.exit_code, 0);
  return dir.read("after.txt");
}

TEST(StandardInputOffset, ShellGroupReadsOnFromTheLastByteTheRunTook) {
  const std::string small = "match one\r\nmatch two\r\n";
  const std::string big = lines_of(3 * 256 * 1024);
  const std::string trailer = "after the Ctrl-Z\r\n";
  const std::string first_line = big.substr(0, 22);
  struct Case {
    const char* name;
    std::string text;
    std::string before;    // shell commands before the run
    std::string switches;  // the run's switches after /Smatch /I-
    std::string after;     // what cat reads then
  };
  const Case cases[] = {
      {"a small file read to its end", small, "", "/Oout.txt /Q", ""},
      {"a big file read to its end", big, "", "/Oout.txt /Q", ""},
      {"a big file from its second line", big, "read -r first;", "/Oout.txt /Q", ""},
      {"a Ctrl-Z ends a small input", small + "\x1a" + trailer, "", "/Oout.txt /Q", trailer},
      {"a Ctrl-Z ends a big input", big + "\x1a" + trailer, "", "/Oout.txt /Q", trailer},
      {"a Ctrl-Z after the shell read a line", big + "\x1a" + trailer, "read -r first;",
       "/Oout.txt /Q", trailer},
      {"a quiet run with nothing to write takes nothing", small, "", "/Q", small},
  };
  for (const Case& c : cases) {
    for (const bool all : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (all ? ", processors " : ", processor ") +
                   processor_list(all));
      TempDir dir;
      dir.write("in.txt", c.text);
      EXPECT_EQ(read_after_the_run(dir, c.before, c.switches, all), c.after);
    }
  }
}

// A run stopped by a key at the pager's prompt took the lines up to the one at the prompt,
// which it read and counted: the next program of the group reads on after it.
class StandardInputOffsetOnATerminal : public TmuxTest {};

TEST_F(StandardInputOffsetOnATerminal, RunStoppedByAKeyLeavesTheRestToTheNextProgram) {
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "all processors" : "one processor");
    std::string text = lines_of(3 * 256 * 1024);
    dir.write("in.txt", text);
    dir.write("after.txt", "");
    // Cleared first, so that the "- more -" found is this run's, not the one before's.
    ASSERT_EQ(tmux->run("clear"), 0);
    tmux->type("clear; { taskset -c " + processor_list(all) +
               " ./quarl /Smatch /I- /P; IFS= read -r next; echo \"$next\" > after.txt; } < "
               "in.txt");
    // The line counter counts the lines read: "match 0" is the first.
    std::string counter;
    ASSERT_TRUE(wait_until(
        [&] {
          const std::string screen = tmux->capture();
          counter = screen_rows(screen)[2];
          return screen.find("- more -") != std::string::npos && counter.rfind("line:", 0) == 0;
        },
        TmuxSession::default_timeout))
        << tmux->capture();
    const int read = std::stoi(counter.substr(5));
    EXPECT_GT(read, 10);
    tmux->send_keys({"q"});
    std::string next = "match " + std::to_string(read);
    next.resize(20, '.');
    EXPECT_TRUE(wait_until([&] { return dir.read("after.txt") == next + "\r\n"; },
                           TmuxSession::default_timeout))
        << dir.read("after.txt") << " after " << counter;
    EXPECT_TRUE(settings_as_before());
  }
}

}  // namespace
}  // namespace quarl::e2e
