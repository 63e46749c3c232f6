#pragma once

namespace quarl {

// The cursor, editing and function keys of the PC keyboard that the terminal reports as
// sequences, and the modifiers held with them.
enum class PcKey {
  f1,
  f2,
  f3,
  f4,
  f5,
  f6,
  f7,
  f8,
  f9,
  f10,
  f11,
  f12,
  home,
  up,
  page_up,
  left,
  centre,
  right,
  end,
  down,
  page_down,
  insert,
  del,
};

// Modifier bits, as xterm counts them in its modifier parameter (parameter - 1); its Meta bit
// counts as Alt.
inline constexpr unsigned mod_shift = 1;
inline constexpr unsigned mod_alt = 2;
inline constexpr unsigned mod_ctrl = 4;
inline constexpr unsigned mod_meta = 8;

// The PC keyboard's scan code for a key with modifiers: Alt wins over Ctrl, Ctrl over Shift,
// as in the BIOS; a combination the PC has no code for gives the key's unshifted code (Shift+Home
// is Home).
int pc_scan_code(PcKey key, unsigned modifiers);

// The scan code of Alt with a printable key (Alt+Q 16, Alt+1 120, Alt+= 131, Alt+[ 26), either
// case of a letter; 0 when the PC has none.
int pc_alt_scan_code(unsigned char key);

inline constexpr int shift_tab_scan_code = 15;
inline constexpr int alt_backspace_scan_code = 14;
inline constexpr int alt_enter_scan_code = 28;
inline constexpr int alt_tab_scan_code = 165;
inline constexpr int ctrl_at_scan_code = 3;  // Ctrl+2 (Ctrl+Space): the NUL byte

}  // namespace quarl
