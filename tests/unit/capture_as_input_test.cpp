// The capture file as the run's own input, opened by the K key at the pager's prompt: the
// input is read no further than the capture file reached when it was opened, and when it holds
// fewer bytes than the run has read already (cut by another program, or a FIFO, which holds
// none), the input ends after the line at the prompt. Nothing is read that the file did not
// hold.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display_support.h"
#include "run_support.h"

namespace quarl {
namespace {

using display_test::at_a_wait;
using display_test::totals;
using run_test::InProcessRun;
using run_test::read_file;
using run_test::TempDir;
using run_test::write_file;

// 2,000 lines without the unit, then 30 with it: the pager's first prompt comes at the 16th of
// them, line 2016, which the fast path takes where it stands in the buffer.
std::string lines_then_hits() {
  std::string text;
  for (int i = 1; i <= 2000; ++i)
    text += "x " + std::to_string(i) + "\r\n";
  for (int i = 1; i <= 30; ++i)
    text += "hit " + std::to_string(i) + "\r\n";
  return text;
}

// The offset just after line `line` of text.
std::size_t end_of_line(const std::string& text, int line) {
  std::size_t at = 0;
  for (int i = 0; i < line; ++i)
    at = text.find('\n', at) + 1;
  return at;
}

// K at the first prompt turns capture on, then a blank ends the wait; later prompts end at a
// blank too.
void queue_capture_at_prompt(ScriptedDevice& device) {
  device.push_key('K', at_a_wait);
  for (int i = 0; i < 10; ++i)
    device.push_key(' ', at_a_wait);
}

const char* path_name(ScanPath path) {
  return path == ScanPath::fast ? "fast path" : "per-line path";
}

TEST(CaptureFileAsInput, CutWhileTheRunWaitsAtThePrompt) {
  const std::string input = lines_then_hits();
  struct Case {
    const char* name;
    std::size_t cut_to;
    const char* totals;
  };
  const Case cases[] = {
      {"cut far before the prompt's line", 10,
       "I=quarl.cap S=2016 M=16 F=2001 E=2016 Q=0 C=0 L=0 B=0 W=0 K=1"},
      {"cut just before the prompt's line", end_of_line(input, 2015),
       "I=quarl.cap S=2016 M=16 F=2001 E=2016 Q=0 C=0 L=0 B=0 W=0 K=1"},
      {"cut after four more lines", end_of_line(input, 2020),
       "I=quarl.cap S=2020 M=20 F=2001 E=2020 Q=0 C=0 L=0 B=0 W=0 K=1"},
      {"cut inside a later line", end_of_line(input, 2020) + 3,
       "I=quarl.cap S=2021 M=21 F=2001 E=2021 Q=0 C=0 L=0 B=0 W=0 K=1"},
  };
  for (const Case& c : cases) {
    for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
      SCOPED_TRACE(std::string(c.name) + ", " + path_name(path));
      TempDir dir;
      const std::string capture = dir.file("quarl.cap");
      write_file(capture, input);
      InProcessRun run;
      run.path = path;
      queue_capture_at_prompt(run.device);
      run.device.on_read_key = [&](int code) {
        if (code == 'K') {
          ASSERT_EQ(::truncate(capture.c_str(), static_cast<off_t>(c.cut_to)), 0);
        }
      };
      EXPECT_EQ(run.run({"/Shit", "/Iquarl.cap", "/P"}, dir.path()), 0);
      const std::string bytes = read_file(capture);
      EXPECT_EQ(totals(bytes), c.totals);
      // What the file held, then the appending header, the lines captured after the prompt
      // (those read from what it held), the footer.
      EXPECT_EQ(bytes.substr(0, c.cut_to), input.substr(0, c.cut_to));
      EXPECT_EQ(bytes.substr(c.cut_to, 20), "\r\n** [Appending] ** ");
      EXPECT_EQ(bytes.find("hit", c.cut_to), c.cut_to > end_of_line(input, 2016)
                                                 ? bytes.find("hit 17\r\n", c.cut_to)
                                                 : std::string::npos);
    }
  }
}

TEST(CaptureFileAsInput, AFifoNamedLikeTheCaptureFile) {
  const std::string input = lines_then_hits();
  for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
    SCOPED_TRACE(path_name(path));
    TempDir dir;
    const std::string fifo = dir.file("quarl.cap");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The test's reading end takes what the run writes into the FIFO, once the run is over; the
    // writing end holds the input, which fits in the FIFO.
    const int drain = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(drain, 0);
    int writer = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, input.data(), input.size()), static_cast<ssize_t>(input.size()));
    InProcessRun run;
    run.path = path;
    queue_capture_at_prompt(run.device);
    // Should the run wait for more input, there is none.
    run.device.on_show_now = [&] {
      if (writer >= 0) ::close(writer);
      writer = -1;
    };
    EXPECT_EQ(run.run({"/Shit", "/Iquarl.cap", "/P"}, dir.path()), 0);
    if (writer >= 0) ::close(writer);
    std::string written;
    char chunk[4096];
    for (ssize_t got; (got = ::read(drain, chunk, sizeof chunk)) > 0;)
      written.append(chunk, static_cast<std::size_t>(got));
    ::close(drain);
    EXPECT_EQ(written.substr(0, 20), "\r\n** [Appending] ** ");
    EXPECT_EQ(totals(written), "I=quarl.cap S=2016 M=16 F=2001 E=2016 Q=0 C=0 L=0 B=0 W=0 K=1");
    EXPECT_EQ(run.device.screens_shown_now().size(), 0u);
  }
}

}  // namespace
}  // namespace quarl
