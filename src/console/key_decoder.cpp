#include "console/key_decoder.h"

#include <algorithm>
#include <cstring>

#include "console/pc_keys.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"

namespace quarl {
namespace {

// The last byte of a control sequence. rxvt ends its shifted keys with '$', which ECMA-48
// counts as an intermediate byte; no terminal sends '$' as one in a key.
bool is_final(unsigned char byte) {
  return (byte >= 0x40 && byte <= 0x7E) || byte == '$';
}
bool is_parameter(unsigned char byte) {
  return byte >= 0x30 && byte <= 0x3F;
}
bool is_intermediate(unsigned char byte) {
  return byte >= 0x20 && byte <= 0x2F && byte != '$';
}

bool is_utf8_lead(unsigned char byte) {
  return byte >= 0xC2 && byte <= 0xF4;
}
bool is_utf8_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}
std::size_t utf8_length(unsigned char lead) {
  if (lead < 0xE0) return 2;
  if (lead < 0xF0) return 3;
  return 4;
}

// The code page 437 byte (128-255) drawn as a code point; 0 when the page has none there.
unsigned char cp437_from_unicode(char32_t code_point) {
  for (int byte = 128; byte < 256; ++byte) {
    if (cp437_to_unicode(static_cast<unsigned char>(byte)) == code_point)
      return static_cast<unsigned char>(byte);
  }
  return 0;
}

// The numeric parameters of a control sequence and its final byte.
struct Parameters {
  static constexpr int max_count = 3;
  int count = 0;
  int values[max_count] = {0, 0, 0};
  unsigned char final_byte = 0;
  bool digits_only = true;  // digits and ';' only: no private marker, no intermediate byte

  int value(int index) const { return index < count ? values[index] : 0; }
};

Parameters parse_parameters(const unsigned char* bytes, std::size_t length) {
  Parameters p;
  p.final_byte = bytes[length - 1];
  if (length > 1) p.count = 1;
  for (std::size_t i = 0; i + 1 < length; ++i) {
    const unsigned char byte = bytes[i];
    if (byte >= '0' && byte <= '9') {
      int& value = p.values[p.count - 1];
      if (value < 10000) value = value * 10 + (byte - '0');
    } else if (byte == ';' && p.count < Parameters::max_count) {
      ++p.count;
    } else {
      p.digits_only = false;
    }
  }
  return p;
}

// xterm's modifier parameter: 1 plus the modifier bits; 0 or 1 means none.
unsigned modifier_bits(int parameter) {
  return parameter >= 2 ? static_cast<unsigned>(parameter - 1) & 15u : 0u;
}

// The keys that end in a letter: cursor keys, Home, End, the keypad centre and F1-F4.
bool letter_key(unsigned char final_byte, PcKey& key) {
  switch (final_byte) {
    case 'A':
      key = PcKey::up;
      return true;
    case 'B':
      key = PcKey::down;
      return true;
    case 'C':
      key = PcKey::right;
      return true;
    case 'D':
      key = PcKey::left;
      return true;
    case 'E':
      key = PcKey::centre;
      return true;
    case 'F':
      key = PcKey::end;
      return true;
    case 'H':
      key = PcKey::home;
      return true;
    case 'P':
      key = PcKey::f1;
      return true;
    case 'Q':
      key = PcKey::f2;
      return true;
    case 'R':
      key = PcKey::f3;
      return true;
    case 'S':
      key = PcKey::f4;
      return true;
    default:
      return false;
  }
}

// rxvt's arrows with a modifier end in a lower-case letter.
bool lower_letter_arrow(unsigned char final_byte, PcKey& key) {
  if (final_byte < 'a' || final_byte > 'd') return false;
  return letter_key(static_cast<unsigned char>(final_byte - 'a' + 'A'), key);
}

// The VT220 key numbers of CSI n ~. Numbers 25-34 (the VT220's F13-F20) carry Shift.
bool vt_key(int number, KeyDialect dialect, PcKey& key, unsigned& modifiers) {
  static constexpr PcKey function_keys[] = {PcKey::f1, PcKey::f2,  PcKey::f3,  PcKey::f4,
                                            PcKey::f5, PcKey::f6,  PcKey::f7,  PcKey::f8,
                                            PcKey::f9, PcKey::f10, PcKey::f11, PcKey::f12};
  switch (number) {
    case 1:
      key = PcKey::home;
      return true;
    case 2:
      key = PcKey::insert;
      return true;
    case 3:
      key = PcKey::del;
      return true;
    case 4:
      key = PcKey::end;
      return true;
    case 5:
      key = PcKey::page_up;
      return true;
    case 6:
      key = PcKey::page_down;
      return true;
    case 7:
      key = PcKey::home;
      return true;
    case 8:
      key = PcKey::end;
      return true;
    default:
      break;
  }
  if (number >= 11 && number <= 15) {
    key = function_keys[number - 11];
    return true;
  }
  if (number >= 17 && number <= 21) {
    key = function_keys[number - 12];
    return true;
  }
  if (number == 23 || number == 24) {
    key = function_keys[number - 13];
    return true;
  }
  static constexpr int shifted_numbers[] = {25, 26, 28, 29, 31, 32, 33, 34};
  const int first_shifted = dialect == KeyDialect::rxvt ? 2 : 0;  // F3 or F1
  for (int i = 0; i < 8; ++i) {
    if (shifted_numbers[i] != number) continue;
    key = function_keys[first_shifted + i];
    modifiers |= mod_shift;
    return true;
  }
  return false;
}

// What the last byte of rxvt's CSI n $ / ^ / @ adds.
unsigned vt_final_modifiers(unsigned char final_byte) {
  switch (final_byte) {
    case '$':
      return mod_shift;
    case '^':
      return mod_ctrl;
    case '@':
      return mod_ctrl | mod_shift;
    default:
      return 0;
  }
}

// The keypad in application mode (SS3 j to y, X, M) gives its characters.
unsigned char keypad_character(unsigned char final_byte) {
  static constexpr char keypad[] = "*+,-./0123456789";  // SS3 j to SS3 y
  if (final_byte >= 'j' && final_byte <= 'y')
    return static_cast<unsigned char>(keypad[final_byte - 'j']);
  if (final_byte == 'X') return '=';
  if (final_byte == 'M') return control::carriage_return;
  return 0;
}

}  // namespace

KeyDialect key_dialect_for(const char* term) {
  if (term != nullptr && std::strncmp(term, "rxvt", 4) == 0) return KeyDialect::rxvt;
  return KeyDialect::standard;
}

long escape_wait_for(const char* escdelay) {
  if (escdelay == nullptr || *escdelay == '\0') return KeyDecoder::default_escape_wait_ms;
  long wait = 0;
  for (const char* c = escdelay; *c != '\0'; ++c) {
    if (*c < '0' || *c > '9') return KeyDecoder::default_escape_wait_ms;
    // Past the largest wait the number only has to stay there; it never overflows.
    wait = std::min(wait * 10 + (*c - '0'), KeyDecoder::max_escape_wait_ms + 1);
  }
  return std::min(wait, KeyDecoder::max_escape_wait_ms);
}

void KeyDecoder::feed(std::string_view bytes, long now_ms) {
  now_ms_ = now_ms;
  for (const char byte : bytes)
    accept(static_cast<unsigned char>(byte));
}

void KeyDecoder::reset() {
  keys_.clear();
  length_ = 0;
  discarding_ = false;
}

void KeyDecoder::accept(unsigned char byte) {
  if (discarding_) {
    // An overlong sequence goes on to its final byte; a control byte ends it too.
    if (is_final(byte)) {
      discarding_ = false;
      return;
    }
    if (byte >= 0x20) return;
    discarding_ = false;
  }
  if (length_ == 0) {
    if (byte != control::escape && !is_utf8_lead(byte)) {
      deliver_byte(byte);
      return;
    }
    partial_[0] = byte;
    length_ = 1;
    last_byte_ms_ = now_ms_;
    return;
  }
  if (length_ == max_sequence) {
    length_ = 0;
    discarding_ = true;
    accept(byte);
    return;
  }
  partial_[length_++] = byte;
  last_byte_ms_ = now_ms_;
  decide_held();
}

// Decides what the held bytes are now that one more has arrived.
void KeyDecoder::decide_held() {
  if (partial_[0] == control::escape) {
    decide_escape();
  } else {
    decide_utf8();
  }
}

void KeyDecoder::decide_escape() {
  std::size_t start = 0;  // where the ESC of the sequence proper stands
  if (partial_[1] == control::escape) {
    if (length_ == 2) return;  // rxvt puts ESC before a sequence for Alt: wait for it
    if (partial_[2] != '[' && partial_[2] != 'O') {
      escape_alone_then_rest(1);
      return;
    }
    start = 1;
  }
  const unsigned extra_modifiers = start == 1 ? mod_alt : 0u;
  const std::size_t held = length_ - start;  // ESC, introducer, body so far
  const unsigned char introducer = partial_[start + 1];
  if (held == 2) {
    if (introducer != '[' && introducer != 'O') resolve_alt_key(introducer);
    return;
  }
  const unsigned char last = partial_[length_ - 1];
  const bool linux_function_key = introducer == '[' && partial_[start + 2] == '[';
  if (linux_function_key) {
    if (held == 3) return;
    if (last < 0x20 || last >= 0x7F) {
      break_partial();
      return;
    }
    if (last >= 'A' && last <= 'E') {
      deliver_scan(pc_scan_code(static_cast<PcKey>(static_cast<int>(PcKey::f1) + (last - 'A')),
                                extra_modifiers));
    }
    length_ = 0;
    return;
  }
  if (is_final(last)) {
    resolve_sequence(start + 1, extra_modifiers);
    length_ = 0;
    return;
  }
  if (!is_parameter(last) && !is_intermediate(last)) break_partial();
}

void KeyDecoder::decide_utf8() {
  const unsigned char last = partial_[length_ - 1];
  if (!is_utf8_continuation(last)) {
    break_partial();
    return;
  }
  if (length_ < utf8_length(partial_[0])) return;
  resolve_utf8();
  length_ = 0;
}

// Feeds the held bytes from index from again, as if they had just arrived.
void KeyDecoder::accept_again(std::size_t from) {
  unsigned char rest[max_sequence];
  const std::size_t count = length_ - from;
  std::memcpy(rest, partial_.data() + from, count);
  length_ = 0;
  for (std::size_t i = 0; i < count; ++i)
    accept(rest[i]);
}

// The last byte cannot go on the held form: an escape sequence is dropped, UTF-8 bytes are
// given as they are, and the last byte starts afresh.
void KeyDecoder::break_partial() {
  if (partial_[0] != control::escape) {
    for (std::size_t i = 0; i + 1 < length_; ++i)
      deliver_byte(partial_[i]);
  }
  accept_again(length_ - 1);
}

// The first ESC is the Esc key by itself; what follows it is taken on its own.
void KeyDecoder::escape_alone_then_rest(std::size_t rest) {
  deliver_byte(control::escape);
  accept_again(rest);
}

// ESC and one key: Alt with that key.
void KeyDecoder::resolve_alt_key(unsigned char key) {
  switch (key) {
    case control::carriage_return:
      deliver_scan(alt_enter_scan_code);
      break;
    case control::backspace:
    case control::del:
      deliver_scan(alt_backspace_scan_code);
      break;
    case control::tab:
      deliver_scan(alt_tab_scan_code);
      break;
    default:
      if (key < 0x20 || key > 0x7F) {
        escape_alone_then_rest(1);
        return;
      }
      if (const int code = pc_alt_scan_code(key); code != 0) deliver_scan(code);
      break;
  }
  length_ = 0;
}

void KeyDecoder::resolve_sequence(std::size_t introducer, unsigned extra_modifiers) {
  if (partial_[introducer] == '[') {
    resolve_csi(introducer + 1, extra_modifiers);
  } else {
    resolve_ss3(introducer + 1, extra_modifiers);
  }
}

void KeyDecoder::resolve_csi(std::size_t body, unsigned extra_modifiers) {
  const Parameters p = parse_parameters(partial_.data() + body, length_ - body);
  if (!p.digits_only) return;
  PcKey key{};
  unsigned modifiers = extra_modifiers;
  if (letter_key(p.final_byte, key)) {
    if (p.value(0) > 1) return;  // CSI 1;5A is a key, CSI 2A is not
    deliver_scan(pc_scan_code(key, modifiers | modifier_bits(p.value(1))));
  } else if (lower_letter_arrow(p.final_byte, key) && p.count == 0) {
    deliver_scan(pc_scan_code(key, modifiers | mod_shift));
  } else if (p.final_byte == 'Z' && p.value(0) <= 1) {
    deliver_scan(shift_tab_scan_code);
  } else if (p.final_byte == '~' || vt_final_modifiers(p.final_byte) != 0) {
    modifiers |= vt_final_modifiers(p.final_byte) | modifier_bits(p.value(1));
    if (vt_key(p.value(0), dialect_, key, modifiers)) deliver_scan(pc_scan_code(key, modifiers));
  }
}

void KeyDecoder::resolve_ss3(std::size_t body, unsigned extra_modifiers) {
  const Parameters p = parse_parameters(partial_.data() + body, length_ - body);
  if (!p.digits_only) return;
  // Old forms put the modifier alone before the letter (SS3 5 A); newer ones as CSI does.
  const int modifier = p.count >= 2 ? p.value(1) : p.value(0);
  PcKey key{};
  if (letter_key(p.final_byte, key)) {
    deliver_scan(pc_scan_code(key, extra_modifiers | modifier_bits(modifier)));
  } else if (lower_letter_arrow(p.final_byte, key) && p.count == 0) {
    deliver_scan(pc_scan_code(key, extra_modifiers | mod_ctrl));
  } else if (const unsigned char c = keypad_character(p.final_byte); c != 0 && p.count == 0) {
    deliver_byte(c);
  }
}

void KeyDecoder::resolve_utf8() {
  const std::size_t length = length_;
  char32_t code_point = partial_[0] & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i)
    code_point = (code_point << 6) | (partial_[i] & 0x3F);
  if (const unsigned char byte = cp437_from_unicode(code_point); byte != 0) deliver_byte(byte);
}

void KeyDecoder::expire(long now_ms) {
  if (now_ms < partial_deadline()) return;
  expire_now();
}

void KeyDecoder::expire_now() {
  if (length_ == 0) return;
  if (partial_[0] == control::escape) {
    expire_escape();
  } else {
    for (std::size_t i = 0; i < length_; ++i)
      deliver_byte(partial_[i]);
  }
  length_ = 0;
}

// Nothing more came after the held ESC bytes: each leading ESC is an Esc key, and an ESC [
// or ESC O that never went on is Alt+[ or Alt+O.
void KeyDecoder::expire_escape() {
  std::size_t start = 0;
  while (start < length_ && partial_[start] == control::escape) {
    const std::size_t rest = length_ - start;
    if (rest == 1) {
      deliver_byte(control::escape);
      return;
    }
    if (partial_[start + 1] == control::escape) {
      deliver_byte(control::escape);
      ++start;
      continue;
    }
    if (rest == 2) resolve_alt_key(partial_[start + 1]);
    return;  // a sequence cut short is dropped
  }
}

void KeyDecoder::deliver_byte(unsigned char byte) {
  if (byte == 0) {
    deliver_scan(ctrl_at_scan_code);  // a lone 0 would read as the start of an extended key
    return;
  }
  keys_.push(byte);
}

void KeyDecoder::deliver_scan(int scan_code) {
  keys_.push_extended(static_cast<unsigned char>(scan_code));
}

}  // namespace quarl
