// The terminal window closed while a run waits at "- more -": the run ends as SIGHUP ends it,
// every time, whether the hang-up or the signal reaches it first.

#include <string>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {
namespace {

TEST(PaneKilledAtPrompt, EndsWith129EveryTime) {
  if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
  if (run_tool({"env", "--default-signal=HUP", "true"}).exit_code != 0) {
    GTEST_SKIP() << "env cannot reset a signal here";
  }
  constexpr int tries = 12;
  int ended_129 = 0;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    SCOPED_TRACE("try " + std::to_string(attempt));
    TempDir dir;
    dir.write("in.txt", cat_lines(1, 100, "\n"));
    TmuxSession tmux(dir.path());
    ASSERT_TRUE(tmux.ready());
    // The subshell outlives the hang-up to write the status down; the program starts with
    // SIGHUP at its default action, as any program started from the shell. In a build with the
    // address sanitizer the leak check at exit stops every thread with ptrace, and the SIGCONT
    // that the shell sends its jobs on a hang-up can keep one from ever being seen stopped, so
    // that check would spin for good: here, where the shell hangs up, it is left out (every
    // other run of the suite still checks for leaks).
    tmux.type(
        "(trap '' HUP; ASAN_OPTIONS=\"$ASAN_OPTIONS:detect_leaks=0\" "
        "env --default-signal=HUP ./quarl /Scat /Iin.txt /Oout.txt /P; echo $? > status)");
    ASSERT_TRUE(tmux.wait_for_text("- more -")) << tmux.capture();
    ASSERT_TRUE(tmux.kill_pane()) << "the pane is still there";
    const auto status = tmux.wait_for_status("status");
    ASSERT_TRUE(status.has_value()) << "the run never ended";
    EXPECT_EQ(*status, 129);
    ended_129 += *status == 129;
    const std::string bytes = dir.read("out.txt");
    EXPECT_NE(bytes.find("\r\n\"CAT\" I=in.txt S="), std::string::npos) << "no footer";
  }
  EXPECT_EQ(ended_129, tries);
}

}  // namespace
}  // namespace quarl::e2e
