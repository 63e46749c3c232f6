#include "console/pc_keys.h"

#include <array>
#include <cstring>

#include "platform/fold.h"

namespace quarl {
namespace {

struct ScanCodes {
  unsigned char unshifted, shift, ctrl, alt;  // 0: the PC has no code for that combination
};

// In the order of PcKey.
constexpr std::array<ScanCodes, 23> key_codes = {{
    {59, 84, 94, 104},     // F1
    {60, 85, 95, 105},     // F2
    {61, 86, 96, 106},     // F3
    {62, 87, 97, 107},     // F4
    {63, 88, 98, 108},     // F5
    {64, 89, 99, 109},     // F6
    {65, 90, 100, 110},    // F7
    {66, 91, 101, 111},    // F8
    {67, 92, 102, 112},    // F9
    {68, 93, 103, 113},    // F10
    {133, 135, 137, 139},  // F11
    {134, 136, 138, 140},  // F12
    {71, 0, 119, 151},     // Home
    {72, 0, 141, 152},     // Up
    {73, 0, 132, 153},     // Page Up
    {75, 0, 115, 155},     // Left
    {76, 0, 143, 0},       // the centre key of the keypad (5)
    {77, 0, 116, 157},     // Right
    {79, 0, 117, 159},     // End
    {80, 0, 145, 160},     // Down
    {81, 0, 118, 161},     // Page Down
    {82, 0, 146, 162},     // Insert
    {83, 0, 147, 163},     // Delete
}};

// The keys of each row of the main block, left to right, with the scan code of its first key;
// Alt gives their scan codes, which run on along a row.
struct KeyRow {
  const char* keys;
  int first_code;
};
constexpr std::array<KeyRow, 4> alt_rows = {{
    {"QWERTYUIOP[]", 16},
    {"ASDFGHJKL;'`", 30},
    {"\\ZXCVBNM,./", 43},
    {"1234567890-=", 120},
}};

}  // namespace

int pc_scan_code(PcKey key, unsigned modifiers) {
  const ScanCodes& codes = key_codes[static_cast<std::size_t>(key)];
  int code = 0;
  if ((modifiers & (mod_alt | mod_meta)) != 0) {
    code = codes.alt;
  } else if ((modifiers & mod_ctrl) != 0) {
    code = codes.ctrl;
  } else if ((modifiers & mod_shift) != 0) {
    code = codes.shift;
  }
  return code != 0 ? code : codes.unshifted;
}

int pc_alt_scan_code(unsigned char key) {
  key = fold_byte(key);  // the rows hold the letters in upper case
  if (key == 0) return 0;
  for (const KeyRow& row : alt_rows) {
    const char* found = std::strchr(row.keys, key);
    if (found != nullptr) return row.first_code + static_cast<int>(found - row.keys);
  }
  return 0;
}

}  // namespace quarl
