#include "search/search_unit.h"

#include <algorithm>
#include <cstring>

#include "platform/assertion.h"
#include "search/compare_bytes.h"

namespace quarl {

SearchUnit::SearchUnit(std::string_view text, bool case_sensitive, FormOrder order)
    : present_(true), length_(std::min(text.size(), unit_length_limit)) {
  QUARL_ASSERT(text.size() <= unit_length_limit, "a unit longer than parse_args lets through");
  // The forms are the unit's text as a compare copy makes a line: the underscore form with its
  // underscores kept, the blank form with them blanked.
  char underscore_form[capacity] = {};
  char blank_form[capacity] = {};
  CompareBytes(case_sensitive, false).copy(text.data(), underscore_form, length_);
  CompareBytes(case_sensitive, true).copy(text.data(), blank_form, length_);
  underscores_ = static_cast<int>(std::count(text.begin(), text.begin() + length_, '_'));
  std::memcpy(shown_, underscore_form, length_);
  if (underscores_ == 0) {
    form_count_ = 1;
    std::memcpy(forms_[0], underscore_form, length_);
    return;
  }
  form_count_ = 2;
  const bool blank_first = order == FormOrder::blank_first;
  std::memcpy(forms_[0], blank_first ? blank_form : underscore_form, length_);
  std::memcpy(forms_[1], blank_first ? underscore_form : blank_form, length_);
}

SearchUnits::SearchUnits(const Settings& settings, bool case_sensitive) {
  if (settings.exclusion_unit) {
    exclusion = SearchUnit(*settings.exclusion_unit, case_sensitive,
                           SearchUnit::FormOrder::underscore_first);
  }
  if (settings.exclusion_only()) {
    kind = SearchKind::exclusion_only;
  } else {
    make_search_units(settings, case_sensitive);
  }
  compare_bytes = CompareBytes(case_sensitive, blank_line_underscores);
}

// Unit 1 is tried by its blank form first, unless both units hold an underscore; unit 2 always
// by its underscore form first. (The exclusion unit counts wherever either form stands.)
void SearchUnits::make_search_units(const Settings& settings, bool case_sensitive) {
  using Order = SearchUnit::FormOrder;
  kind = settings.second_unit ? SearchKind::two_units : SearchKind::one_unit;
  const bool second_has_underscore =
      settings.second_unit && settings.second_unit->find('_') != std::string_view::npos;
  const Order first_order = second_has_underscore ? Order::underscore_first : Order::blank_first;
  if (settings.first_unit) first = SearchUnit(*settings.first_unit, case_sensitive, first_order);
  if (settings.second_unit)
    second = SearchUnit(*settings.second_unit, case_sensitive, Order::underscore_first);
  blank_line_underscores = first.underscores() > 1 || second.underscores() > 1;
}

}  // namespace quarl
