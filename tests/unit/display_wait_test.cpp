// The scan shows the console before every read of the input that may wait: a run fed through a
// FIFO has the lines it read on the screen while it waits for more; a regular file is never
// shown that way.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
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
      {"display, plain scan", {}, ScanPath::plain},
      {"line numbers", {"/L"}, ScanPath::fast},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const std::string fifo = dir.file("in");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] {
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);  // waits for the run to open it
      if (fd < 0) return;
      const ssize_t done = ::write(fd, burst, std::strlen(burst));
      (void)done;
      ::close(fd);
    });
    InProcessRun run;
    run.path = c.path;
    std::vector<std::string> args = {"/S9600", "/Iin"};
    args.insert(args.end(), c.switches.begin(), c.switches.end());
    EXPECT_EQ(run.run(args, dir.path()), 0);
    writer.join();
    // Before the read that found the end of the input, the screen showed every line read.
    const auto& shown = run.device.screens_shown_now();
    ASSERT_GE(shown.size(), 2u) << "before the first read and before the last";
    const Grid& last = shown.back().grid;
    EXPECT_EQ(row(last, 3).substr(0, 7), "line:3 ");
    const int first_row = c.switches.empty() ? 6 : 7;
    const int step = c.switches.empty() ? 1 : 2;
    EXPECT_EQ(row(last, first_row), "one 9600");
    EXPECT_EQ(row(last, first_row + step), "two 9600");
    // The first showed the display as drawn before any line was read.
    EXPECT_EQ(row(shown.front().grid, 6), "");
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
