#pragma once

namespace quarl {

// Byte rules, never the locale's: folding changes a-z and nothing else, and a word character
// is an ASCII letter or digit (the underscore, punctuation and bytes 128-255 are boundaries).
inline char fold_byte(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}

inline bool is_word_byte(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

}  // namespace quarl
