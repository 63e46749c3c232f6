#pragma once

#include <string_view>

#include "search/byte_frequencies.h"
#include "search/match_decision.h"
#include "search/unit_pattern.h"

namespace quarl {

// The forms of the run's units looked for in a plain line's raw bytes where they stand in the
// reader's buffer, through the compare copy's rules (folding, blanked underscores), with the
// same vector search as the fast path's sieve: the same places as the compare copy's search
// finds in the copy. A plain line is one the per-line steps would take as it stands: no NUL,
// no CR but the one before its LF; the line given is its text without that CR LF.
class PlainLineSearch : public FormSearch {
 public:
  // False when a form cannot be looked for in raw bytes (it holds a CR, LF or NUL); the search
  // is then not to be used. Empty forms can: they occur at 0.
  bool prepare(const SearchUnits& units, const ByteFrequencies& frequencies);
  int find(UnitRole unit, int form, std::string_view line) const override;
  // The same, of a line in which the form does not occur before from.
  int find_from(UnitRole unit, int form, std::string_view line, std::size_t from) const;

 private:
  struct Form {
    bool empty = true;
    UnitPattern pattern;
  };
  Form forms_[3][2];
};

}  // namespace quarl
