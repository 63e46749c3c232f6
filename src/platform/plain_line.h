#pragma once

#include <cstddef>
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

}  // namespace quarl
