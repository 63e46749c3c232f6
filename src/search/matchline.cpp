/*
 * Decides a compare line by searching it with occurs. line_accepted has matchline find the units'
 * places, tests those places as whole words, and then looks for the exclusion unit. In an
 * exclusion-only run matchline has already made that last test, and its hits are no places in the
 * line.
 */
#include "search/matchline.h"

#include "search/fold.h"
#include "search/occurs.h"

namespace quarl {
namespace {

// The place of the first form of the unit that occurs, or -1.
int find_unit(const SearchUnit& unit, std::string_view line) {
  for (int i = 0; i < unit.form_count(); ++i) {
    const int at = occurs(line, unit.form(i));
    if (at >= 0) return at;
  }
  return -1;
}

bool recorded_units_stand_as_words(const SearchUnits& units, std::string_view line,
                                   const UnitHits& hits) {
  // Both hits are -1 in this kind of run, so they must not reach stands_as_word, which takes a
  // real index.
  if (units.kind == SearchKind::exclusion_only) return true;
  if (!stands_as_word(line, hits.first, units.first.length())) return false;
  return units.kind == SearchKind::one_unit ||
         stands_as_word(line, hits.second, units.second.length());
}

}  // namespace

std::optional<UnitHits> matchline(const SearchUnits& units, std::string_view compare_line) {
  if (units.kind == SearchKind::exclusion_only) {
    if (holds_exclusion_unit(units.exclusion, compare_line)) return std::nullopt;
    return UnitHits{};
  }
  UnitHits hits;
  hits.first = find_unit(units.first, compare_line);
  if (hits.first < 0) return std::nullopt;
  if (units.kind == SearchKind::one_unit) return hits;
  // The search starts at the line's beginning again, not after the first hit: in "ABC" the units
  // AB and BC give 0 and 1.
  hits.second = find_unit(units.second, compare_line);
  if (hits.second < 0) return std::nullopt;
  return hits;
}

bool stands_as_word(std::string_view compare_line, int at, std::size_t length) {
  const std::size_t end = static_cast<std::size_t>(at) + length;
  // The test of at comes first, as a unit at index 0 has no byte before it to read.
  if (at > 0 && is_word_byte(compare_line[static_cast<std::size_t>(at) - 1])) return false;
  return end >= compare_line.size() || !is_word_byte(compare_line[end]);
}

bool holds_exclusion_unit(const SearchUnit& exclusion, std::string_view compare_line) {
  return find_unit(exclusion, compare_line) >= 0;
}

bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words) {
  const std::optional<UnitHits> hits = matchline(units, compare_line);
  if (!hits) return false;
  if (whole_words && !recorded_units_stand_as_words(units, compare_line, *hits)) return false;
  const bool exclusion_tested_already = units.kind == SearchKind::exclusion_only;
  return exclusion_tested_already || !units.exclusion.present() ||
         !holds_exclusion_unit(units.exclusion, compare_line);
}

}  // namespace quarl
