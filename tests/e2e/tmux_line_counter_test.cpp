// The line counter of a run whose input comes through a FIFO, on a real terminal (tmux): while
// the run waits for the rest of a line, the counter counts every line read so far, whatever
// their line ends.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "expected_texts.h"
#include "input_fifo.h"
#include "run_program.h"
#include "tmux_fixture.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

class LineCounterAtAWait : public TmuxTest {
 protected:
  // Types the program's command line (reading in.fifo, writing out.txt), as the one that sh
  // runs after writing its process id to "pid"; the exit status goes to "status". Waits until
  // the program has opened the FIFO.
  bool start(InputFifo& input, const std::string& switches) {
    tmux->type("sh -c 'echo $$ > pid; exec ./quarl /Sfoo /Iin.fifo /Oout.txt " + switches +
               "'; echo $? > status");
    if (!input.open_when_read()) return false;
    pid = std::stoi(dir.read("pid"));
    return true;
  }
  std::vector<std::string> screen() const { return screen_rows(tmux->capture()); }

  pid_t pid = -1;
};

TEST_F(LineCounterAtAWait, CountsEveryLineReadWhileTheRestOfALineIsToCome) {
  struct Case {
    const char* name;
    const char* switches;
    std::string first_burst, second_burst;
    // The first rows of the pane while the run waits: only a screen drawn after the last line
    // shown was handled has them all.
    std::vector<std::string> pane;
    const char* counter_at_the_wait;
    const char* counter_at_the_end;
  };
  const Case cases[] = {
      {"CR LF lines",
       "",
       "foo 1\r\nfoo 2\r\nfoo 3\r\nfoo part",
       "ial\r\n",
       {"foo 1", "foo 2", "foo 3"},
       "line:3 ",
       "line:4 "},
      {"LF lines",
       "",
       "foo 1\nfoo 2\nfoo 3\nfoo part",
       "ial\n",
       {"foo 1", "foo 2", "foo 3"},
       "line:3 ",
       "line:4 "},
      {"the last line read not shown",
       "",
       "foo 1\r\nfoo 2\r\nfoo 3\r\nbar 4\r\nfoo part",
       "ial\r\n",
       {"foo 1", "foo 2", "foo 3", ""},
       "line:4 ",
       "line:5 "},
      {"line numbers",
       "/L",
       "foo 1\r\nfoo 2\r\nfoo 3\r\nfoo part",
       "ial\r\n",
       {"@line: 1", "foo 1", "@line: 2", "foo 2", "@line: 3", "foo 3"},
       "line:3 ",
       "line:4 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(dir.file("in.fifo"));
    std::filesystem::remove(dir.file("status"));
    InputFifo input(dir.file("in.fifo"));
    ASSERT_TRUE(start(input, c.switches));
    input.write(c.first_burst);
    // The run waits with nothing left to draw: the screen is drawn (before the wait, or a
    // moment later), and stays so.
    ASSERT_TRUE(input.wait_until_drained_by(pid));
    ASSERT_TRUE(tmux->caught_up());
    const auto waits_with_lines_shown = [&] {
      const std::vector<std::string> rows = screen();
      for (std::size_t i = 0; i < c.pane.size(); ++i)
        if (rows[5 + i] != c.pane[i]) return false;
      return true;
    };
    ASSERT_TRUE(wait_until(waits_with_lines_shown, TmuxSession::default_timeout))
        << tmux->capture();
    EXPECT_EQ(screen()[2].substr(0, 7), c.counter_at_the_wait) << tmux->capture();
    input.write(c.second_burst);
    input.close();
    ASSERT_EQ(tmux->wait_for_status("status"), 0) << tmux->capture();
    EXPECT_EQ(screen()[2].substr(0, 7), c.counter_at_the_end) << tmux->capture();
    EXPECT_TRUE(settings_as_before());
  }
}

}  // namespace
}  // namespace quarl::e2e
