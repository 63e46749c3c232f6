#pragma once

#include <cstddef>
#include <string_view>

#include "cmdline/settings.h"
#include "search/compare_bytes.h"

namespace quarl {

// A search unit or the exclusion unit as it is looked for: its text as typed, and the forms of
// it that a line is searched for, in the order they are tried, in the case compared (folded to
// upper case unless the comparison is case-sensitive). An underscore stands for an underscore or
// a blank, so a unit with an underscore has two forms of the same length: its underscore form
// (the underscores as typed) and its blank form (every underscore a blank). A unit is a value,
// built once and made afresh when the case key flips the comparison.
class SearchUnit {
 public:
  static constexpr std::size_t capacity = unit_length_limit + 1;

  // Which form of a unit with an underscore is tried first.
  enum class FormOrder { blank_first, underscore_first };

  // An absent unit: no text, no form.
  SearchUnit() = default;
  // The unit typed as text: at most unit_length_limit bytes, as parse_args lets through (checked
  // with the assertions; without them a longer one is cut there).
  SearchUnit(std::string_view text, bool case_sensitive, FormOrder order);

  bool present() const { return present_; }
  std::size_t length() const { return length_; }
  // The underscores typed in the unit.
  int underscores() const { return underscores_; }
  // The forms in the order they are tried: one for a unit without an underscore, else two.
  int form_count() const { return form_count_; }
  std::string_view form(int index) const { return {forms_[index], length_}; }
  // The underscore form in the case compared: what the command row and the footer show.
  std::string_view shown() const { return {shown_, length_}; }

 private:
  bool present_ = false;
  std::size_t length_ = 0;
  int underscores_ = 0;
  int form_count_ = 0;
  char shown_[capacity] = {};
  char forms_[2][capacity] = {};
};

// What a run looks for: one unit, two units in any order, or (/N without /S) the lines without
// the exclusion unit. With the order of each unit's forms this makes the match modes:
//   exclusion only        a line matches when neither form of the exclusion unit stands in it
//   one unit              with an underscore: its blank form first, then its underscore form
//   two units             neither with an underscore: each as typed
//                         both with one: each by its underscore form first, then its blank form
//                         only the first with one: the first by its blank form first
//                         only the second with one: the second by its underscore form first
// (SearchUnits' constructor gives the orders; find_units tries them.)
enum class SearchKind { one_unit, two_units, exclusion_only };

// The run's units, built from the settings for one case setting.
struct SearchUnits {
  SearchUnits() = default;
  SearchUnits(const Settings& settings, bool case_sensitive);

  SearchKind kind = SearchKind::one_unit;
  SearchUnit first;      // absent in exclusion-only runs
  SearchUnit second;     // present in two-unit runs
  SearchUnit exclusion;  // present when /N was given
  // A search unit holds more than one underscore: every underscore of a compare line becomes a
  // blank, so that its blank form stands for any mix of blanks and underscores.
  bool blank_line_underscores = false;
  // What a line's bytes become in its compare copy, for this case setting.
  CompareBytes compare_bytes{false, false};

 private:
  void make_search_units(const Settings& settings, bool case_sensitive);
};

}  // namespace quarl
