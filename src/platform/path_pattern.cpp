/*
 * Cuts a typed path at its slashes in one pass, keeping backslashes in each piece until the piece
 * is complete and can be classed as `**`, wildcard or literal.
 */
#include "platform/path_pattern.h"

#include "platform/assertion.h"
#include "platform/wildcard_match.h"

namespace quarl {
namespace {

PathComponent component_of(std::string_view text) {
  // Compared with its quotes still in, so `\**` is not taken for any depth of folders.
  if (text == "**") return {PathComponent::Kind::any_folders, std::string(text)};
  if (holds_wildcard(text)) return {PathComponent::Kind::wildcard, std::string(text)};
  return {PathComponent::Kind::literal, literal_name(text)};
}

void add_component(PathPattern& pattern, std::string_view text) {
  // Leading, doubled and trailing slashes leave empty pieces: `/a//b/` gives just `a` and `b`.
  if (!text.empty()) pattern.components.push_back(component_of(text));
}

}  // namespace

PathPattern split_path_pattern(std::string_view value) {
  QUARL_ASSERT(!value.empty(), "an empty value names no path");
  PathPattern pattern;
  if (value.starts_with('/'))
    pattern.root.push_back('/');  // not = "/", a false -Wrestrict of g++ 12
  pattern.ends_in_slash = value.ends_with('/');
  std::string text;
  for (std::size_t at = 0; at < value.size(); ++at) {
    const bool quoted = value[at] == '\\' && at + 1 < value.size();
    if (quoted && value[at + 1] == '/') continue;  // the '/' still ends the component
    if (value[at] == '/') {
      add_component(pattern, text);
      text.clear();
      continue;
    }
    // Stepping over the quoted byte keeps a second backslash from quoting what follows: in `a\\/b`
    // the '/' still splits, and both backslashes stay in the first piece.
    if (quoted) text.push_back(value[at++]);  // the backslash stays with the byte it quotes
    text.push_back(value[at]);
  }
  add_component(pattern, text);
  return pattern;
}

}  // namespace quarl
