#pragma once

#include <cstddef>
#include <string_view>

#include "platform/dos_text_reader.h"
#include "search/compare_bytes.h"

namespace quarl {

// One read stores a piece of at most DosTextReader::piece_length bytes and a NUL.
inline constexpr std::size_t line_buffer_size = DosTextReader::piece_length + 1;

// The line being handled, as read and as compared. Its text ends at its first NUL byte: what
// follows it, the LF too, is dropped.
struct CurrentLine {
  char text[line_buffer_size] = {};     // as read, with its LF when it had one; NUL-terminated
  char compare[line_buffer_size] = {};  // the compare copy, made by make_compare_copy
  std::size_t length = 0;               // bytes of text (and of compare) before the NUL

  std::string_view as_read() const { return {text, length}; }
  std::string_view compared() const { return {compare, length}; }

  // Fills compare from text, each byte turned into its compare byte.
  void make_compare_copy(const CompareBytes& compare_bytes) {
    compare_bytes.copy(text, compare, length);
    compare[length] = '\0';
  }
};

}  // namespace quarl
