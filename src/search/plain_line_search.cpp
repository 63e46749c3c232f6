/*
 * Looks for the units' forms in a plain line's raw bytes, with one pattern for each role and form.
 * prepare must have returned true before find, which is find_from started at 0, can be relied on.
 */
#include "search/plain_line_search.h"

namespace quarl {

bool PlainLineSearch::prepare(const SearchUnits& units, const ByteFrequencies& frequencies) {
  for (const UnitRole role : {UnitRole::first, UnitRole::second, UnitRole::exclusion}) {
    const SearchUnit& unit = unit_in(units, role);
    for (int form = 0; form < unit.form_count(); ++form) {
      Form& searched = forms_[static_cast<int>(role)][form];
      searched.empty = unit.length() == 0;
      // An empty form gets no pattern; find_from answers 0 for it before using one.
      if (searched.empty) continue;
      if (!searched.pattern.prepare_form(unit, form, units.compare_bytes, frequencies))
        return false;
    }
  }
  return true;
}

int PlainLineSearch::find(UnitRole unit, int form, std::string_view line) const {
  return find_from(unit, form, line, 0);
}

int PlainLineSearch::find_from(UnitRole unit, int form, std::string_view line,
                               std::size_t from) const {
  const Form& searched = forms_[static_cast<int>(unit)][form];
  if (searched.empty) return 0;
  if (from >= line.size()) return -1;
  // The pattern counts from the byte at from: with from 5, an answer of 3 is place 8.
  const std::size_t at = from + searched.pattern.find(line.data() + from, line.size() - from);
  return at < line.size() ? static_cast<int>(at) : -1;
}

}  // namespace quarl
