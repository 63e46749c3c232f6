#pragma once

#include <optional>
#include <string_view>

#include "search/search_unit.h"

namespace quarl {

// Where the match decision found each unit in the compare line: the index of the first
// occurrence of the first of its forms that is found (-1 for a unit not looked for).
struct UnitHits {
  int first = -1;
  int second = -1;
};

enum class UnitRole { first, second, exclusion };

// How a form of one of the run's units is looked for in a line: the index of its first
// occurrence, or -1. The decision below is the same whatever does the looking: the compare
// copy searched byte for byte, or a plain line's raw bytes read through the compare copy's
// rules where they stand in the reader's buffer.
class FormSearch {
 public:
  virtual ~FormSearch() = default;
  virtual int find(UnitRole unit, int form, std::string_view line) const = 0;
};

// The compare copy's search: the forms of units, byte for byte; an empty form is found at 0.
class CompareCopySearch : public FormSearch {
 public:
  explicit CompareCopySearch(const SearchUnits& units) : units_(units) {}
  int find(UnitRole unit, int form, std::string_view line) const override;

 private:
  const SearchUnits& units_;
};

// The unit in a role, absent when the run has none there.
const SearchUnit& unit_in(const SearchUnits& units, UnitRole role);

// The match decision. Each unit's forms are tried in their order, and the first form that
// is found gives the unit's place; unit 2 is looked for only once unit 1 was found, and the two
// may stand in either order, overlap or coincide. An empty unit is found at index 0. In an
// exclusion-only run a line matches when neither form of the exclusion unit is found, with no
// hits. Nothing when the line does not match.
std::optional<UnitHits> find_units(const SearchUnits& units, std::string_view compare_line,
                                   const FormSearch& search);
std::optional<UnitHits> find_units(const SearchUnits& units, std::string_view compare_line);

// True when the occurrence of length bytes at index at stands as a whole word: the bytes just
// before and after it are no ASCII letters or digits (the line's start and end count as
// boundaries), whatever the unit's own first and last bytes are.
bool stands_as_word(std::string_view compare_line, int at, std::size_t length);

// The whole decision for one line: it matches, the occurrences recorded stand as whole words
// when whole_words is on (only those, no other occurrence is looked for), and it holds neither
// form of the exclusion unit anywhere, also inside a word (an empty one is in every line).
bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words,
                   const FormSearch& search);
bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words);

}  // namespace quarl
