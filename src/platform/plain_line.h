#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>

namespace quarl {

// A line with its end, as the scan hands it on: a line as read (its CRs dropped, its LF kept
// when it had one), a plain line's raw bytes (whose LF may have a CR just before it, which
// belongs to the line end), or a record (CR LF). Made once, where the line is handed on: its text
// and its end are told apart here alone, so that no reader of it applies the CR LF rule again.
struct PlainLine {
  std::string_view text;  // without its line end
  std::string_view end;   // "\n", "\r\n", or empty: a piece, or a last line without LF

  static PlainLine of(std::string_view line) {
    if (line.empty() || line.back() != '\n') return {line, {}};
    const std::size_t end = line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1;
    return {line.substr(0, line.size() - end), line.substr(line.size() - end)};
  }
  bool ends_with_lf() const { return !end.empty(); }
  bool ends_with_cr_lf() const { return end.size() == 2; }
};

// Where the line of lines that ends at end (one past its LF) begins: one past the LF before it,
// or 0.
inline std::size_t start_of_line_ending_at(std::string_view lines, std::size_t end) {
  const void* lf = end > 1 ? ::memrchr(lines.data(), '\n', end - 1) : nullptr;
  return lf == nullptr ? 0
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - lines.data()) + 1;
}

}  // namespace quarl
