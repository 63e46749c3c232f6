/*
 * Decides whether one line is accepted, from the places where the run's units are found in it.
 * line_accepted drives the steps: find_units yields the hits, stands_as_word looks at the bytes
 * around them, and the exclusion unit is looked for last, in lines that passed the rest. Looking
 * for a unit goes through a FormSearch, and the overloads without one supply a CompareCopySearch.
 */
#include "search/match_decision.h"

#include "platform/fold.h"
#include "search/first_occurrence.h"

namespace quarl {
namespace {

// The place of the first form of the unit that is found, or -1.
int find_unit(const SearchUnits& units, UnitRole role, std::string_view line,
              const FormSearch& search) {
  const int forms = unit_in(units, role).form_count();
  for (int form = 0; form < forms; ++form) {
    // A later form counts only when the earlier ones are nowhere in the line, so the place need
    // not be the leftmost: with forms "A B" then "A_B", the line "A_B A B" gives 4, not 0.
    const int at = search.find(role, form, line);
    if (at >= 0) return at;
  }
  return -1;
}

bool holds_exclusion_unit(const SearchUnits& units, std::string_view line,
                          const FormSearch& search) {
  return find_unit(units, UnitRole::exclusion, line, search) >= 0;
}

bool recorded_units_stand_as_words(const SearchUnits& units, std::string_view line,
                                   const UnitHits& hits) {
  // Both hits are -1 in such a run, and stands_as_word must not be given a negative index.
  if (units.kind == SearchKind::exclusion_only) return true;
  if (!stands_as_word(line, hits.first, units.first.length())) return false;
  return units.kind == SearchKind::one_unit ||
         stands_as_word(line, hits.second, units.second.length());
}

}  // namespace

const SearchUnit& unit_in(const SearchUnits& units, UnitRole role) {
  switch (role) {
    case UnitRole::first:
      return units.first;
    case UnitRole::second:
      return units.second;
    case UnitRole::exclusion:
      break;
  }
  return units.exclusion;
}

int CompareCopySearch::find(UnitRole unit, int form, std::string_view line) const {
  return first_occurrence(line, unit_in(units_, unit).form(form));
}

std::optional<UnitHits> find_units(const SearchUnits& units, std::string_view compare_line,
                                   const FormSearch& search) {
  if (units.kind == SearchKind::exclusion_only) {
    if (holds_exclusion_unit(units, compare_line, search)) return std::nullopt;
    // A match with both places -1: callers must test the optional, not the hits.
    return UnitHits{};
  }
  UnitHits hits;
  hits.first = find_unit(units, UnitRole::first, compare_line, search);
  if (hits.first < 0) return std::nullopt;
  if (units.kind == SearchKind::one_unit) return hits;
  hits.second = find_unit(units, UnitRole::second, compare_line, search);
  if (hits.second < 0) return std::nullopt;
  return hits;
}

std::optional<UnitHits> find_units(const SearchUnits& units, std::string_view compare_line) {
  return find_units(units, compare_line, CompareCopySearch(units));
}

bool stands_as_word(std::string_view compare_line, int at, std::size_t length) {
  const std::size_t end = static_cast<std::size_t>(at) + length;
  if (at > 0 && is_word_byte(compare_line[static_cast<std::size_t>(at) - 1])) return false;
  // The size test comes first, as end may lie just past the line. "CAT" at 4 in "THE CATS" has end
  // 7, where the S makes it no word.
  return end >= compare_line.size() || !is_word_byte(compare_line[end]);
}

bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words,
                   const FormSearch& search) {
  const std::optional<UnitHits> hits = find_units(units, compare_line, search);
  if (!hits) return false;
  if (whole_words && !recorded_units_stand_as_words(units, compare_line, *hits)) return false;
  const bool exclusion_tested_already = units.kind == SearchKind::exclusion_only;
  return exclusion_tested_already || !units.exclusion.present() ||
         !holds_exclusion_unit(units, compare_line, search);
}

bool line_accepted(const SearchUnits& units, std::string_view compare_line, bool whole_words) {
  return line_accepted(units, compare_line, whole_words, CompareCopySearch(units));
}

}  // namespace quarl
