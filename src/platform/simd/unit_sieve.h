#pragma once

// What the vector kernels look for: a unit's sieve and its forms (see line_kernels.h).

#include <cstddef>
#include <cstdint>

namespace quarl {

// Two bytes of a search unit, at two offsets within it, of which a place in the text must
// hold one each for the unit to be able to stand there. Each byte may be one of two values, one
// and other; a byte passes when it equals them once the bits in which they differ are set. That
// is exactly the two values when they differ in one bit at most (a letter in its two cases, or
// one value twice), and more bytes than these otherwise (a blank or an underscore).
struct BytePair {
  std::size_t offset = 0;
  unsigned char one = 0;
  unsigned char other = 0;
};
struct UnitSieve {
  BytePair first;
  BytePair second;
  std::size_t span = 1;  // the unit's length: it must fit in the text from the place on
};

// A unit's forms as a text's raw bytes are checked for them: a place holds a form when each of
// the bytes from it on, read through `compared` (what a byte becomes in the text compared),
// equals the form's byte there.
struct UnitForms {
  static constexpr std::size_t most_length = 79;
  unsigned char compared[256] = {};
  char form[2][most_length] = {};
  std::size_t length = 0;  // of each form
  int count = 0;           // 1 or 2
  // Where the unit has one form and the raw bytes that hold each of its places are one value, or
  // two that differ in one bit (a letter in its two cases), a place holds it when each 8 bytes
  // from it on, their word_bits set, equal word_values in the bytes word_kept keeps (see
  // compare_in_words).
  static constexpr std::size_t most_words = (most_length + 7) / 8;
  bool in_words = false;
  std::uint64_t word_bits[most_words] = {};
  std::uint64_t word_values[most_words] = {};
  std::uint64_t word_kept[most_words] = {};
};

// Sets the forms' words (and in_words) from their bytes and `compared`, where the forms can be
// compared in words; in_words false where they cannot.
void compare_in_words(UnitForms& forms);

}  // namespace quarl
