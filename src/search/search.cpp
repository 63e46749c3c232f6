#include "search/search.h"

#include <memory>

#include "search/match_decision.h"

namespace quarl {
namespace {

// The plain-line search of a line whose first place where one unit holds is known: that unit's
// forms are looked for from there on.
class SearchFromPlace : public FormSearch {
 public:
  SearchFromPlace(const PlainLineSearch& search, UnitRole role, std::size_t place)
      : search_(search), role_(role), place_(place) {}
  int find(UnitRole unit, int form, std::string_view line) const override {
    return unit == role_ ? search_.find_from(unit, form, line, place_)
                         : search_.find(unit, form, line);
  }

 private:
  const PlainLineSearch& search_;
  UnitRole role_;
  std::size_t place_;
};

}  // namespace

Search::Search(const Settings& settings, bool case_sensitive, bool whole_words,
               const ByteFrequencies& frequencies)
    : units_(settings, case_sensitive), whole_words_(whole_words) {
  // The sieve is the exclusion unit, or a search unit in the forms that find_units looks for: a
  // line without them is reported in the first case, and cannot match in the other. Of two units
  // a line must hold both, so the one whose sieve passes fewer places in vain is looked for.
  const bool exclusion_only = units_.kind == SearchKind::exclusion_only;
  sieve_role_ = exclusion_only ? UnitRole::exclusion : UnitRole::first;
  sieve_usable_ = sieve_.prepare(unit_in(units_, sieve_role_), units_.compare_bytes, frequencies);
  UnitPattern second;
  if (units_.kind == SearchKind::two_units &&
      second.prepare(units_.second, units_.compare_bytes, frequencies) &&
      (!sieve_usable_ || second.sieve_score() < sieve_.sieve_score())) {
    sieve_ = second;
    sieve_role_ = UnitRole::second;
    sieve_usable_ = true;
  }
  plain_lines_decided_ = plain_line_search_.prepare(units_, frequencies);
  place_decides_ =
      units_.kind == SearchKind::one_unit && !units_.exclusion.present() && !whole_words_;
}

bool Search::accepts(std::string_view compare_line) const {
  return line_accepted(units_, compare_line, whole_words_);
}

bool Search::accepts_plain_line(std::string_view text) const {
  return line_accepted(units_, text, whole_words_, plain_line_search_);
}

bool Search::accepts_plain_line(std::string_view text, std::size_t sieve_place) const {
  // One unit without whole words and without an exclusion unit: the form found at the place
  // decides the line alone.
  if (place_decides_ && sieve_place < text.size()) return true;
  return line_accepted(units_, text, whole_words_,
                       SearchFromPlace(plain_line_search_, sieve_role_, sieve_place));
}

RunSearches::RunSearches(const Settings& settings, const Toggles& toggles) : settings_(settings) {
  make_all(ByteFrequencies());
  swap_in_for(toggles);
}

void RunSearches::swap_in_for(const Toggles& toggles) {
  in_force_ = &searches_[toggles.case_sensitive ? 1 : 0][toggles.whole_words ? 1 : 0];
}

void RunSearches::fit_to(std::string_view sample) {
  if (fitted_) return;
  fitted_ = true;
  make_all(ByteFrequencies(sample));
}

// Each search is made again in its place, with no copy of it made beside: a search is some
// kilobytes, and a scan short of address space would die growing its stack for the copy when it
// fits the searches. A search holds no memory of its own, so making one cannot fail.
void RunSearches::make_all(const ByteFrequencies& frequencies) {
  for (const bool case_sensitive : {false, true}) {
    for (const bool whole_words : {false, true}) {
      Search* const search = &searches_[case_sensitive ? 1 : 0][whole_words ? 1 : 0];
      std::destroy_at(search);
      std::construct_at(search, settings_, case_sensitive, whole_words, frequencies);
    }
  }
}

}  // namespace quarl
