// The terminal's key-reading settings and their exact restoring, on a pseudo-terminal.

#include <gtest/gtest.h>

#include <termios.h>

#include "console/terminal_mode.h"
#include "terminal_pty.h"

namespace quarl {
namespace {

using terminal_test::Pty;
using terminal_test::same_settings;

struct FlagCase {
  const char* name;
  tcflag_t termios::*field;
  tcflag_t flag;
  bool kept;  // still set in the key-reading settings
};

class KeyReadingFlags : public ::testing::TestWithParam<FlagCase> {};

TEST_P(KeyReadingFlags, FlagIsTurnedOffOrKept) {
  const FlagCase& c = GetParam();
  Pty pty;
  const struct termios cooked = pty.slave_settings();
  ASSERT_NE(cooked.*c.field & c.flag, 0u) << "a new terminal has it set";
  const struct termios keys = key_reading_settings(cooked);
  EXPECT_EQ((keys.*c.field & c.flag) != 0, c.kept);
}

INSTANTIATE_TEST_SUITE_P(Flags, KeyReadingFlags,
                         ::testing::Values(FlagCase{"icanon", &termios::c_lflag, ICANON, false},
                                           FlagCase{"echo", &termios::c_lflag, ECHO, false},
                                           FlagCase{"iexten", &termios::c_lflag, IEXTEN, false},
                                           FlagCase{"ixon", &termios::c_iflag, IXON, false},
                                           FlagCase{"icrnl", &termios::c_iflag, ICRNL, false},
                                           FlagCase{"isig", &termios::c_lflag, ISIG, true},
                                           FlagCase{"opost", &termios::c_oflag, OPOST, true},
                                           FlagCase{"onlcr", &termios::c_oflag, ONLCR, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyReadingSettings, ReadsReturnAtOnce) {
  Pty pty;
  const struct termios keys = key_reading_settings(pty.slave_settings());
  EXPECT_EQ(keys.c_cc[VMIN], 0);
  EXPECT_EQ(keys.c_cc[VTIME], 0);
}

TEST(TerminalMode, RestoreGivesBackTheSettingsByteForByte) {
  Pty pty;
  // Settings nobody would guess: they must come back as they were, not as a default.
  struct termios unusual = pty.slave_settings();
  unusual.c_cc[VERASE] = 8;
  unusual.c_cc[VMIN] = 3;
  unusual.c_lflag &= ~static_cast<tcflag_t>(ECHOE);
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &unusual), 0);
  const struct termios before = pty.slave_settings();

  TerminalMode mode(pty.slave());
  ASSERT_TRUE(mode.enter());
  EXPECT_TRUE(mode.entered());
  EXPECT_TRUE(same_settings(mode.saved(), before));
  EXPECT_EQ(pty.slave_settings().c_lflag & ICANON, 0u);
  EXPECT_TRUE(mode.enter()) << "entering twice keeps the first saved settings";
  mode.restore();
  EXPECT_FALSE(mode.entered());
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST(TerminalMode, DestructorRestores) {
  Pty pty;
  const struct termios before = pty.slave_settings();
  {
    TerminalMode mode(pty.slave());
    ASSERT_TRUE(mode.enter());
  }
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

// When the stop handler has put the settings back, the mode must not write them again later:
// the user may have changed them while the program was stopped.
TEST(TerminalMode, ForgottenEntryIsNotRestored) {
  Pty pty;
  TerminalMode mode(pty.slave());
  ASSERT_TRUE(mode.enter());
  struct termios changed = pty.slave_settings();
  changed.c_cc[VINTR] = 5;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &changed), 0);
  mode.forget_entry();
  mode.restore();
  EXPECT_EQ(pty.slave_settings().c_cc[VINTR], 5);
}

TEST(TerminalMode, EnterFailsOnWhatIsNoTerminal) {
  int pipe_ends[2];
  ASSERT_EQ(pipe(pipe_ends), 0);
  TerminalMode mode(pipe_ends[0]);
  EXPECT_FALSE(mode.enter());
  EXPECT_FALSE(mode.entered());
  close(pipe_ends[0]);
  close(pipe_ends[1]);
}

// Keys typed before the key-reading settings, while they are in force, and after they end are
// all still there to read: no change of settings flushes input.
TEST(TerminalMode, TypedAheadInputSurvivesEntryAndRestore) {
  Pty pty;
  TerminalMode mode(pty.slave());
  pty.type("ab");  // a line not yet ended: not readable in canonical mode
  // (The look hands the typed bytes over to the program's side first, see terminal_pty.h: they
  // are there before the settings change.)
  EXPECT_EQ(pty.readable_on_slave(), "");
  ASSERT_TRUE(mode.enter());
  EXPECT_EQ(pty.readable_on_slave(), "ab");

  pty.type_and_wait("cd");  // there before the settings come back
  mode.restore();
  pty.type("\n");
  EXPECT_EQ(pty.readable_on_slave(), "cd\n");
}

}  // namespace
}  // namespace quarl
