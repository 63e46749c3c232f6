// The key decoder: the bytes terminals send for keys, turned into PC key codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/key_decoder.h"
#include "console/key_queue.h"

namespace quarl {
namespace {

using Codes = std::vector<int>;

// An extended key as the console reads it: 0, then the scan code.
Codes ext(int scan_code) {
  return {0, scan_code};
}

struct KeyCase {
  const char* name;
  std::string bytes;
  Codes at_once;          // decoded as soon as the bytes are in
  Codes after_wait = {};  // decoded only once the escape wait has passed
  KeyDialect dialect = KeyDialect::standard;
};

void PrintTo(const KeyCase& c, std::ostream* os) {
  *os << c.name;
}

Codes take_all(KeyDecoder& decoder) {
  Codes codes;
  while (decoder.has_key())
    codes.push_back(decoder.take_key());
  return codes;
}

const std::vector<KeyCase> key_cases = {
    // Bytes that are keys by themselves.
    {"letter", "a", {'a'}},
    {"enter", "\r", {13}},
    {"ctrl_c_byte", "\x03", {3}},
    {"delete_byte", "\x7f", {127}},
    {"nul_is_ctrl_at", std::string(1, '\0'), ext(3)},
    {"several_keys_queue_up", "ab\x1b[Dc", {'a', 'b', 0, 75, 'c'}},
    // The required examples.
    {"left", "\x1b[D", ext(75)},
    {"down", "\x1b[B", ext(80)},
    {"page_down", "\x1b[6~", ext(81)},
    {"f9", "\x1b[20~", ext(67)},
    {"shift_f4", "\x1b[1;2S", ext(87)},
    {"shift_f5", "\x1b[15;2~", ext(88)},
    {"alt_f4", "\x1b[1;3S", ext(107)},
    {"alt_f5", "\x1b[15;3~", ext(108)},
    {"alt_f9", "\x1b[20;3~", ext(112)},
    {"alt_f10", "\x1b[21;3~", ext(113)},
    {"ctrl_f6", "\x1b[17;5~", ext(99)},
    {"ctrl_home", "\x1b[1;5H", ext(119)},
    {"alt_1",
     "\x1b"
     "1",
     ext(120)},
    // xterm: plain keys, CSI and SS3 forms.
    {"up", "\x1b[A", ext(72)},
    {"right", "\x1b[C", ext(77)},
    {"home_csi", "\x1b[H", ext(71)},
    {"end_csi", "\x1b[F", ext(79)},
    {"keypad_centre", "\x1b[E", ext(76)},
    {"up_ss3", "\x1bOA", ext(72)},
    {"left_ss3", "\x1bOD", ext(75)},
    {"home_ss3", "\x1bOH", ext(71)},
    {"end_ss3", "\x1bOF", ext(79)},
    {"f1_ss3", "\x1bOP", ext(59)},
    {"f4_ss3", "\x1bOS", ext(62)},
    {"keypad_enter_ss3", "\x1bOM", {13}},
    {"keypad_digit_ss3", "\x1bOp", {'0'}},
    {"shift_tab", "\x1b[Z", ext(15)},
    // VT220: CSI n ~.
    {"home_vt", "\x1b[1~", ext(71)},
    {"insert", "\x1b[2~", ext(82)},
    {"delete", "\x1b[3~", ext(83)},
    {"end_vt", "\x1b[4~", ext(79)},
    {"page_up", "\x1b[5~", ext(73)},
    {"f1_vt", "\x1b[11~", ext(59)},
    {"f5", "\x1b[15~", ext(63)},
    {"f6", "\x1b[17~", ext(64)},
    {"f10", "\x1b[21~", ext(68)},
    {"f11", "\x1b[23~", ext(133)},
    {"f12", "\x1b[24~", ext(134)},
    // xterm modifiers: ;2 Shift, ;3 Alt, ;5 Ctrl, and their sums.
    {"shift_f1", "\x1b[1;2P", ext(84)},
    {"shift_f10", "\x1b[21;2~", ext(93)},
    {"shift_f11", "\x1b[23;2~", ext(135)},
    {"shift_f12", "\x1b[24;2~", ext(136)},
    {"ctrl_f1", "\x1b[1;5P", ext(94)},
    {"ctrl_f10", "\x1b[21;5~", ext(103)},
    {"ctrl_f11", "\x1b[23;5~", ext(137)},
    {"ctrl_f12", "\x1b[24;5~", ext(138)},
    {"alt_f1", "\x1b[1;3P", ext(104)},
    {"alt_f11", "\x1b[23;3~", ext(139)},
    {"alt_f12", "\x1b[24;3~", ext(140)},
    {"ctrl_left", "\x1b[1;5D", ext(115)},
    {"ctrl_right", "\x1b[1;5C", ext(116)},
    {"ctrl_end", "\x1b[1;5F", ext(117)},
    {"ctrl_page_down", "\x1b[6;5~", ext(118)},
    {"ctrl_page_up", "\x1b[5;5~", ext(132)},
    {"ctrl_up", "\x1b[1;5A", ext(141)},
    {"ctrl_down", "\x1b[1;5B", ext(145)},
    {"ctrl_insert", "\x1b[2;5~", ext(146)},
    {"ctrl_delete", "\x1b[3;5~", ext(147)},
    {"alt_home", "\x1b[1;3H", ext(151)},
    {"alt_up", "\x1b[1;3A", ext(152)},
    {"alt_page_up", "\x1b[5;3~", ext(153)},
    {"alt_left", "\x1b[1;3D", ext(155)},
    {"alt_right", "\x1b[1;3C", ext(157)},
    {"alt_end", "\x1b[1;3F", ext(159)},
    {"alt_down", "\x1b[1;3B", ext(160)},
    {"alt_page_down", "\x1b[6;3~", ext(161)},
    {"alt_insert", "\x1b[2;3~", ext(162)},
    {"alt_delete", "\x1b[3;3~", ext(163)},
    {"shift_up_is_up", "\x1b[1;2A", ext(72)},
    {"ctrl_shift_up_is_ctrl_up", "\x1b[1;6A", ext(141)},
    {"ctrl_alt_up_is_alt_up", "\x1b[1;7A", ext(152)},
    {"meta_up_is_alt_up", "\x1b[1;9A", ext(152)},
    {"ctrl_f1_ss3_old_form", "\x1bO5P", ext(94)},
    // rxvt: $ Shift, ^ Ctrl, @ Ctrl+Shift; lower-case arrows; ESC before a sequence is Alt.
    {"rxvt_home", "\x1b[7~", ext(71)},
    {"rxvt_end", "\x1b[8~", ext(79)},
    {"rxvt_shift_end", "\x1b[8$", ext(79)},
    {"rxvt_ctrl_home", "\x1b[7^", ext(119)},
    {"rxvt_ctrl_delete", "\x1b[3^", ext(147)},
    {"rxvt_ctrl_page_up", "\x1b[5^", ext(132)},
    {"rxvt_ctrl_shift_insert", "\x1b[2@", ext(146)},
    {"rxvt_ctrl_f1", "\x1b[11^", ext(94)},
    {"rxvt_shift_f11", "\x1b[23$", ext(135)},
    {"rxvt_ctrl_f12", "\x1b[24^", ext(138)},
    {"rxvt_shift_up", "\x1b[a", ext(72)},
    {"rxvt_ctrl_up", "\x1bOa", ext(141)},
    {"rxvt_ctrl_left", "\x1bOd", ext(115)},
    {"rxvt_alt_up", "\x1b\x1b[A", ext(152)},
    {"rxvt_alt_f4", "\x1b\x1b[14~", ext(107)},
    {"rxvt_alt_f1_ss3", "\x1b\x1bOP", ext(104)},
    {"rxvt_shift_f3", "\x1b[25~", ext(86), {}, KeyDialect::rxvt},
    {"rxvt_shift_f10", "\x1b[34~", ext(93), {}, KeyDialect::rxvt},
    {"rxvt_ctrl_shift_f3", "\x1b[25^", ext(96), {}, KeyDialect::rxvt},
    {"rxvt_f11", "\x1b[23~", ext(133), {}, KeyDialect::rxvt},
    // The Linux console: F1-F5 as CSI [ A to E, Shift+F1-F8 as the VT220's F13-F20.
    {"linux_f1", "\x1b[[A", ext(59)},
    {"linux_f5", "\x1b[[E", ext(63)},
    {"linux_shift_f1", "\x1b[25~", ext(84)},
    {"linux_shift_f8", "\x1b[34~", ext(91)},
    // ESC and a key: Alt with it.
    {"alt_q", "\x1bq", ext(16)},
    {"alt_p", "\x1bp", ext(25)},
    {"alt_a",
     "\x1b"
     "a",
     ext(30)},
    {"alt_l", "\x1bl", ext(38)},
    {"alt_z", "\x1bz", ext(44)},
    {"alt_m", "\x1bm", ext(50)},
    {"alt_capital_q", "\x1bQ", ext(16)},
    {"alt_9",
     "\x1b"
     "9",
     ext(128)},
    {"alt_0",
     "\x1b"
     "0",
     ext(129)},
    {"alt_minus", "\x1b-", ext(130)},
    {"alt_equals", "\x1b=", ext(131)},
    {"alt_bracket", "\x1b[", {}, ext(26)},
    {"alt_o", "\x1bO", {}, ext(24)},
    {"alt_enter", "\x1b\r", ext(28)},
    {"alt_backspace", "\x1b\x7f", ext(14)},
    {"alt_with_no_pc_code_dropped", "\x1b!x", {'x'}},
    // Esc alone: a key once the wait is over, never swallowed.
    {"escape_alone", "\x1b", {}, {27}},
    {"escape_twice", "\x1b\x1b", {}, {27, 27}},
    {"escape_then_alt_x", "\x1b\x1bx", {27, 0, 45}},
    {"escape_then_control_byte", "\x1b\x01", {27, 1}},
    {"escape_then_alt_bracket", "\x1b\x1b[", {}, {27, 0, 26}},
    // Unknown or broken sequences are dropped whole.
    {"unknown_vt_number", "\x1b[99~x", {'x'}},
    {"device_attributes_reply", "\x1b[?1;2cx", {'x'}},
    {"bracketed_paste_mark", "\x1b[200~", {}},
    {"unknown_final", "\x1b[1;5Xy", {'y'}},
    {"cursor_movement_not_a_key", "\x1b[2A", {}},
    {"broken_by_a_new_sequence", "\x1b[1\x1b[A", ext(72)},
    {"cut_short", "\x1b[1;", {}, {}},
    // UTF-8 back to code page 437; bytes that are not UTF-8 pass as they are.
    {"utf8_a_umlaut", "\xc3\xa4", {0x84}},
    {"utf8_e_acute", "\xc3\xa9", {0x82}},
    {"utf8_box_drawing", "\xe2\x95\x90", {0xcd}},
    {"utf8_outside_the_page", "\xe2\x82\xac", {}},
    {"utf8_glyph_of_a_control_byte", "\xe2\x98\xba", {}},  // U+263A, the glyph of byte 1
    // Forms that are no character are dropped whole, though their bits make one of the page.
    {"utf8_overlong_form", "\xe0\x83\x87", {}},            // U+00C7 in three bytes
    {"utf8_overlong_four_bytes", "\xf0\x82\x95\x90", {}},  // U+2550 in four
    {"utf8_surrogate", "\xed\xa0\x80", {}},
    {"utf8_beyond_the_last_code_point", "\xf4\x90\x80\x80", {}},
    {"latin1_byte_then_key",
     "\xe4"
     "a",
     {0xe4, 'a'}},
    {"latin1_byte_alone", "\xe4", {}, {0xe4}},
};

class KeyDecoderTable : public ::testing::TestWithParam<KeyCase> {};

TEST_P(KeyDecoderTable, DecodesAtOnceAndAfterTheWait) {
  const KeyCase& c = GetParam();
  KeyDecoder decoder(c.dialect);
  decoder.feed(c.bytes, 1000);
  EXPECT_EQ(take_all(decoder), c.at_once);
  decoder.expire(1000 + KeyDecoder::default_escape_wait_ms);
  EXPECT_EQ(take_all(decoder), c.after_wait);
  EXPECT_FALSE(decoder.holds_partial());
}

// However the bytes are split between two reads, a few milliseconds apart, the keys are the
// same.
TEST_P(KeyDecoderTable, SplitIntoTwoReadsDecodesTheSame) {
  const KeyCase& c = GetParam();
  Codes expected = c.at_once;
  expected.insert(expected.end(), c.after_wait.begin(), c.after_wait.end());
  for (std::size_t split = 1; split < c.bytes.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    KeyDecoder decoder(c.dialect);
    decoder.feed(c.bytes.substr(0, split), 1000);
    decoder.expire(1010);
    decoder.feed(c.bytes.substr(split), 1010);
    decoder.expire(1010 + KeyDecoder::default_escape_wait_ms);
    EXPECT_EQ(take_all(decoder), expected);
  }
}

INSTANTIATE_TEST_SUITE_P(Sequences, KeyDecoderTable, ::testing::ValuesIn(key_cases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyDecoder, EscapeWaitsItsTimeBeforeItIsAKey) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 100);
  EXPECT_TRUE(decoder.holds_partial());
  EXPECT_EQ(decoder.partial_deadline(), 100 + KeyDecoder::default_escape_wait_ms);
  decoder.expire(100 + KeyDecoder::default_escape_wait_ms - 1);
  EXPECT_FALSE(decoder.has_key());
  decoder.expire(100 + KeyDecoder::default_escape_wait_ms);
  EXPECT_EQ(take_all(decoder), Codes{27});
}

// $ESCDELAY: a whole number of milliseconds, capped; anything else is the default.
struct EscapeDelayCase {
  const char* value;  // null: unset
  long wait_ms;
};

class EscapeDelayTable : public ::testing::TestWithParam<EscapeDelayCase> {};

TEST_P(EscapeDelayTable, GivesTheWait) {
  EXPECT_EQ(escape_wait_for(GetParam().value), GetParam().wait_ms);
}

INSTANTIATE_TEST_SUITE_P(
    Values, EscapeDelayTable,
    ::testing::Values(EscapeDelayCase{nullptr, 25}, EscapeDelayCase{"", 25},
                      EscapeDelayCase{"0", 0}, EscapeDelayCase{"1", 1}, EscapeDelayCase{"25", 25},
                      EscapeDelayCase{"150", 150}, EscapeDelayCase{"007", 7},
                      EscapeDelayCase{"1000", 1000},
                      // Larger waits are cut to a second, however many digits they have.
                      EscapeDelayCase{"1001", 1000}, EscapeDelayCase{"86400000", 1000},
                      EscapeDelayCase{"99999999999999999999999999999", 1000},
                      // Not a whole number of milliseconds: the default.
                      EscapeDelayCase{"-5", 25}, EscapeDelayCase{"+5", 25},
                      EscapeDelayCase{" 5", 25}, EscapeDelayCase{"5 ", 25},
                      EscapeDelayCase{"5ms", 25}, EscapeDelayCase{"1.5", 25},
                      EscapeDelayCase{"0x10", 25}, EscapeDelayCase{"slow", 25}));

// A longer wait lets the rest of a sequence come late: over a slow link an arrow key stays an
// arrow key instead of an Esc that stops the run.
TEST(KeyDecoder, LongerWaitKeepsALateSequenceWhole) {
  KeyDecoder decoder(KeyDialect::standard, 300);
  EXPECT_EQ(decoder.escape_wait_ms(), 300);
  decoder.feed("\x1b", 100);
  decoder.expire(399);
  EXPECT_FALSE(decoder.has_key());
  EXPECT_EQ(decoder.partial_deadline(), 400);
  decoder.feed("[D", 390);
  EXPECT_EQ(take_all(decoder), ext(75));  // Left

  decoder.feed("\x1b", 1000);
  decoder.expire(1299);
  EXPECT_FALSE(decoder.has_key());
  decoder.expire(1300);
  EXPECT_EQ(take_all(decoder), Codes{27});
}

// No wait: an ESC is the Esc key at once, unless the rest of its sequence came with it.
TEST(KeyDecoder, NoWaitMakesALoneEscapeAKeyAtOnce) {
  KeyDecoder decoder(KeyDialect::standard, 0);
  decoder.feed("\x1b", 100);
  decoder.expire(100);
  EXPECT_EQ(take_all(decoder), Codes{27});
  decoder.feed("\x1b[D", 200);
  decoder.expire(200);
  EXPECT_EQ(take_all(decoder), ext(75));
}

// A sequence's wait runs from its last byte, so a slow link that sends it in pieces is not
// taken for Esc keys.
TEST(KeyDecoder, WaitRunsFromTheLastByte) {
  KeyDecoder decoder;
  decoder.feed("\x1b[1", 100);
  decoder.feed(";5", 120);
  decoder.expire(140);
  EXPECT_TRUE(decoder.holds_partial());
  decoder.feed("A", 160);
  EXPECT_EQ(take_all(decoder), ext(141));
}

// Esc, then keys typed after the wait: each is a key of its own.
TEST(KeyDecoder, EscapeThenLaterBytesAreSeparateKeys) {
  KeyDecoder decoder;
  decoder.feed("\x1b", 100);
  decoder.expire(130);
  decoder.feed("[A", 140);
  EXPECT_EQ(take_all(decoder), (Codes{27, '[', 'A'}));
}

// A wait for the rest that has been waited out decides what is held at once, whatever the time
// the decoder was told: a lone ESC is the Esc key, a sequence cut short is dropped, and a key
// that came whole is left alone.
TEST(KeyDecoder, ExpireNowDecidesWhatIsHeld) {
  struct Row {
    const char* bytes;
    Codes keys;
  };
  for (const Row& row :
       {Row{"\x1b", {27}}, Row{"\x1b\x1b", {27, 27}}, Row{"\x1b[", {0, 26}}, Row{"\x1b[1;", {}},
        Row{"\xc3", {0xc3}}, Row{"\x1b[D", ext(75)}, Row{"q", {'q'}}}) {
    SCOPED_TRACE(::testing::PrintToString(std::string(row.bytes)));
    KeyDecoder decoder(KeyDialect::standard, KeyDecoder::max_escape_wait_ms);
    decoder.feed(row.bytes, 100);
    decoder.expire_now();
    EXPECT_FALSE(decoder.holds_partial());
    EXPECT_EQ(take_all(decoder), row.keys);
  }
}

// The bytes that may be fed with room for every code they could give: two a byte (a NUL, an Alt
// key), the held bytes counted among them.
TEST(KeyDecoder, RoomForBytesLeavesRoomForEveryCode) {
  KeyDecoder decoder;
  EXPECT_EQ(decoder.room_for_bytes(), KeyQueue::capacity / 2);
  decoder.feed("\x1b", 0);
  EXPECT_EQ(decoder.room_for_bytes(), KeyQueue::capacity / 2 - 1);
  decoder.expire_now();
  EXPECT_EQ(decoder.room_for_bytes(), (KeyQueue::capacity - 1) / 2);
  // Fed no more than it says each time, a queue of NULs (two codes each) never loses one.
  std::size_t fed = 1;
  while (decoder.room_for_bytes() > 0) {
    const std::size_t bytes = decoder.room_for_bytes();
    decoder.feed(std::string(bytes, '\0'), 0);
    fed += 2 * bytes;
  }
  EXPECT_EQ(decoder.keys_queued(), fed);
  EXPECT_LE(decoder.keys_queued(), KeyQueue::capacity);
}

TEST(KeyDecoder, OverlongSequenceIsDroppedToItsEnd) {
  KeyDecoder decoder;
  decoder.feed("\x1b[" + std::string(100, '1') + "~z", 0);
  EXPECT_EQ(take_all(decoder), Codes{'z'});
}

TEST(KeyDecoder, ManyKeysQueueUpToTheRingsSizeInOrder) {
  KeyDecoder decoder;
  std::string typed;
  for (int i = 0; i < 100; ++i)
    typed.push_back(static_cast<char>('A' + i % 26));
  decoder.feed(typed, 0);
  EXPECT_EQ(decoder.keys_queued(), KeyQueue::capacity);
  for (std::size_t i = 0; i < KeyQueue::capacity; ++i)
    ASSERT_EQ(decoder.take_key(), 'A' + static_cast<int>(i % 26)) << i;
  EXPECT_EQ(decoder.take_key(), -1);
  // Taken keys make room again.
  decoder.feed("\x1b[D", 0);
  EXPECT_EQ(take_all(decoder), ext(75));
}

TEST(KeyDecoder, ResetForgetsHeldBytesAndKeys) {
  KeyDecoder decoder;
  decoder.feed("ab\x1b[1", 0);
  decoder.reset();
  EXPECT_FALSE(decoder.has_key());
  EXPECT_FALSE(decoder.holds_partial());
  decoder.feed("A", 0);
  EXPECT_EQ(take_all(decoder), Codes{'A'});
}

TEST(KeyQueue, ExtendedKeyIsQueuedWholeOrNotAtAll) {
  KeyQueue queue;
  for (std::size_t i = 0; i + 1 < KeyQueue::capacity; ++i)
    ASSERT_TRUE(queue.push('x'));
  EXPECT_FALSE(queue.push_extended(75));
  EXPECT_EQ(queue.size(), KeyQueue::capacity - 1);
  EXPECT_TRUE(queue.push('y'));
  EXPECT_FALSE(queue.push('z'));
}

TEST(KeyQueue, WrapsAroundTheRing) {
  KeyQueue queue;
  for (int round = 0; round < 3 * static_cast<int>(KeyQueue::capacity); ++round) {
    ASSERT_TRUE(queue.push_extended(static_cast<unsigned char>(round % 200)));
    ASSERT_EQ(queue.pop(), 0);
    ASSERT_EQ(queue.pop(), round % 200);
  }
  EXPECT_TRUE(queue.empty());
  EXPECT_EQ(queue.pop(), -1);
}

TEST(KeyDialect, RxvtIsToldByItsTerminalType) {
  EXPECT_EQ(key_dialect_for("rxvt-unicode-256color"), KeyDialect::rxvt);
  EXPECT_EQ(key_dialect_for("rxvt"), KeyDialect::rxvt);
  EXPECT_EQ(key_dialect_for("xterm-256color"), KeyDialect::standard);
  EXPECT_EQ(key_dialect_for("linux"), KeyDialect::standard);
  EXPECT_EQ(key_dialect_for(nullptr), KeyDialect::standard);
}

}  // namespace
}  // namespace quarl
