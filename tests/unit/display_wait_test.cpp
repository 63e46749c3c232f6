// The scan shows the console before every read of the input that is to wait: a run fed through
// a FIFO has the lines it read on the screen while it waits for more; a regular file is never
// shown that way.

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
