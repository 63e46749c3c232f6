#include "platform/wildcard_match.h"

#include <cstddef>

namespace quarl {
namespace {

constexpr std::size_t not_closed = std::string_view::npos;

bool in(unsigned char byte, unsigned char low, unsigned char high) {
  return low <= byte && byte <= high;
}

// Whether byte belongs to the named class of the C locale; no byte belongs to an unknown one.
bool class_holds(std::string_view name, unsigned char b) {
  const bool lower = in(b, 'a', 'z'), upper = in(b, 'A', 'Z'), digit = in(b, '0', '9');
  const bool graph = in(b, 0x21, 0x7E);
  if (name == "alnum") return lower || upper || digit;
  if (name == "alpha") return lower || upper;
  if (name == "blank") return b == ' ' || b == '\t';
  if (name == "cntrl") return b < 0x20 || b == 0x7F;
  if (name == "digit") return digit;
  if (name == "graph") return graph;
  if (name == "lower") return lower;
  if (name == "print") return graph || b == ' ';
  if (name == "punct") return graph && !lower && !upper && !digit;
  if (name == "space") return b == ' ' || in(b, '\t', '\r');
  if (name == "upper") return upper;
  if (name == "xdigit") return digit || in(b, 'a', 'f') || in(b, 'A', 'F');
  return false;
}

// A `[:name:]`, `[=c=]` or `[.c.]` at `at` in a set: its mark (':', '=' or '.'), the text
// between the marks and where it ends. mark is 0 when there is none at `at`.
struct BracketedMember {
  char mark = 0;
  std::string_view name;
  std::size_t end = 0;
};

BracketedMember bracketed_member(std::string_view set, std::size_t at) {
  if (at + 1 >= set.size() || set[at] != '[') return {};
  const char mark = set[at + 1];
  if (mark != ':' && mark != '=' && mark != '.') return {};
  const char closing[] = {mark, ']'};
  const std::size_t close = set.find(std::string_view(closing, 2), at + 2);
  if (close == std::string_view::npos) return {};
  return {mark, set.substr(at + 2, close - at - 2), close + 2};
}

// One byte of a set (a byte, a quoted byte or `[.c.]`) at `at`: the byte, whether there is one
// (a `[.ab.]` names none), and where it ends.
struct SetByte {
  unsigned char byte = 0;
  bool valid = true;
  std::size_t end = 0;
};

SetByte set_byte(std::string_view set, std::size_t at) {
  const BracketedMember member = bracketed_member(set, at);
  if (member.mark == '.') {
    const bool one = member.name.size() == 1;
    return {one ? static_cast<unsigned char>(member.name[0]) : static_cast<unsigned char>(0), one,
            member.end};
  }
  if (set[at] == '\\' && at + 1 < set.size())
    return {static_cast<unsigned char>(set[at + 1]), true, at + 2};
  return {static_cast<unsigned char>(set[at]), true, at + 1};
}

// The set whose '[' stands at `open`: where it ends (just past its ']', not_closed when it has
// none in the component) and whether it takes the byte (negation applied).
struct SetScan {
  std::size_t end = not_closed;
  bool takes = false;
};

SetScan scan_set(std::string_view component, std::size_t open, unsigned char byte) {
  std::size_t at = open + 1;
  bool negated = false;
  if (at < component.size() && (component[at] == '!' || component[at] == '^')) {
    negated = true;
    ++at;
  }
  bool holds = false;
  for (bool first = true; at < component.size(); first = false) {
    if (component[at] == ']' && !first) return {at + 1, holds != negated};
    const BracketedMember member = bracketed_member(component, at);
    if (member.mark == ':' || member.mark == '=') {
      if (member.mark == ':') holds |= class_holds(member.name, byte);
      if (member.mark == '=')
        holds |= member.name.size() == 1 && byte == static_cast<unsigned char>(member.name[0]);
      at = member.end;
      continue;
    }
    const SetByte low = set_byte(component, at);
    at = low.end;
    if (at + 1 < component.size() && component[at] == '-' && component[at + 1] != ']') {
      const SetByte high = set_byte(component, at + 1);
      at = high.end;
      holds |= low.valid && high.valid && in(byte, low.byte, high.byte);
    } else {
      holds |= low.valid && byte == low.byte;
    }
  }
  return {};
}

// The token at `at`, which is not a `*`, held against one byte of the name: whether it takes
// the byte and where the next token starts.
struct TokenStep {
  bool takes;
  std::size_t next;
};

TokenStep step_token(std::string_view component, std::size_t at, char byte) {
  const char c = component[at];
  if (c == '?') return {true, at + 1};
  if (c == '[') {
    const SetScan set = scan_set(component, at, static_cast<unsigned char>(byte));
    if (set.end != not_closed) return {set.takes, set.end};
  }
  if (c == '\\' && at + 1 < component.size()) return {component[at + 1] == byte, at + 2};
  return {c == byte, at + 1};
}

bool starts_with_typed_dot(std::string_view component) {
  return component.starts_with('.') || component.starts_with("\\.");
}

}  // namespace

bool holds_wildcard(std::string_view component) {
  for (std::size_t at = 0; at < component.size(); ++at) {
    const char c = component[at];
    if (c == '*' || c == '?') return true;
    if (c == '[' && scan_set(component, at, 0).end != not_closed) return true;
    if (c == '\\') ++at;
  }
  return false;
}

bool matches_wildcard(std::string_view component, std::string_view name) {
  if (name.starts_with('.') && !starts_with_typed_dot(component)) return false;
  // Every token but `*` takes exactly one byte, so on a mismatch it is enough to let the last
  // `*` seen take one byte more: an earlier `*` could take no more than it can.
  std::size_t at = 0, taken = 0;
  std::size_t after_star = not_closed, star_taken_to = 0;
  while (taken < name.size()) {
    if (at < component.size() && component[at] == '*') {
      after_star = ++at;
      star_taken_to = taken;
      continue;
    }
    if (at < component.size()) {
      const TokenStep step = step_token(component, at, name[taken]);
      if (step.takes) {
        at = step.next;
        ++taken;
        continue;
      }
    }
    if (after_star == not_closed) return false;
    at = after_star;
    taken = ++star_taken_to;
  }
  while (at < component.size() && component[at] == '*')
    ++at;
  return at == component.size();
}

std::string literal_name(std::string_view component) {
  std::string name;
  name.reserve(component.size());
  for (std::size_t at = 0; at < component.size(); ++at) {
    if (component[at] == '\\' && at + 1 < component.size()) ++at;
    name.push_back(component[at]);
  }
  return name;
}

}  // namespace quarl
