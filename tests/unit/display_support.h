#pragma once

// Reading the console model's screen in tests: row texts, colours and whole runs of the
// program with a scripted console.

#include <climits>
#include <regex>
#include <string>
#include <vector>

#include "console/console.h"
#include "platform/cp437.h"
#include "run_support.h"

namespace quarl::display_test {

// A key read only by a wait (the pager, the io error report), never by a scan line's poll.
inline constexpr long at_a_wait = LONG_MAX;

// The bytes of screen row y (from 1) as code page 437 shows them, trailing blanks dropped; '?'
// for a character of no byte.
inline std::string row(const Grid& grid, int y) {
  std::string text;
  for (const Cell& cell : grid[y - 1]) {
    const int byte = cp437_byte_for(cell.glyph);
    text.push_back(byte < 0 ? '?' : static_cast<char>(byte));
  }
  return text.erase(text.find_last_not_of(' ') + 1);
}

// The colours of columns from to to of row y, one hexadecimal digit a cell.
inline std::string colours(const Grid& grid, int y, int from, int to) {
  std::string digits;
  for (int x = from; x <= to; ++x)
    digits.push_back("0123456789ABCDEF"[grid[y - 1][x - 1].colour]);
  return digits;
}

// Text drawn in pieces of one colour each: what the pieces give on the screen, as text and as
// colour digits, for comparing with row() and colours().
struct Painted {
  std::string text;
  std::string colours;
};
inline Painted paint(const std::vector<std::pair<std::string, int>>& pieces) {
  Painted painted;
  for (const auto& [text, colour] : pieces) {
    painted.text += text;
    painted.colours += std::string(text.size(), "0123456789ABCDEF"[colour]);
  }
  return painted;
}

// Texts placed at the given columns (from 1) of an otherwise blank row, trailing blanks dropped.
inline std::string at_columns(const std::vector<std::pair<int, std::string>>& texts) {
  std::string line;
  for (const auto& [column, text] : texts) {
    const auto at = static_cast<std::size_t>(column - 1);
    if (line.size() < at + text.size()) line.resize(at + text.size(), ' ');
    line.replace(at, text.size(), text);
  }
  return line.erase(line.find_last_not_of(' ') + 1);
}

// The totals line of a footer, "I=... K=n", or "<no footer>".
inline std::string totals(const std::string& file) {
  const auto at = file.rfind("I=");
  if (at == std::string::npos) return "<no footer>";
  return file.substr(at, file.find('\r', at) - at);
}

inline std::string mask_elapsed(const std::string& text) {
  static const std::regex elapsed("Scan took [0-9]+ min\\. [0-9]+ sec\\.");
  return std::regex_replace(text, elapsed, "<elapsed>");
}

// Lines "cat 01" to "cat NN", each with CR LF.
inline std::string numbered_cats(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i)
    text += std::string("cat ") + (i < 10 ? "0" : "") + std::to_string(i) + "\r\n";
  return text;
}

}  // namespace quarl::display_test
