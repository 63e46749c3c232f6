#include "console/key_decoder.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "console/pc_keys.h"
#include "platform/charset.h"
#include "platform/control_bytes.h"
#include "platform/cp437.h"
#include "platform/fold.h"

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
struct LetterKey {
  unsigned char final_byte;
  PcKey key;
};
constexpr LetterKey letter_keys[] = {
    {'A', PcKey::up},     {'B', PcKey::down}, {'C', PcKey::right}, {'D', PcKey::left},
    {'E', PcKey::centre}, {'F', PcKey::end},  {'H', PcKey::home},  {'P', PcKey::f1},
    {'Q', PcKey::f2},     {'R', PcKey::f3},   {'S', PcKey::f4},
};

std::optional<PcKey> letter_key(unsigned char final_byte) {
  for (const LetterKey& row : letter_keys)
    if (row.final_byte == final_byte) return row.key;
  return std::nullopt;
}

// rxvt's arrows with a modifier end in a lower-case letter.
std::optional<PcKey> lower_letter_arrow(unsigned char final_byte) {
  if (final_byte < 'a' || final_byte > 'd') return std::nullopt;
  return letter_key(fold_byte(final_byte));
}

// The VT220 key numbers of CSI n ~. Numbers 25-34 (the VT220's F13-F20) carry Shift: they are
// Shift+F1 to Shift+F8 on most terminals, Shift+F3 to Shift+F10 on rxvt.
struct VtKey {
  int number;
  PcKey key;           // on most terminals
  PcKey rxvt_key;      // on rxvt
  unsigned modifiers;  // that the number carries
};
constexpr VtKey vt_keys[] = {
    {1, PcKey::home, PcKey::home, 0},       {2, PcKey::insert, PcKey::insert, 0},
    {3, PcKey::del, PcKey::del, 0},         {4, PcKey::end, PcKey::end, 0},
    {5, PcKey::page_up, PcKey::page_up, 0}, {6, PcKey::page_down, PcKey::page_down, 0},
    {7, PcKey::home, PcKey::home, 0},       {8, PcKey::end, PcKey::end, 0},
    {11, PcKey::f1, PcKey::f1, 0},          {12, PcKey::f2, PcKey::f2, 0},
    {13, PcKey::f3, PcKey::f3, 0},          {14, PcKey::f4, PcKey::f4, 0},
    {15, PcKey::f5, PcKey::f5, 0},          {17, PcKey::f6, PcKey::f6, 0},
    {18, PcKey::f7, PcKey::f7, 0},          {19, PcKey::f8, PcKey::f8, 0},
    {20, PcKey::f9, PcKey::f9, 0},          {21, PcKey::f10, PcKey::f10, 0},
    {23, PcKey::f11, PcKey::f11, 0},        {24, PcKey::f12, PcKey::f12, 0},
    {25, PcKey::f1, PcKey::f3, mod_shift},  {26, PcKey::f2, PcKey::f4, mod_shift},
    {28, PcKey::f3, PcKey::f5, mod_shift},  {29, PcKey::f4, PcKey::f6, mod_shift},
    {31, PcKey::f5, PcKey::f7, mod_shift},  {32, PcKey::f6, PcKey::f8, mod_shift},
    {33, PcKey::f7, PcKey::f9, mod_shift},  {34, PcKey::f8, PcKey::f10, mod_shift},
};

const VtKey* vt_key(int number) {
  for (const VtKey& row : vt_keys)
    if (row.number == number) return &row;
  return nullptr;
}

// What the last byte of rxvt's CSI n $ / ^ / @ adds.
struct FinalModifiers {
  unsigned char final_byte;
  unsigned modifiers;
};
constexpr FinalModifiers vt_final_bytes[] = {
    {'$', mod_shift},
    {'^', mod_ctrl},
    {'@', mod_ctrl | mod_shift},
};

unsigned vt_final_modifiers(unsigned char final_byte) {
  for (const FinalModifiers& row : vt_final_bytes)
    if (row.final_byte == final_byte) return row.modifiers;
  return 0;
}

// Alt with a control key that the PC gives a scan code of its own.
struct AltControl {
  unsigned char key;
  int scan_code;
};
constexpr AltControl alt_controls[] = {
    {control::carriage_return, alt_enter_scan_code},
    {control::backspace, alt_backspace_scan_code},
    {control::del, alt_backspace_scan_code},
    {control::tab, alt_tab_scan_code},
};

// The scan code of Alt with the control key, 0 when the PC gives it none.
int alt_control_scan_code(unsigned char key) {
  for (const AltControl& row : alt_controls)
    if (row.key == key) return row.scan_code;
  return 0;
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
    if (byte != control::escape && utf8_sequence_length(byte) < 2) {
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
  if (length_ < utf8_sequence_length(partial_[0])) return;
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
  if (const int code = alt_control_scan_code(key); code != 0) {
    deliver_scan(code);
  } else if (key < 0x20 || key > 0x7F) {
    escape_alone_then_rest(1);
    return;
  } else if (const int alt_code = pc_alt_scan_code(key); alt_code != 0) {
    deliver_scan(alt_code);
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
  const std::optional<PcKey> arrow = lower_letter_arrow(p.final_byte);
  if (const std::optional<PcKey> key = letter_key(p.final_byte)) {
    if (p.value(0) > 1) return;  // CSI 1;5A is a key, CSI 2A is not
    deliver_scan(pc_scan_code(*key, extra_modifiers | modifier_bits(p.value(1))));
  } else if (arrow && p.count == 0) {
    deliver_scan(pc_scan_code(*arrow, extra_modifiers | mod_shift));
  } else if (p.final_byte == 'Z' && p.value(0) <= 1) {
    deliver_scan(shift_tab_scan_code);
  } else if (p.final_byte == '~' || vt_final_modifiers(p.final_byte) != 0) {
    const VtKey* const vt = vt_key(p.value(0));
    if (vt == nullptr) return;
    const unsigned modifiers = extra_modifiers | vt_final_modifiers(p.final_byte) |
                               modifier_bits(p.value(1)) | vt->modifiers;
    deliver_scan(pc_scan_code(dialect_ == KeyDialect::rxvt ? vt->rxvt_key : vt->key, modifiers));
  }
}

void KeyDecoder::resolve_ss3(std::size_t body, unsigned extra_modifiers) {
  const Parameters p = parse_parameters(partial_.data() + body, length_ - body);
  if (!p.digits_only) return;
  // Old forms put the modifier alone before the letter (SS3 5 A); newer ones as CSI does.
  const int modifier = p.count >= 2 ? p.value(1) : p.value(0);
  const std::optional<PcKey> arrow = lower_letter_arrow(p.final_byte);
  if (const std::optional<PcKey> key = letter_key(p.final_byte)) {
    deliver_scan(pc_scan_code(*key, extra_modifiers | modifier_bits(modifier)));
  } else if (arrow && p.count == 0) {
    deliver_scan(pc_scan_code(*arrow, extra_modifiers | mod_ctrl));
  } else if (const unsigned char c = keypad_character(p.final_byte); c != 0 && p.count == 0) {
    deliver_byte(c);
  }
}

// A whole sequence gives the byte of the upper half of code page 437 that shows its character;
// one the page does not show there, and one that is no character (an overlong form, a
// surrogate, beyond U+10FFFF), is dropped.
void KeyDecoder::resolve_utf8() {
  const Utf8Sequence sequence =
      decode_utf8(reinterpret_cast<const char*>(partial_.data()), length_);
  if (sequence.length == 0) return;
  const int byte = cp437_byte_for(sequence.code_point);
  if (byte >= 128) deliver_byte(static_cast<unsigned char>(byte));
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
