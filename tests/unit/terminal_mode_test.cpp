// The terminal's key-reading settings and their exact restoring, on a pseudo-terminal.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

#include "console/terminal_mode.h"
#include "support/waits.h"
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

// The settings are the terminal's, shared with every other reader of it (a pager after the
// program in a pipe): a blocking read there waits for a key, as it does in any raw mode, rather
// than returning at once with nothing, which a reader takes for the end of its input.
TEST(KeyReadingSettings, AnotherReaderStillWaitsForAKey) {
  Pty pty;
  TerminalMode mode(pty.slave());
  ASSERT_TRUE(mode.enter());
  const int other_reader = ::open(pty.slave_name().c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other_reader, 0);
  char key = 0;
  ssize_t got = -1;
  {
    // The key is typed once the read is seen waiting: a read that came back at once would have
    // come back without it, however busy the machine.
    const test_waits::WhenBlocked typist(
        test_waits::this_thread_id(),
        [](const test_waits::WaitingCall& call) { return call.number == SYS_read; },
        [&pty] { pty.type("q"); });
    got = ::read(other_reader, &key, 1);
  }
  ::close(other_reader);
  EXPECT_EQ(got, 1) << "the other reader's read came back without its key";
  EXPECT_EQ(key, 'q');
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

// Another program of the job took the terminal after the program did (a pager that started
// later) and keeps its own settings until it quits, when it puts back those it found: the
// program's end leaves them alone, whether the other program has ended yet or not.
TEST(TerminalMode, RestoreLeavesSettingsAnotherProgramMade) {
  Pty pty;
  const struct termios before = pty.slave_settings();
  TerminalMode mode(pty.slave());
  ASSERT_TRUE(mode.enter());
  struct termios pager = pty.slave_settings();
  pager.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  pager.c_oflag |= TAB3;
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &pager), 0);
  const struct termios made = pty.slave_settings();
  mode.restore();
  EXPECT_FALSE(mode.entered());
  EXPECT_TRUE(same_settings(pty.slave_settings(), made));

  // The other program quit first, putting back the settings it found before the program's:
  // the terminal's own, which stay.
  ASSERT_TRUE(mode.enter());
  ASSERT_EQ(tcsetattr(pty.slave(), TCSANOW, &before), 0);
  mode.restore();
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST(TerminalMode, SameSettingsTellsEveryField) {
  Pty pty;
  const struct termios base = pty.slave_settings();
  EXPECT_TRUE(same_terminal_settings(base, base));
  struct termios changed = base;
  changed.c_iflag ^= IXON;
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "c_iflag";
  changed = base;
  changed.c_oflag ^= OPOST;
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "c_oflag";
  changed = base;
  changed.c_cflag ^= PARENB;
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "c_cflag";
  changed = base;
  changed.c_lflag ^= ECHO;
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "c_lflag";
  changed = base;
  changed.c_cc[VMIN] ^= 1;
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "c_cc";
  changed = base;
  cfsetospeed(&changed, cfgetospeed(&base) == B9600 ? B19200 : B9600);
  EXPECT_FALSE(same_terminal_settings(base, changed)) << "speed";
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
