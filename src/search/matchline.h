#pragma once

#include <optional>
#include <string_view>

#include "search/search_unit.h"

namespace quarl {

// Where the match decision found each unit in the compare line: the index of the first
// occurrence of the first of its forms that occurs (-1 for a unit not looked for).
struct UnitHits {
  int first = -1;
  int second = -1;
};

// The match decision. Each unit's forms are tried in their order, and the first form that
// occurs gives the unit's place; unit 2 is looked for only once unit 1 was found, and the two
// may stand in either order, overlap or coincide. An empty unit occurs at index 0. In an
// exclusion-only run a line matches when neither form of the exclusion unit occurs, with no
// hits. Nothing when the line does not match.
std::optional<UnitHits> matchline(const SearchUnits& units, std::string_view compare_line);

// True when the occurrence of length bytes at index at stands as a whole word: the bytes just
// before and after it are no ASCII letters or digits (the line's start and end count as
// boundaries), whatever the unit's own first and last bytes are.
bool stands_as_word(std::string_view compare_line, int at, std::size_t length);

// True when the line holds either form of the exclusion unit anywhere, also inside a word. An
// empty exclusion unit is in every line.
bool holds_exclusion_unit(const SearchUnit& exclusion, std::string_view compare_line);

// The whole decision for one compare line: it matches, the occurrences recorded stand as whole
// words when whole_words is on (only those, no other occurrence is looked for), and it holds no
// exclusion unit.
bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words);

}  // namespace quarl
