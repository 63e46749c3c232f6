#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarl {

// One component of a path read as a wildcard path (see wildcard_match.h for how a component
// matches a name).
struct PathComponent {
  enum class Kind : unsigned char {
    literal,      // no wildcard: the one name in text, its quotes taken out
    wildcard,     // text as typed, matched against each name of its folder
    any_folders,  // `**` alone: any depth of folders not beginning with '.', none included
  };
  Kind kind = Kind::literal;
  std::string text;
};

// A path read component by component: where the matching starts ("/" for an absolute path,
// empty for the current folder) and the components to match from there.
struct PathPattern {
  std::string root;
  std::vector<PathComponent> components;
  bool ends_in_slash = false;  // what it matches can only be folders
};

// Reads value as a wildcard path: split at each '/' (a backslash before a '/' is dropped, as no
// name holds a '/'), empty components left out. Value must not be empty.
PathPattern split_path_pattern(std::string_view value);

}  // namespace quarl
