// The terminal device end to end on a pseudo-terminal: typed bytes become key codes, the
// stream and the display reach the terminal as bytes, the terminal is looked at rarely, and
// its settings come back on every way out, also through a stop and in the background.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/terminal_device.h"
#include "console/terminal_signals.h"
#include "platform/stop_signal.h"
#include "support/waits.h"
#include "terminal_pty.h"

namespace quarl {
namespace {

using terminal_test::Pty;
using terminal_test::same_settings;

// A clock that moves only when a test moves it, and counts its readings.
long fake_now = 0;
long fake_readings = 0;
long fake_clock() {
  ++fake_readings;
  return fake_now;
}

TerminalDeviceOptions on_fake_clock() {
  fake_now = 1000;
  fake_readings = 0;
  TerminalDeviceOptions options;
  options.clock_ms = fake_clock;
  return options;
}

// Runs key_waiting up to and including the next call that reads the clock.
bool next_check(TerminalDevice& device, const ScreenView& view) {
  device.skip_polls(device.polls_without_key());
  return device.key_waiting(view);
}

// Leaves the signal handlers a test installed as the process had them.
class SignalsRestored {
 public:
  // The signals start at their default actions, whatever the test process was started with
  // (ignored ones would stay ignored by the handlers' installation).
  SignalsRestored() {
    for (int i = 0; i < count; ++i) {
      sigaction(signals[i], nullptr, &saved[i]);
      signal(signals[i], SIG_DFL);
    }
  }
  ~SignalsRestored() {
    for (int i = 0; i < count; ++i)
      sigaction(signals[i], &saved[i], nullptr);
    clear_stop_signal();
  }

 private:
  static constexpr int count = 7;
  static constexpr int signals[count] = {SIGINT,  SIGTERM, SIGHUP,  SIGTSTP,
                                         SIGQUIT, SIGCONT, SIGWINCH};
  struct sigaction saved[count];
};

class TerminalDeviceTest : public ::testing::Test {
 protected:
  TerminalDeviceTest() {
    pty.raw_output();
    before = pty.slave_settings();
  }
  ScreenView view() const { return {grid, 1, 1}; }

  Pty pty;
  struct termios before {};
  Grid grid{};
};

TEST_F(TerminalDeviceTest, TypedBytesArriveAsKeyCodes) {
  TerminalDevice device(pty.slave());
  device.key_waiting(view());  // the first call looks: key-reading settings from now on
  pty.type("\x1b[6~q\x1b[1;3S\r");
  for (const int expected : {0, 81, int{'q'}, 0, 107, 13})
    EXPECT_EQ(device.read_key(view()), expected);
}

TEST_F(TerminalDeviceTest, EscapeAloneIsReadAfterTheWait) {
  TerminalDevice device(pty.slave());
  pty.type("\x1b");
  EXPECT_EQ(device.read_key(view()), 27);
  pty.type("\x1b[");
  EXPECT_EQ(device.read_key(view()), 0);
  EXPECT_EQ(device.read_key(view()), 26);  // Alt+[
}

// TERM: unset, empty or dumb cannot draw the display; any other type can.
TEST(TerminalFromEnvironment, DrawsUnlessTermIsUnsetEmptyOrDumb) {
  EXPECT_FALSE(terminal_can_draw(nullptr));
  EXPECT_FALSE(terminal_can_draw(""));
  EXPECT_FALSE(terminal_can_draw("dumb"));
  for (const char* term : {"xterm", "xterm-256color", "linux", "screen", "tmux-256color",
                           "rxvt-unicode", "vt100", "dumb-but-not", "emacs"})
    EXPECT_TRUE(terminal_can_draw(term)) << term;
}

// NO_COLOR set and not empty turns colour off, whatever its value; ESCDELAY and TERM give the
// escape wait and the key dialect.
TEST(TerminalFromEnvironment, OptionsFollowTheVariables) {
  struct Row {
    const char* term;
    const char* escdelay;
    const char* no_color;
    bool colour;
    long escape_wait_ms;
    KeyDialect dialect;
  };
  for (const Row& row : {Row{"xterm", nullptr, nullptr, true, 25, KeyDialect::standard},
                         Row{"xterm", "", "", true, 25, KeyDialect::standard},
                         Row{"xterm", "100", "1", false, 100, KeyDialect::standard},
                         Row{"xterm", "x", "0", false, 25, KeyDialect::standard},
                         Row{"xterm", "5000", "no", false, 1000, KeyDialect::standard},
                         Row{"rxvt-unicode", "0", nullptr, true, 0, KeyDialect::rxvt}}) {
    SCOPED_TRACE(std::string(row.term) + " ESCDELAY=" + (row.escdelay ? row.escdelay : "(unset)") +
                 " NO_COLOR=" + (row.no_color ? row.no_color : "(unset)"));
    const TerminalDeviceOptions options =
        terminal_options_from(row.term, row.escdelay, row.no_color);
    EXPECT_EQ(options.colour, row.colour);
    EXPECT_EQ(options.escape_wait_ms, row.escape_wait_ms);
    EXPECT_EQ(options.dialect, row.dialect);
  }
}

// Without colour the device paints the display without SGR colour codes.
TEST_F(TerminalDeviceTest, WithoutColourTheDisplayHasNoColourCodes) {
  for (int colour = 0; colour < 16; ++colour)
    grid[colour][0] =
        Cell{static_cast<unsigned char>('a' + colour), static_cast<unsigned char>(colour)};
  for (const bool colour : {true, false}) {
    SCOPED_TRACE(colour ? "colour" : "no colour");
    TerminalDeviceOptions options;
    options.colour = colour;
    {
      TerminalDevice device(pty.slave(), options);
      device.take_screen();
      device.finish(view(), true);
    }
    const std::string shown = pty.shown(0);
    EXPECT_NE(shown.find("p"), std::string::npos) << "the display was painted";
    EXPECT_EQ(shown.find("\x1b[31m") != std::string::npos, colour) << shown;
    EXPECT_EQ(shown.find("\x1b[1;39m") != std::string::npos, colour) << shown;
  }
}

// Runs an action on a thread of its own once this thread waits for a key (in ppoll).
class WhenWaitingForAKey : public test_waits::WhenBlocked {
 public:
  explicit WhenWaitingForAKey(std::function<void()> action)
      : WhenBlocked(
            test_waits::this_thread_id(),
            [](const test_waits::WaitingCall& call) { return call.number == SYS_ppoll; },
            std::move(action)) {}
};

// The rest of an arrow key's sequence typed a tenth of a second after the device began to wait
// for it: with the longest wait it is the arrow key; with the default wait, an Esc and then two
// letters. The tenth of a second is counted from when the device is seen waiting, so that the
// rest is always later than the default wait (however late the wait began) and, by as long as
// the machine gives a thread to go on, within the longest.
TEST_F(TerminalDeviceTest, EscapeWaitOfTheOptionsKeepsALateSequenceWhole) {
  struct Row {
    long escape_wait_ms;
    std::vector<int> codes;
  };
  for (const Row& row : {Row{KeyDecoder::max_escape_wait_ms, {0, 75}},
                         Row{KeyDecoder::default_escape_wait_ms, {27, '[', 'D'}}}) {
    SCOPED_TRACE("escape wait " + std::to_string(row.escape_wait_ms));
    TerminalDeviceOptions options;
    options.escape_wait_ms = row.escape_wait_ms;
    TerminalDevice device(pty.slave(), options);
    pty.type("\x1b");
    std::vector<int> codes;
    {
      WhenWaitingForAKey late([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        pty.type("[D");
      });
      for (std::size_t i = 0; i < row.codes.size(); ++i)
        codes.push_back(device.read_key(view()));
    }
    EXPECT_EQ(codes, row.codes);
  }
}

TEST_F(TerminalDeviceTest, KeyWaitingFindsATypedKeyAndLeavesItForReadKey) {
  TerminalDevice device(pty.slave());
  pty.type("x");
  ASSERT_TRUE(test_waits::wait_until([&] { return device.key_waiting(view()); }));
  EXPECT_TRUE(device.key_waiting(view()));
  EXPECT_EQ(device.polls_without_key(), 0);
  EXPECT_EQ(device.read_key(view()), 'x');
}

// A million calls on a clock that stands still: the terminal is looked at once.
TEST_F(TerminalDeviceTest, KeyWaitingLooksAtTheTerminalOnlyWhenTheClockMoved) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  for (int i = 0; i < 1000000; ++i)
    ASSERT_FALSE(device.key_waiting(view()));
  EXPECT_EQ(device.looks(), 1);
  EXPECT_LE(device.system_calls(), 4);
  EXPECT_LT(fake_readings, 10000) << "the clock is read only every so many calls";

  fake_now += TerminalDevice::look_interval_ms;
  pty.type_and_wait("k");
  EXPECT_TRUE(next_check(device, view()));
  EXPECT_EQ(device.looks(), 2);
}

// On the real clock the looks are at least a millisecond apart, however fast the calls come.
TEST_F(TerminalDeviceTest, KeyWaitingLooksAtMostOncePerMillisecond) {
  TerminalDevice device(pty.slave());
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 1000000; ++i)
    device.key_waiting(view());
  const auto elapsed_ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count();
  // The coarse clock ticks in a few milliseconds at most, hence the margin.
  EXPECT_LE(device.looks(), elapsed_ms + 10);
  EXPECT_LE(device.system_calls(), 3 * device.looks() + 4);
}

// polls_without_key promises calls that find nothing without even reading the clock, and
// skip_polls stands for exactly those calls.
TEST_F(TerminalDeviceTest, PollsWithoutKeyAreCertainAndSkippable) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  for (int round = 0; round < 20; ++round) {
    const long certain = device.polls_without_key();
    const long readings = fake_readings;
    for (long i = 0; i < certain; ++i)
      ASSERT_FALSE(device.key_waiting(view()));
    EXPECT_EQ(fake_readings, readings);
    device.key_waiting(view());
    EXPECT_EQ(fake_readings, readings + 1) << "round " << round;
  }
  const long certain = device.polls_without_key();
  EXPECT_GT(certain, 100) << "the count grows while the clock stands still";
  const long readings = fake_readings;
  device.skip_polls(certain);
  EXPECT_EQ(fake_readings, readings);
  EXPECT_EQ(device.polls_without_key(), 0);
  device.key_waiting(view());
  EXPECT_EQ(fake_readings, readings + 1);

  pty.type_and_wait("ab");
  fake_now += 5;
  ASSERT_TRUE(next_check(device, view()));
  EXPECT_EQ(device.polls_without_key(), 0);
}

TEST_F(TerminalDeviceTest, StreamShowsGlyphsWithFourControlCodes) {
  TerminalDevice device(pty.slave());
  device.stream("\r\n Err\x09\xcd\x01\x1b\x07\x08!\n");
  EXPECT_EQ(pty.shown(), "\r\n Err\u25cb\u2550\u263a\u2190\a\b!\n");
  device.stream_clear_to_line_end();
  EXPECT_EQ(pty.shown(), "\x1b[K");
}

// In UTF-8 the stream sends the text's characters as they are and TAB as a control; a byte of
// no sequence and the other control bytes are their glyphs, format characters nothing.
TEST_F(TerminalDeviceTest, StreamOfUtf8Text) {
  TerminalDevice device(pty.slave());
  device.use_charset(Charset::utf8);
  device.stream("Fran\u00e7oise\t\u4e2d\xFF\x1b[2J\u202e!\r\n");
  EXPECT_EQ(pty.shown(), "Fran\u00e7oise\t\u4e2d\u00a0\u2190[2J!\r\n");
  device.stream_glyphs("a\tb\u00e9\n");
  EXPECT_EQ(pty.shown(), "a\u25cbb\u00e9\u25d9");
}

// A console whose text is UTF-8 paints its characters so.
TEST_F(TerminalDeviceTest, DisplayOfUtf8Text) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  Console con(device, CharsetChoice::utf8);
  con.take_screen();
  con.write("\u4e2d!e\u0301");
  con.finish();
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2J\u4e2d\x1b[1;3H!e\u0301\x1b[1;5H");
}

TEST_F(TerminalDeviceTest, BellRingsAtOnceInTheStream) {
  TerminalDevice device(pty.slave());
  Console con(device);
  con.print("a\a\a");
  EXPECT_EQ(pty.shown(), "a\a\a");
}

// On the display the bell rings at most once a refresh: bells are noted, and one BEL ends the
// next paint, whether it is a refresh, a wait for a key or the end.
struct BellCase {
  const char* name;
  void (*paint)(TerminalDevice& device, const ScreenView& view, const Pty& pty);
};

class TerminalBellTest : public TerminalDeviceTest,
                         public ::testing::WithParamInterface<BellCase> {};

TEST_P(TerminalBellTest, RingsOnceWithTheNextPaint) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  grid[0][0].glyph = 'A';
  next_check(device, view());
  ASSERT_EQ(pty.shown(), "\x1b[H\x1b[2JA\x1b[1;1H");

  for (int i = 0; i < 1000; ++i)
    device.bell();
  next_check(device, view());  // no refresh due yet
  EXPECT_EQ(pty.shown(), "") << "a bell waits for the next paint";
  grid[0][1].glyph = 'B';
  GetParam().paint(device, view(), pty);
  EXPECT_EQ(pty.shown(), "\x1b[1;2HB\x1b[1;1H\a");
}

INSTANTIATE_TEST_SUITE_P(
    Paints, TerminalBellTest,
    ::testing::Values(BellCase{"Refresh",
                               [](TerminalDevice& device, const ScreenView& view, const Pty&) {
                                 fake_now += TerminalDevice::refresh_interval_ms;
                                 next_check(device, view);
                               }},
                      BellCase{"WaitForAKey",
                               [](TerminalDevice& device, const ScreenView& view, const Pty& pty) {
                                 pty.type("x");
                                 EXPECT_EQ(device.read_key(view), 'x');
                               }},
                      BellCase{"Finish", [](TerminalDevice& device, const ScreenView& view,
                                            const Pty&) { device.finish(view, true); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TerminalDeviceTest, PaintWithoutABellSinceTheLastRingsNothing) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  device.bell();
  next_check(device, view());
  ASSERT_EQ(pty.shown(), "\x1b[H\x1b[2J\a");
  grid[0][0].glyph = 'A';
  fake_now += TerminalDevice::refresh_interval_ms;
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "A\x1b[1;1H");
  fake_now += TerminalDevice::refresh_interval_ms;
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "") << "nothing changed and no bell: nothing written";
}

// The bells of lines drawn through the console reach the terminal the same way.
TEST_F(TerminalDeviceTest, BellsWrittenOnTheDisplayRingOnceAtTheNextPaint) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  Console con(device);
  con.take_screen();
  con.print("a\ab\a\a");
  EXPECT_EQ(pty.shown(), "");
  con.finish();
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2Jab\a");
}

TEST_F(TerminalDeviceTest, StreamLeavesTheSettingsAlone) {
  {
    TerminalDevice device(pty.slave());
    Console con(device);
    con.print("\r\n Error: Input filename not found! (%s)\n\r", "x");
    con.finish();
  }
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST_F(TerminalDeviceTest, DisplayIsPaintedBeforeTheWaitForAKey) {
  TerminalDevice device(pty.slave());
  Console con(device);
  con.print("old");
  pty.shown();
  con.take_screen();
  EXPECT_EQ(pty.shown(), "") << "the display shows when it is drawn";
  EXPECT_EQ(pty.slave_settings().c_lflag & ICANON, 0u);
  con.clear_window();
  con.print("Hello");
  pty.type("k");
  EXPECT_EQ(con.read_key(), 'k');
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2JHello");
}

TEST_F(TerminalDeviceTest, ScanRefreshesAtMostEveryRefreshInterval) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  grid[0][0].glyph = 'A';
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2JA\x1b[1;1H");

  grid[0][1].glyph = 'B';
  fake_now += TerminalDevice::refresh_interval_ms - 1;
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "");
  fake_now += 1;
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "\x1b[1;2HB\x1b[1;1H");
  fake_now += TerminalDevice::refresh_interval_ms;
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "") << "nothing changed: nothing written";
}

// Before the run waits for input, what changed is drawn, at most once a refresh interval: a
// moment after a drawing the device asks to be called again when the interval is up. When
// nothing changed nothing is written; before the display takes the screen (a quiet run) and
// after the end nothing is drawn.
TEST_F(TerminalDeviceTest, ShowNowDrawsWhatChangedOnceARefreshInterval) {
  constexpr long interval = TerminalDevice::refresh_interval_ms;
  TerminalDevice device(pty.slave(), on_fake_clock());
  grid[0][0].glyph = 'Q';
  EXPECT_LT(device.show_now(view()).again_ms, 0);
  EXPECT_EQ(pty.shown(), "") << "no display yet";

  device.take_screen();
  EXPECT_LT(device.show_now(view()).again_ms, 0);
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2JQ\x1b[1;1H");
  grid[0][1].glyph = 'B';
  fake_now += 10;
  EXPECT_EQ(device.show_now(view()).again_ms, interval - 10);
  EXPECT_EQ(pty.shown(), "");
  fake_now += interval - 10;
  EXPECT_LT(device.show_now(view()).again_ms, 0);
  EXPECT_EQ(pty.shown(), "\x1b[1;2HB\x1b[1;1H");
  fake_now += interval;
  EXPECT_LT(device.show_now(view()).again_ms, 0);
  EXPECT_EQ(pty.shown(), "") << "nothing changed: nothing written";

  device.finish(view(), true);
  pty.shown();
  grid[0][2].glyph = 'C';
  fake_now += interval;
  const WaitPlan after_the_end = device.show_now(view());
  EXPECT_LT(after_the_end.again_ms, 0);
  EXPECT_LT(after_the_end.watched, 0);
  EXPECT_EQ(pty.shown(), "");
}

// The look before a wait is one look, whatever was scanned before it: a poll of the terminal,
// and a read when something was typed.
TEST_F(TerminalDeviceTest, ShowNowLooksAtTheTerminalOnce) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  device.show_now(view());
  const long looks = device.looks();
  device.show_now(view());
  EXPECT_EQ(device.looks(), looks + 1) << "a poll that finds nothing";
  pty.type_and_wait("q");
  device.show_now(view());
  EXPECT_EQ(device.looks(), looks + 3) << "a poll and a read";
  EXPECT_TRUE(device.key_waiting(view()));
}

// A key typed while the run waited is seen at the next poll, however many polls the device would
// otherwise have let pass without looking.
TEST_F(TerminalDeviceTest, KeyTypedBeforeShowNowIsSeenAtTheNextPoll) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  for (int i = 0; i < 10000; ++i)
    ASSERT_FALSE(device.key_waiting(view()));
  ASSERT_GT(device.polls_without_key(), 100);
  device.show_now(view());
  EXPECT_EQ(device.polls_without_key(), 0);
  fake_now += TerminalDevice::look_interval_ms;
  pty.type_and_wait("k");
  EXPECT_TRUE(device.key_waiting(view()));
}

// While the run waits for input, the wait watches the terminal: in a run with the display, and
// in a quiet one too (which takes the key-reading settings for it). Once the terminal has hung
// up it is watched no more.
TEST_F(TerminalDeviceTest, ShowNowHasTheWaitWatchTheTerminal) {
  for (const bool display : {true, false}) {
    SCOPED_TRACE(display ? "display" : "quiet");
    Pty terminal;
    TerminalDevice device(terminal.slave(), on_fake_clock());
    if (display) device.take_screen();
    EXPECT_EQ(device.show_now(view()).watched, terminal.slave());
    EXPECT_EQ(terminal.slave_settings().c_lflag & ICANON, 0u) << "keys one at a time";
    terminal.hang_up();
    EXPECT_LT(device.show_now(view()).watched, 0);
    device.finish(view(), display);
  }
}

// Keys typed during a long wait are taken in only as far as the key queue has room for them; the
// rest waits in the terminal, and none is lost.
TEST_F(TerminalDeviceTest, KeysTypedDuringAWaitAreNeverLostToAFullQueue) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  std::string typed;
  for (int i = 0; i < 200; ++i)
    typed.push_back(static_cast<char>('a' + i % 26));
  pty.type_and_wait(typed);
  bool watched_to_the_end = true;
  for (int call = 0; call < 100; ++call)
    watched_to_the_end = device.show_now(view()).watched >= 0;
  EXPECT_FALSE(watched_to_the_end) << "a full queue is not watched";
  std::string read;
  for (std::size_t i = 0; i < typed.size(); ++i)
    read.push_back(static_cast<char>(device.read_key(view())));
  EXPECT_EQ(read, typed);
}

// A lone Esc that arrived while the run waited has had its wait counted from its arrival: at the
// next poll, once that wait is over, it is the Esc key at once, with no wait of its own.
TEST_F(TerminalDeviceTest, EscTakenDuringTheWaitIsAKeyAtTheNextPoll) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  device.take_screen();
  device.show_now(view());
  pty.type_and_wait("\x1b");
  device.show_now(view());  // the wait saw it come
  fake_now += KeyDecoder::default_escape_wait_ms;
  const long looks = device.looks();
  EXPECT_TRUE(device.key_waiting(view()));
  EXPECT_EQ(device.looks(), looks + 1) << "one look, and no wait for the rest of a sequence";
  EXPECT_EQ(device.read_key(view()), TerminalDevice::escape_key);
}

// A sequence begun is decided at the poll that finds it, however long the run scans on after it
// (on a clock that stands still here, as at scan speed): a lone Esc is the Esc key there, a
// sequence that came whole is its key, and the rest of one that comes within the escape wait
// completes it.
TEST_F(TerminalDeviceTest, SequenceBegunIsDecidedAtThePollThatFindsIt) {
  struct Row {
    const char* name;
    const char* typed;
    const char* typed_later;  // a moment later, during the poll's wait
    long escape_wait_ms;      // the longest for a rest that comes later: never too late
    std::vector<int> codes;
  };
  constexpr long longest = KeyDecoder::max_escape_wait_ms;
  for (const Row& row : {Row{"lone Esc", "\x1b", "", KeyDecoder::default_escape_wait_ms, {27}},
                         Row{"arrow at once", "\x1b[D", "", longest, {0, 75}},
                         Row{"arrow in two pieces", "\x1b", "[D", longest, {0, 75}}}) {
    SCOPED_TRACE(row.name);
    Pty terminal;
    TerminalDeviceOptions options = on_fake_clock();
    options.escape_wait_ms = row.escape_wait_ms;
    TerminalDevice device(terminal.slave(), options);
    device.take_screen();
    next_check(device, view());
    terminal.type_and_wait(row.typed);
    fake_now += TerminalDevice::look_interval_ms;
    bool found = false;
    {
      // The rest comes once the poll waits for it.
      std::optional<WhenWaitingForAKey> later;
      if (*row.typed_later != '\0') later.emplace([&] { terminal.type(row.typed_later); });
      found = next_check(device, view());
    }
    EXPECT_TRUE(found);
    std::vector<int> codes;
    for (std::size_t i = 0; i < row.codes.size(); ++i)
      codes.push_back(device.read_key(view()));
    EXPECT_EQ(codes, row.codes);
    device.finish(view(), true);
  }
}

// A resize during the wait: the wait goes on, and the display is drawn anew at the new size at
// once, however recent the last drawing.
TEST_F(TerminalDeviceTest, ShowNowAfterAResizeDrawsEverything) {
  SignalsRestored restored;
  install_terminal_signal_handlers();
  TerminalDeviceOptions options = on_fake_clock();
  options.job_control = true;
  TerminalDevice device(pty.slave(), options);
  device.take_screen();
  for (int x = 0; x < 50; ++x)
    grid[0][x].glyph = 'a';
  device.show_now(view());
  pty.shown();

  pty.set_size(40, 10);
  raise(SIGWINCH);
  device.show_now(view());
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2J" + std::string(40, 'a') + "\x1b[1;1H");
  device.finish(view(), true);
}

TEST_F(TerminalDeviceTest, FinishPaintsPutsTheCursorAndRestores) {
  TerminalDevice device(pty.slave());
  Console con(device);
  con.take_screen();
  con.clear_window();
  con.print("Bye");
  con.move_cursor(1, 24);
  con.finish();
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2JBye\x1b[24;1H");
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST_F(TerminalDeviceTest, LeavingWithoutFinishWritesTheCursorBelowTheDisplay) {
  pty.set_size(80, 20);
  {
    TerminalDevice device(pty.slave());
    device.take_screen();
    pty.type("x");
    device.read_key(view());
    pty.shown();
  }
  EXPECT_EQ(pty.shown(), "\x1b[22;39m\x1b[20;1H\r\n");
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST_F(TerminalDeviceTest, QuietRunEntersKeyReadingOnlyToLookAndRestoresAtFinish) {
  TerminalDevice device(pty.slave(), on_fake_clock());
  Console con(device);
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
  next_check(device, view());
  EXPECT_EQ(pty.slave_settings().c_lflag & ICANON, 0u);
  con.finish();
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

TEST_F(TerminalDeviceTest, ArrivedStopSignalEndsAWaitAtOnce) {
  TerminalDevice device(pty.slave());
  note_stop_signal(SIGTERM);
  EXPECT_EQ(device.read_key(view()), TerminalDevice::escape_key);
  clear_stop_signal();
}

// The wait is in ppoll: a signal that interrupts it ends it (EINTR), without a key. The signal
// is sent once the device is seen waiting, so that it comes during the wait.
TEST_F(TerminalDeviceTest, SignalDuringTheWaitEndsIt) {
  SignalsRestored restored;
  install_stop_signal_handlers();
  TerminalDevice device(pty.slave());
  int code = 0;
  {
    WhenWaitingForAKey interrupter([waiter = pthread_self()] { pthread_kill(waiter, SIGINT); });
    code = device.read_key(view());
  }
  EXPECT_EQ(code, TerminalDevice::escape_key);
  EXPECT_EQ(stop_signal(), SIGINT);
}

TEST_F(TerminalDeviceTest, ResizeRepaintsEverythingClippedToTheNewSize) {
  SignalsRestored restored;
  install_terminal_signal_handlers();
  TerminalDeviceOptions options = on_fake_clock();
  options.job_control = true;
  TerminalDevice device(pty.slave(), options);
  device.take_screen();
  for (int x = 0; x < 50; ++x)
    grid[0][x].glyph = 'a';
  next_check(device, view());
  pty.shown();

  pty.set_size(40, 10);
  raise(SIGWINCH);
  next_check(device, view());
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2J" + std::string(40, 'a') + "\x1b[1;1H");
  device.finish(view(), true);
}

TEST_F(TerminalDeviceTest, ContinueAfterAStopRetakesTheTerminalAndRepaints) {
  SignalsRestored restored;
  install_terminal_signal_handlers();
  TerminalDeviceOptions options;
  options.job_control = true;
  int ready[2];  // child to parent
  int go[2];     // parent to child
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(go), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // A group of its own, so that it is not orphaned when the tests run in a session of their
    // own (setsid, CI): the kernel ignores SIGTSTP in an orphaned group, as nobody could
    // continue it.
    if (setpgid(0, 0) != 0) _exit(2);
    alarm(60);  // never left hanging should the test go wrong
    TerminalDevice device(pty.slave(), options);
    device.take_screen();
    grid[0][0].glyph = 'Z';
    if (write(ready[1], "t", 1) != 1) _exit(2);
    raise(SIGTSTP);  // the handler gives the terminal back, and the process stops here
    next_check(device, view());
    if (write(ready[1], "c", 1) != 1) _exit(2);
    char step;
    if (read(go[0], &step, 1) != 1) _exit(2);
    device.finish(view(), true);
    _exit(0);
  }
  char step = 0;
  ASSERT_EQ(read(ready[0], &step, 1), 1);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
  ASSERT_TRUE(WIFSTOPPED(status));
  EXPECT_TRUE(same_settings(pty.slave_settings(), before)) << "settings back while stopped";
  EXPECT_EQ(pty.shown(), "\x1b[22;39m\x1b[25;1H\r\n") << "cursor below the display";

  kill(child, SIGCONT);
  ASSERT_EQ(read(ready[0], &step, 1), 1);
  EXPECT_EQ(step, 'c');
  EXPECT_EQ(pty.slave_settings().c_lflag & ICANON, 0u) << "taken back";
  EXPECT_EQ(pty.shown(), "\x1b[H\x1b[2JZ\x1b[1;1H");
  ASSERT_EQ(write(go[1], "g", 1), 1);
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
  for (const int fd : {ready[0], ready[1], go[0], go[1]})
    close(fd);
}

// Runs a device in a process group of its own on the terminal, which is then its controlling
// terminal with another group in the foreground: it must neither read (the terminal would stop
// it) nor change the settings, and a wait for a key ends at once. It is polled for at least 30
// ms and a million times, so that the clock, which it reads every so many polls, has moved on
// many times (a device in the foreground would have looked at the terminal and found the key),
// however little processor time the machine gives it.
int run_in_background(int terminal) {
  TerminalDevice device(terminal);
  Grid grid{};
  const ScreenView view{grid, 1, 1};
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
  for (long polls = 0; polls < 1000000 || std::chrono::steady_clock::now() < until; ++polls) {
    if (device.key_waiting(view)) return 3;
  }
  if (device.read_key(view) != TerminalDevice::no_meaning_key) return 4;
  device.finish(view, false);
  return device.looks() == 0 ? 0 : 5;
}

// The same in the foreground group: it reads the key typed ahead.
int run_in_foreground(int terminal) {
  TerminalDevice device(terminal);
  Grid grid{};
  const int key = device.read_key({grid, 1, 1});
  device.finish({grid, 1, 1}, false);
  return key == 'q' ? 0 : 6;
}

TEST_F(TerminalDeviceTest, QuietRunInTheBackgroundLeavesTheTerminalAlone) {
  pty.type("q");
  const pid_t leader = fork();
  ASSERT_GE(leader, 0);
  if (leader == 0) {
    // A session of its own, with the pseudo-terminal as its controlling terminal.
    if (setsid() < 0 || ioctl(pty.slave(), TIOCSCTTY, 0) != 0) _exit(10);
    const pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      _exit(run_in_background(pty.slave()));
    }
    setpgid(job, job);
    int status = 0;
    if (waitpid(job, &status, WUNTRACED) != job) _exit(11);
    if (WIFSTOPPED(status)) {
      kill(job, SIGKILL);
      _exit(12);  // stopped by the terminal
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
      _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 13);
    _exit(run_in_foreground(pty.slave()));
  }
  int status = 0;
  ASSERT_EQ(waitpid(leader, &status, 0), leader);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_TRUE(same_settings(pty.slave_settings(), before));
}

}  // namespace
}  // namespace quarl
