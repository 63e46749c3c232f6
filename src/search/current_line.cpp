/*
 * Copies the line together with its NUL, then folds and blanks the copy in place, leaving the text
 * as read.
 */
#include "search/current_line.h"

#include <cstring>

#include "search/fold.h"

namespace quarl {

void CurrentLine::make_compare_copy(bool case_sensitive, bool blank_underscores) {
  std::memcpy(compare, text, length + 1);
  if (!case_sensitive) fold_upper(compare, length);
  if (blank_underscores) quarl::blank_underscores(compare, length);
}

}  // namespace quarl
