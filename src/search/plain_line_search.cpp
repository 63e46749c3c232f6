#include "search/plain_line_search.h"

namespace quarl {

bool PlainLineSearch::prepare(const SearchUnits& units) {
  for (const UnitRole role : {UnitRole::first, UnitRole::second, UnitRole::exclusion}) {
    const SearchUnit& unit = unit_in(units, role);
    for (int form = 0; form < unit.form_count(); ++form) {
      Form& searched = forms_[static_cast<int>(role)][form];
      searched.empty = unit.length() == 0;
      if (searched.empty) continue;
      if (!searched.pattern.prepare_form(unit, form, units.compare_bytes)) return false;
    }
  }
  return true;
}

int PlainLineSearch::find(UnitRole unit, int form, std::string_view line) const {
  const Form& searched = forms_[static_cast<int>(unit)][form];
  if (searched.empty) return 0;
  const std::size_t at = searched.pattern.find(line.data(), line.size());
  return at < line.size() ? static_cast<int>(at) : -1;
}

}  // namespace quarl
