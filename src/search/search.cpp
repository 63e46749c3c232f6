#include "search/search.h"

#include "search/match_decision.h"

namespace quarl {

Search::Search(const Settings& settings, bool case_sensitive) : settings_(settings) {
  prepare(case_sensitive);
}

void Search::change_case(bool case_sensitive) {
  prepare(case_sensitive);
  ++generation_;
}

// The sieve is the exclusion unit, or a search unit in the forms that find_units looks for: a
// line without them is reported in the first case, and cannot match in the other. Of two units
// a line must hold both, so the one whose sieve passes fewer places in vain is looked for.
void Search::prepare(bool case_sensitive) {
  units_ = SearchUnits(settings_, case_sensitive);
  const bool exclusion_only = units_.kind == SearchKind::exclusion_only;
  sieve_usable_ =
      sieve_.prepare(exclusion_only ? units_.exclusion : units_.first, units_.compare_bytes);
  UnitPattern second;
  if (units_.kind == SearchKind::two_units && second.prepare(units_.second, units_.compare_bytes) &&
      (!sieve_usable_ || second.sieve_commonness() < sieve_.sieve_commonness())) {
    sieve_ = second;
    sieve_usable_ = true;
  }
  plain_lines_decided_ = plain_line_search_.prepare(units_);
}

bool Search::accepts(std::string_view compare_line, bool whole_words) const {
  return line_accepted(units_, compare_line, whole_words);
}

bool Search::accepts_plain_line(std::string_view text, bool whole_words) const {
  return line_accepted(units_, text, whole_words, plain_line_search_);
}

}  // namespace quarl
