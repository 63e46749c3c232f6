// The scan shows the console before every read of the input that is to wait: a run fed through
// a FIFO has the lines it read on the screen while it waits for more, the line counter counting
// every one of them, and the fast path leaves the screen and the cursor there as the per-line
// path does; a regular file is never shown that way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_support.h"
#include "run_support.h"

namespace quarl {
namespace {

using display_test::row;
using run_test::InProcessRun;
using run_test::TempDir;
using run_test::write_file;

constexpr const char* burst = "one 9600\r\ntwo 9600\r\nthree\r\n";

TEST(DisplayBeforeAWait, FifoInputIsShownBeforeEachRead) {
  struct Case {
    const char* name;
    std::vector<std::string> switches;
    ScanPath path;
  };
  const Case cases[] = {
      {"display", {}, ScanPath::fast},
      {"display, per-line scan", {}, ScanPath::per_line},
      {"line numbers", {"/L"}, ScanPath::fast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.file("in");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The writing end, open before the run opens the reading end, so that neither waits.
    int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, burst, std::strlen(burst)), static_cast<ssize_t>(std::strlen(burst)));
    InProcessRun run;
    run.path = c.path;
    // While the run waits for more, the input ends.
    run.device.on_show_now = [&] {
      ::close(writer);
      writer = -1;
    };
    std::vector<std::string> args = {"/S9600", "/Iin"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(run.run(args, dir.path()), 0);
    if (writer >= 0) ::close(writer);
    // The read of the burst did not wait; before the read that did, the screen showed every
    // line read.
    const auto& shown = run.device.screens_shown_now();
    ASSERT_EQ(shown.size(), 1u);
    const Grid& last = shown.back().grid;
    EXPECT_EQ(row(last, 3).substr(0, 7), "line:3 ");
    const int first_row = c.switches.empty() ? 6 : 7;
    const int step = c.switches.empty() ? 1 : 2;
    EXPECT_EQ(row(last, first_row), "one 9600");
    EXPECT_EQ(row(last, first_row + step), "two 9600");
  }
}

// The screen at each wait of a run fed bursts through a FIFO: the first burst before the run,
// one more burst at each wait, then the end of the input.
std::vector<ScriptedDevice::Snapshot> screens_at_waits(const std::vector<std::string>& bursts,
                                                       const std::vector<std::string>& args,
                                                       ScanPath path) {
  TempDir dir;
  const std::string fifo = dir.file("in");
  if (::mkfifo(fifo.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo";
  int writer = ::open(fifo.c_str(), O_RDWR | O_CLOEXEC);
  std::size_t sent = 0;
  const auto send_next = [&] {
    if (sent == bursts.size()) {
      ::close(writer);
      writer = -1;
      return;
    }
    const std::string& burst = bursts[sent++];
    if (::write(writer, burst.data(), burst.size()) != static_cast<ssize_t>(burst.size()))
      ADD_FAILURE() << "write";
  };
  send_next();
  InProcessRun run;
  run.path = path;
  run.device.on_show_now = send_next;
  for (int i = 0; i < 20; ++i)
    run.device.push_key(' ', display_test::at_a_wait);
  EXPECT_EQ(run.run(args, dir.path()), 0);
  if (writer >= 0) ::close(writer);
  return run.device.screens_shown_now();
}

// The screen's rows, each with its colours, and where the cursor stands.
std::string screen_and_cursor(const ScriptedDevice::Snapshot& shot) {
  std::string text;
  for (int y = 1; y <= screen_rows; ++y)
    text +=
        row(shot.grid, y) + " | " + display_test::colours(shot.grid, y, 1, screen_columns) + "\n";
  return text + "cursor " + std::to_string(shot.cursor_x) + "," + std::to_string(shot.cursor_y);
}

// While the run waits for more, the line counter counts every line read, whatever the line
// ends and wherever the input stopped (inside a line or after one), and the fast path leaves
// the screen and the cursor as the per-line path does, also when the last line before the
// wait was shown.
TEST(DisplayBeforeAWait, TheCounterCountsEveryLineReadAndTheCursorStandsAlike) {
  struct Case {
    const char* name;
    std::vector<std::string> bursts;
    std::vector<std::string> switches;
    const char* counter;  // row 3 at the first wait
  };
  const Case cases[] = {
      {"the rest of a line to come, the last line shown",
       {"foo 1\r\nfoo 2\r\nfoo 3\r\nfoo part", "ial\r\n"},
       {},
       "line:3 "},
      {"the rest of a line to come, the last line not shown",
       {"foo 1\r\nfoo 2\r\nbar 3\r\nfoo part", "ial\r\n"},
       {},
       "line:3 "},
      {"LF lines", {"foo 1\nfoo 2\nfoo 3\nfoo part", "ial\n"}, {}, "line:3 "},
      {"paging", {"foo 1\r\nfoo 2\r\nfoo 3\r\nfoo part", "ial\r\n"}, {"/P"}, "line:3 "},
      {"line numbers", {"foo 1\r\nfoo 2\r\nfoo 3\r\nfoo part", "ial\r\n"}, {"/L"}, "line:3 "},
      {"the input stopped after a shown line",
       {"foo 1\r\nbar 2\r\nfoo 3\r\n", "foo 4\r\n"},
       {},
       "line:3 "},
      {"the input stopped after a line not shown",
       {"foo 1\r\nfoo 2\r\nbar 3\r\n", "foo 4\r\n"},
       {},
       "line:3 "},
      {"CRs to come after the last line", {"foo 1\r\nfoo 2\r\n\r\r", "\nfoo 3\r\n"}, {}, "line:2 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::string> args = {"/Sfoo", "/Iin"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    const auto fast = screens_at_waits(c.bursts, args, ScanPath::fast);
    const auto per_line = screens_at_waits(c.bursts, args, ScanPath::per_line);
    ASSERT_EQ(fast.size(), c.bursts.size());
    ASSERT_EQ(per_line.size(), c.bursts.size());
    EXPECT_EQ(row(fast[0].grid, 3).substr(0, 7), c.counter);
    for (std::size_t wait = 0; wait < fast.size(); ++wait)
      EXPECT_EQ(screen_and_cursor(fast[wait]), screen_and_cursor(per_line[wait]))
          << "wait " << wait;
  }
}

TEST(DisplayBeforeAWait, RegularFileIsNeverShownThatWay) {
  TempDir dir;
  write_file(dir.file("in"), burst);
  for (const char* quiet : {"", "/Q"}) {
    InProcessRun run;
    std::vector<std::string> args = {"/S9600", "/Iin", "/Oout"};
    if (*quiet) args.push_back(quiet);
    EXPECT_EQ(run.run(args, dir.path()), 0);
    EXPECT_EQ(run.device.screens_shown_now().size(), 0u) << quiet;
  }
}

}  // namespace
}  // namespace quarl
