#pragma once

namespace quarl {

// Byte rules, never the locale's: folding changes a-z to A-Z and nothing else (the units and
// lines compared without case, the letters of switches and keys), and a word character is an
// ASCII letter or digit (the underscore, punctuation and bytes 128-255 are boundaries).
constexpr char fold_byte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The fold of a byte held as a key code or an unsigned byte.
constexpr unsigned char fold_byte(unsigned char c) {
  return static_cast<unsigned char>(fold_byte(static_cast<char>(c)));
}

constexpr bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace quarl
