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

// `before` lines without the unit, then 30 with it: the pager's first prompt comes at the 16th of
// them, which the fast path takes where it stands in the buffer (2,000 lines), or in the notes
// that the readers made of a later block (100,000 lines, where the input is read ahead).
std::string lines_then_hits(int before) {
  std::string text;
  for (int i = 1; i <= before; ++i)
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

// The totals of a run over `before` lines and then hits, stopped after `lines` of the hits.
std::string totals_after(int before, int hits) {
  const std::string last = std::to_string(before + hits);
  return "I=quarl.cap S=" + last + " M=" + std::to_string(hits) +
         " F=" + std::to_string(before + 1) + " E=" + last + " Q=0 C=0 L=0 B=0 W=0 K=1";
}

TEST(CaptureFileAsInput, CutWhileTheRunWaitsAtThePrompt) {
  for (const int before : {2000, 100000}) {
    const std::string input = lines_then_hits(before);
    struct Case {
      const char* name;
      std::size_t cut_to;
      std::string totals;
    };
    const Case cases[] = {
        {"cut far before the prompt's line", 10, totals_after(before, 16)},
        {"cut just before the prompt's line", end_of_line(input, before + 15),
         totals_after(before, 16)},
        {"cut after four more lines", end_of_line(input, before + 20), totals_after(before, 20)},
        {"cut inside a later line", end_of_line(input, before + 20) + 3, totals_after(before, 21)},
    };
    for (const Case& c : cases) {
      for (const ScanPath path : {ScanPath::fast, ScanPath::per_line}) {
        SCOPED_TRACE(std::string(c.name) + ", " + path_name(path) + ", " + std::to_string(before) +
                     " lines before");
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
        EXPECT_EQ(bytes.find("hit", c.cut_to), c.cut_to > end_of_line(input, before + 16)
                                                   ? bytes.find("hit 17\r\n", c.cut_to)
                                                   : std::string::npos);
      }
    }
  }
}

TEST(CaptureFileAsInput, AFifoNamedLikeTheCaptureFile) {
  const std::string input = lines_then_hits(2000);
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
