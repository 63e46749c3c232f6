#pragma once

// A plain model of the wildcards of one path component (platform/wildcard_match.h), sharing no
// code with it: the component is first made into tokens, each set of a bracket expression a
// table of the 256 bytes it takes, and a name is then matched by filling a table of which
// tail of the component matches which tail of the name. For the unit tests and the fuzz target.

#include <bitset>
#include <cctype>
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarl::wildcard_reference {

struct Token {
  bool star = false;   // `*`; else one byte of `bytes`
  bool typed = false;  // a byte typed as itself (or quoted), not `?` or a set
  std::bitset<256> bytes;
};

inline unsigned byte_at(std::string_view text, std::size_t at) {
  return static_cast<unsigned char>(text[at]);
}

// The bytes of a class as the C library has them in the C locale, which has none from 128 on.
inline std::bitset<256> class_bytes(std::string_view name) {
  std::bitset<256> bytes;
  for (int b = 0; b < 128; ++b) {
    bool in = false;
    if (name == "alnum") in = std::isalnum(b);
    if (name == "alpha") in = std::isalpha(b);
    if (name == "blank") in = std::isblank(b);
    if (name == "cntrl") in = std::iscntrl(b);
    if (name == "digit") in = std::isdigit(b);
    if (name == "graph") in = std::isgraph(b);
    if (name == "lower") in = std::islower(b);
    if (name == "print") in = std::isprint(b);
    if (name == "punct") in = std::ispunct(b);
    if (name == "space") in = std::isspace(b);
    if (name == "upper") in = std::isupper(b);
    if (name == "xdigit") in = std::isxdigit(b);
    bytes[b] = in;
  }
  return bytes;
}

// At `at`: "[" mark text mark "]" with mark one of ":=.", as (mark, text, end), else mark 0.
struct Marked {
  char mark = 0;
  std::string text;
  std::size_t end = 0;
};

inline Marked marked_at(std::string_view p, std::size_t at) {
  Marked marked;
  if (at + 1 >= p.size() || p[at] != '[' ||
      std::string_view(":=.").find(p[at + 1]) == std::string_view::npos)
    return marked;
  for (std::size_t close = at + 2; close + 1 < p.size(); ++close) {
    if (p[close] == p[at + 1] && p[close + 1] == ']') {
      marked.mark = p[at + 1];
      marked.text = std::string(p.substr(at + 2, close - at - 2));
      marked.end = close + 2;
      return marked;
    }
  }
  return marked;
}

// One end of a range at `at`: its byte (-1 for a `[.ab.]`, which names none) and its end.
inline std::pair<int, std::size_t> range_end_at(std::string_view p, std::size_t at) {
  const Marked marked = marked_at(p, at);
  if (marked.mark == '.')
    return {marked.text.size() == 1 ? byte_at(marked.text, 0) : -1, marked.end};
  if (p[at] == '\\' && at + 1 < p.size()) return {static_cast<int>(byte_at(p, at + 1)), at + 2};
  return {static_cast<int>(byte_at(p, at)), at + 1};
}

// The set that opens at `open`, and the index just past it; 0 when it is not closed.
inline std::pair<std::bitset<256>, std::size_t> set_at(std::string_view p, std::size_t open) {
  std::bitset<256> bytes;
  std::size_t at = open + 1;
  const bool negated = at < p.size() && (p[at] == '!' || p[at] == '^');
  if (negated) ++at;
  const std::size_t first = at;
  while (at < p.size()) {
    if (p[at] == ']' && at != first) return {negated ? ~bytes : bytes, at + 1};
    const Marked marked = marked_at(p, at);
    if (marked.mark == ':') {
      bytes |= class_bytes(marked.text);
      at = marked.end;
      continue;
    }
    if (marked.mark == '=') {
      if (marked.text.size() == 1) bytes.set(byte_at(marked.text, 0));
      at = marked.end;
      continue;
    }
    const auto [low, after_low] = range_end_at(p, at);
    at = after_low;
    if (at + 1 < p.size() && p[at] == '-' && p[at + 1] != ']') {
      const auto [high, after_high] = range_end_at(p, at + 1);
      at = after_high;
      for (int b = low; low >= 0 && b <= high; ++b)
        bytes.set(static_cast<std::size_t>(b));
    } else if (low >= 0) {
      bytes.set(static_cast<std::size_t>(low));
    }
  }
  return {bytes, 0};
}

inline std::vector<Token> tokens_of(std::string_view p) {
  std::vector<Token> tokens;
  for (std::size_t at = 0; at < p.size();) {
    Token token;
    const auto [set, after_set] =
        p[at] == '[' ? set_at(p, at) : std::pair{std::bitset<256>(), std::size_t{0}};
    if (p[at] == '*') {
      token.star = true;
      ++at;
    } else if (p[at] == '?') {
      token.bytes.set();
      ++at;
    } else if (after_set != 0) {
      token.bytes = set;
      at = after_set;
    } else {
      if (p[at] == '\\' && at + 1 < p.size()) ++at;
      token.typed = true;
      token.bytes.set(byte_at(p, at));
      ++at;
    }
    tokens.push_back(token);
  }
  return tokens;
}

// Whether name matches component, by the table of tails.
inline bool matches(std::string_view component, std::string_view name) {
  const std::vector<Token> tokens = tokens_of(component);
  if (!name.empty() && name[0] == '.') {
    if (tokens.empty() || !tokens[0].typed || !tokens[0].bytes.test('.')) return false;
  }
  const std::size_t t = tokens.size(), n = name.size();
  // tail[i][j]: tokens from i match the name from j.
  std::vector<std::vector<bool>> tail(t + 1, std::vector<bool>(n + 1, false));
  tail[t][n] = true;
  for (std::size_t i = t; i-- > 0;) {
    for (std::size_t j = n + 1; j-- > 0;) {
      if (tokens[i].star)
        tail[i][j] = tail[i + 1][j] || (j < n && tail[i][j + 1]);
      else
        tail[i][j] = j < n && tokens[i].bytes.test(byte_at(name, j)) && tail[i + 1][j + 1];
    }
  }
  return tail[0][0];
}

// Whether component holds a wildcard: a token that is not a typed byte.
inline bool holds_wildcard(std::string_view component) {
  for (const Token& token : tokens_of(component))
    if (!token.typed) return true;
  return false;
}

}  // namespace quarl::wildcard_reference
