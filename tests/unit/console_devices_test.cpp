// The console devices: the headless grid dump at the end of a run, and the scripted keys of
// in-process tests.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "console/console.h"
#include "console/headless_device.h"
#include "platform/standard_output.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

class HeadlessDeviceTest : public ::testing::Test {
 protected:
  // The order of these members matters: each is built from the one above it, and they are
  // destroyed in reverse.
  StandardOutput out;
  HeadlessDevice device{out};
  Console con{device};
};

// Choosing a window and a colour does not count as using the console, so finishing must not even
// leave an empty line.
TEST_F(HeadlessDeviceTest, UnusedConsoleDumpsNothing) {
  con.set_window(1, 24, 80, 25);
  con.set_colour(4);
  con.finish();
  EXPECT_EQ(out.captured(), "");
}

// The leading "\r\n" leaves row 1 empty, which the dump keeps as one line feed. The closing "\n\r"
// only moves the cursor to a row that stays blank, and trailing blank rows are left out.
TEST_F(HeadlessDeviceTest, ErrorMessageDumpsAsItsRows) {
  con.print("\r\n Error: Input filename not found! (%s)\n\r", "x");
  con.finish();
  EXPECT_EQ(out.captured(), "\n Error: Input filename not found! (x)\n");
}

// Unlike the unused console, this one has been used, but a grid of blanks still dumps as nothing.
TEST_F(HeadlessDeviceTest, ClearedScreenDumpsNothing) {
  con.clear_window();
  con.finish();
  EXPECT_EQ(out.captured(), "");
}

// The 80th glyph wraps the cursor at once from row 5 to column 1 of row 6. The four empty rows
// above become four line feeds, while the empty row 6 adds none.
TEST_F(HeadlessDeviceTest, RuleDumpsAsUtf8AndCarriesCursorOn) {
  con.move_cursor(1, 5);
  con.set_colour(1);
  con.print("%s", std::string(80, '\xcd').c_str());
  EXPECT_EQ(con.cursor_column(), 1);
  EXPECT_EQ(con.cursor_row(), 6);
  con.finish();
  std::string rule;
  for (int i = 0; i < 80; ++i)
    rule += "\u2550";
  EXPECT_EQ(out.captured(), "\n\n\n\n" + rule + "\n");
}

TEST_F(HeadlessDeviceTest, NoKeyEverWaitsAndWaitEndsAtOnce) {
  EXPECT_FALSE(con.key_waiting());
  EXPECT_EQ(con.read_key(), HeadlessDevice::no_meaning_key);
  EXPECT_FALSE(con.key_waiting());
}

class ScriptedDeviceTest : public ::testing::Test {
 protected:
  ScriptedDevice device;
  Console con{device};
};

// The first poll (numbered from 1) at which a key queued with from_poll is waiting.
struct PollCase {
  // 0 and 1 mean the same, since the first poll is already number 1.
  long from_poll;
  long first_waiting_poll;
};

class ScriptedFromPollTest : public ScriptedDeviceTest,
                             public ::testing::WithParamInterface<PollCase> {};

// For a key due from poll 5, four polls find nothing, the fifth finds it and the sixth still does,
// so the count is 6. Polling never takes the key; only the read does.
TEST_P(ScriptedFromPollTest, KeyWaitsFromItsPoll) {
  device.push_key('q', GetParam().from_poll);
  for (long poll = 1; poll < GetParam().first_waiting_poll; ++poll) {
    EXPECT_FALSE(con.key_waiting()) << "poll " << poll;
  }
  EXPECT_TRUE(con.key_waiting());
  EXPECT_TRUE(con.key_waiting()) << "stays waiting until read";
  EXPECT_EQ(device.polls(), GetParam().first_waiting_poll + 1);
  EXPECT_EQ(device.reads(), 0);
  EXPECT_EQ(con.read_key(), 'q');
  EXPECT_FALSE(con.key_waiting());
}

INSTANTIATE_TEST_SUITE_P(Polls, ScriptedFromPollTest,
                         ::testing::Values(PollCase{0, 1}, PollCase{1, 1}, PollCase{2, 2},
                                           PollCase{5, 5}));

TEST_F(ScriptedDeviceTest, KeysComeInQueuedOrder) {
  device.push_keys("ab");
  device.push_key(27);
  EXPECT_EQ(device.keys_left(), 3u);
  EXPECT_EQ(con.read_key(), 'a');
  EXPECT_EQ(con.read_key(), 'b');
  EXPECT_EQ(con.read_key(), 27);
  EXPECT_EQ(device.reads(), 3);
  EXPECT_EQ(device.keys_left(), 0u);
}

// Where char is signed, a plain conversion would give this byte a negative code; the device must
// deliver 233.
TEST_F(ScriptedDeviceTest, PushKeysGivesHighBytesAsPositiveCodes) {
  device.push_keys("\xe9");
  EXPECT_EQ(con.read_key(), 0xe9);
}

// Keys keep their queue order even when a later one has no poll to wait for: 'b' stays hidden
// until 'a' falls due at the third poll.
TEST_F(ScriptedDeviceTest, LaterKeyWaitsBehindFrontKey) {
  device.push_key('a', 3);
  device.push_key('b');
  EXPECT_FALSE(con.key_waiting());
  EXPECT_FALSE(con.key_waiting());
  EXPECT_TRUE(con.key_waiting());
  EXPECT_EQ(con.read_key(), 'a');
}

// A blocking read takes the front key whatever poll it was queued for, and it does not count as a
// poll.
TEST_F(ScriptedDeviceTest, WaitReadsKeyBeforeItsPoll) {
  device.push_key('x', 100);
  EXPECT_EQ(con.read_key(), 'x');
  EXPECT_EQ(device.polls(), 0);
}

TEST_F(ScriptedDeviceTest, ExtendedKeyGivesZeroThenScanCode) {
  device.push_extended(0x3b, 2);
  EXPECT_FALSE(con.key_waiting());
  EXPECT_TRUE(con.key_waiting());
  EXPECT_EQ(con.read_key(), 0);
  EXPECT_TRUE(con.key_waiting()) << "the scan code is still due";
  EXPECT_EQ(con.read_key(), 0x3b);
  EXPECT_FALSE(con.key_waiting());
}

// The poll number applies to the leading 0 alone. Once a read has taken that early, the scan code
// waits at poll 1 and not at poll 50.
TEST_F(ScriptedDeviceTest, ScanCodeDueAtOnceAfterItsZero) {
  device.push_extended(0x48, 50);
  EXPECT_EQ(con.read_key(), 0);  // a wait takes the 0 early
  EXPECT_TRUE(con.key_waiting());
  EXPECT_EQ(device.polls(), 1);
}

// Throwing turns a script that runs out of keys into a failure rather than a hang. Reads that
// throw are not counted, so only the one that returned 'a' is.
TEST_F(ScriptedDeviceTest, WaitWithNoKeyQueuedThrows) {
  EXPECT_FALSE(con.key_waiting());
  EXPECT_THROW(con.read_key(), std::logic_error);
  device.push_key('a');
  EXPECT_EQ(con.read_key(), 'a');
  EXPECT_THROW(con.read_key(), std::logic_error);
  EXPECT_EQ(device.reads(), 1);
}

TEST_F(ScriptedDeviceTest, FinishRecordsWhetherConsoleWasUsed) {
  EXPECT_FALSE(device.finished());
  con.finish();
  EXPECT_TRUE(device.finished());
  EXPECT_FALSE(device.used_at_finish());
}

}  // namespace
}  // namespace quarl
