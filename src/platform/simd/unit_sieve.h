#pragma once

// What the vector kernels look for: a unit's sieve and its forms (see line_kernels.h).

#include <cstddef>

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
};

}  // namespace quarl
