#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "console/key_queue.h"

namespace quarl {

// Where terminals differ in the keys they report the same way: the VT220 function key numbers
// 25 to 34 (ESC [ 25 ~ ...) are Shift+F1 to Shift+F8 on most terminals (the Linux console),
// but Shift+F3 to Shift+F10 on rxvt, whose Shift+F1 and Shift+F2 are F11 and F12.
enum class KeyDialect { standard, rxvt };

// The dialect for a terminal type as $TERM names it.
KeyDialect key_dialect_for(const char* term);

// How long a lone ESC waits for the rest of a key's sequence, in milliseconds, as $ESCDELAY
// gives it: a whole number of milliseconds (digits only), at most max_escape_wait_ms (a larger
// number is taken as that). Unset, empty or anything else (a sign, a blank, a fraction, a unit)
// gives the default of 25 ms. 0 makes an ESC the Esc key unless the rest of its sequence came
// in the same read.
long escape_wait_for(const char* escdelay);

// Turns the bytes a terminal sends for keys into the key codes of the PC keyboard: a byte as it
// is, or 0 followed by a scan code. Decoded are the cursor, editing and function keys with
// Shift, Ctrl and Alt in the xterm forms (CSI 1;5A, CSI 15;3~, SS3 P), the VT220 forms
// (CSI n ~), the rxvt forms (CSI n $ / ^ / @, CSI a, SS3 a, ESC before a sequence for Alt) and
// the Linux console's F1-F5 (CSI [ A to E); ESC followed by a key is Alt with that key; UTF-8
// is taken back to code page 437. A sequence that is known by its form but not as a key is
// dropped whole.
//
// Time is passed in, in milliseconds of any monotonic clock: an ESC with nothing after it is
// told apart from the start of a sequence by a wait of escape_wait_ms(), after which expire
// decides it (an Esc key). Nothing is allocated.
class KeyDecoder {
 public:
  static constexpr long default_escape_wait_ms = 25;
  static constexpr long max_escape_wait_ms = 1000;

  explicit KeyDecoder(KeyDialect dialect = KeyDialect::standard,
                      long escape_wait_ms = default_escape_wait_ms)
      : dialect_(dialect), escape_wait_ms_(escape_wait_ms) {}

  long escape_wait_ms() const { return escape_wait_ms_; }

  // Takes bytes that arrived at now_ms.
  void feed(std::string_view bytes, long now_ms);
  // Decides an unfinished sequence that has waited escape_wait_ms() by now_ms: a lone ESC is the
  // Esc key, ESC [ and ESC O are Alt+[ and Alt+O, a broken UTF-8 form gives its bytes, and
  // anything else is dropped.
  void expire(long now_ms);
  // Decides what is held as expire does once its wait is over, whatever the time: for a wait
  // for the rest of a sequence that has been waited out.
  void expire_now();
  // True while the bytes of an unfinished sequence are held.
  bool holds_partial() const { return length_ > 0; }
  // The time at which expire decides what is held, escape_wait_ms() after its last byte
  // (meaningful while holds_partial()).
  long partial_deadline() const { return last_byte_ms_ + escape_wait_ms_; }

  bool has_key() const { return !keys_.empty(); }
  // How many bytes may be fed now with room for every key code they can give, whatever they are
  // (two codes a byte at most, the held bytes counted among them): bytes beyond that are best
  // left where they are (with the terminal) than lost to a full queue.
  std::size_t room_for_bytes() const {
    const std::size_t bytes = keys_.room() / 2;
    return bytes > length_ ? bytes - length_ : 0;
  }
  std::size_t keys_queued() const { return keys_.size(); }
  // The oldest decoded key code; -1 when none.
  int take_key() { return keys_.pop(); }
  // Drops the key codes decoded before the oldest one of `codes` decoded as a key of its own
  // (not as the scan code of a function or cursor key), which is then the next one taken; true
  // when there is one (see KeyQueue::keep_from_first_of).
  bool keep_keys_from_first_of(std::string_view codes) { return keys_.keep_from_first_of(codes); }
  // Forgets every held byte and key.
  void reset();

 private:
  static constexpr std::size_t max_sequence = 32;

  void accept(unsigned char byte);
  void decide_held();
  void decide_escape();
  void decide_utf8();
  void accept_again(std::size_t from);
  void break_partial();
  void escape_alone_then_rest(std::size_t rest);
  void resolve_alt_key(unsigned char key);
  void resolve_sequence(std::size_t introducer, unsigned extra_modifiers);
  void resolve_csi(std::size_t body, unsigned extra_modifiers);
  void resolve_ss3(std::size_t body, unsigned extra_modifiers);
  void resolve_utf8();
  void expire_escape();
  void deliver_byte(unsigned char byte);
  void deliver_scan(int scan_code);

  KeyDialect dialect_;
  long escape_wait_ms_;
  KeyQueue keys_;
  std::array<unsigned char, max_sequence> partial_{};
  std::size_t length_ = 0;
  long now_ms_ = 0;          // the time of the bytes being fed
  long last_byte_ms_ = 0;    // when the last byte of the held sequence arrived
  bool discarding_ = false;  // inside an overlong sequence: dropped up to its final byte
};

}  // namespace quarl
