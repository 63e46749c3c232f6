#pragma once

#include <cstddef>

#include "platform/fold.h"

namespace quarl {

// What each byte of a line becomes in its compare copy, the one statement of that rule: it is
// folded to upper case (see fold_byte) unless the comparison is case-sensitive, and an
// underscore becomes a blank when a search unit holds more than one underscore. The compare
// copy is made through it, so are the units' forms, and the patterns that look for a unit in
// a line's raw bytes read those bytes through it.
class CompareBytes {
 public:
  CompareBytes(bool case_sensitive, bool blank_underscores);

  // The compare byte of a raw byte.
  unsigned char operator[](unsigned char byte) const { return table_[byte]; }
  // to[i] becomes the compare byte of from[i] for the first length bytes; to may be from.
  void copy(const char* from, char* to, std::size_t length) const {
    // The rule itself rather than the table: the compiler makes vector code of it, several
    // times faster on a line than a lookup per byte. (The settings are read once, as writes
    // through to might otherwise change them for all the compiler knows.)
    const bool case_sensitive = case_sensitive_;
    const bool blank_underscores = blank_underscores_;
    for (std::size_t i = 0; i < length; ++i)
      to[i] = compare_byte(from[i], case_sensitive, blank_underscores);
  }

 private:
  static char compare_byte(char byte, bool case_sensitive, bool blank_underscores) {
    const char folded = case_sensitive ? byte : fold_byte(byte);
    return blank_underscores && folded == '_' ? ' ' : folded;
  }

  bool case_sensitive_;
  bool blank_underscores_;
  unsigned char table_[256];  // compare_byte of every byte
};

}  // namespace quarl
