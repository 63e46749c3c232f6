/*
 * Rewrites bytes in place over a given length, so a NUL does not end the work; blank_underscores
 * also returns how many it changed.
 */
#include "search/fold.h"

namespace quarl {

void fold_upper(char* text, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    text[i] = fold_byte(text[i]);
}

int blank_underscores(char* text, std::size_t length) {
  int count = 0;
  for (std::size_t i = 0; i < length; ++i) {
    if (text[i] == '_') {
      text[i] = ' ';
      ++count;
    }
  }
  return count;
}

}  // namespace quarl
