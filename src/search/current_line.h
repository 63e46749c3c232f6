#pragma once

#include <cstddef>
#include <string_view>

namespace quarl {

// One read stores at most 511 bytes and a NUL.
inline constexpr std::size_t line_buffer_size = 512;

// The line being handled, as read and as compared. Its text ends at its first NUL byte: what
// follows it, the LF too, is dropped.
struct CurrentLine {
  char text[line_buffer_size] = {};     // as read, with its LF when it had one; NUL-terminated
  char compare[line_buffer_size] = {};  // the compare copy, made by make_compare_copy
  std::size_t length = 0;               // bytes of text (and of compare) before the NUL

  std::string_view as_read() const { return {text, length}; }
  std::string_view compared() const { return {compare, length}; }

  // Fills compare from text: folded to upper case (a-z only) unless case_sensitive, with every
  // underscore a blank when blank_underscores.
  void make_compare_copy(bool case_sensitive, bool blank_underscores);
};

}  // namespace quarl
