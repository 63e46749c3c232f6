#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/settings.h"
#include "search/byte_frequencies.h"
#include "search/match_decision.h"
#include "search/plain_line_search.h"
#include "search/search_unit.h"
#include "search/unit_pattern.h"

namespace quarl {

// What decides a run's lines for one case setting: the units, with the compare bytes that lines
// are compared by, and for scans that take lines in bulk the sieve (a pattern that every line
// the run may report holds somewhere, or in an exclusion-only run the exclusion unit, which the
// lines to report do not hold) and the search of plain lines' raw bytes. A value: the readers
// of a big file each decide its lines with a copy of their own.
class LineSearch {
 public:
  LineSearch() = default;
  LineSearch(const Settings& settings, bool case_sensitive, const ByteFrequencies& frequencies);

  const SearchUnits& units() const { return units_; }
  const CompareBytes& compare_bytes() const { return units_.compare_bytes; }

  // The sieve: null when no pattern can stand in for the per-line test (an empty unit, one
  // with a CR or LF). It looks for the unit in sieve_role().
  const UnitPattern* sieve() const { return sieve_usable_ ? &sieve_ : nullptr; }
  UnitRole sieve_role() const { return sieve_role_; }
  // True when a plain line that the sieve passes can be decided on its raw bytes where they
  // stand (accepts_plain_line).
  bool decides_plain_lines() const { return plain_lines_decided_; }

  // The decision for a line's compare copy (see line_accepted).
  bool accepts(std::string_view compare_line, bool whole_words) const;
  // The same decision for the raw bytes of a plain line, without its CR LF; only when
  // decides_plain_lines().
  bool accepts_plain_line(std::string_view text, bool whole_words) const;
  // The same, of a line in which the sieve's unit holds first at sieve_place (the sieve's
  // pattern found it there): that unit is not looked for again before it.
  bool accepts_plain_line(std::string_view text, bool whole_words, std::size_t sieve_place) const;

 private:
  SearchUnits units_;
  UnitPattern sieve_;
  UnitRole sieve_role_ = UnitRole::first;
  bool sieve_usable_ = false;
  PlainLineSearch plain_line_search_;
  bool plain_lines_decided_ = false;
};

// What a run looks for: the LineSearch for the case setting in force, which the case key has
// made afresh for the other setting; the generation tells its users that it was, so that what
// they keep of it (what the sieve found, what the readers decided) is taken up again. The bytes
// of the input may have its sieves chosen again for them, which finds the same places.
class Search {
 public:
  Search(const Settings& settings, bool case_sensitive);
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  // Everything made afresh for the case setting given, in a new generation.
  void change_case(bool case_sensitive);
  // The sieves chosen afresh for the frequencies of the bytes of sample (the start of the
  // input), and so again when the case changes; the units, their forms and every decision stay
  // as they are (the generation too). Once a run: later samples (the next files of a run over
  // several) change nothing, so that a tree of small files does not pay for the choice at each.
  void fit_sieve_to(std::string_view sample);
  std::uint64_t generation() const { return generation_; }

  // The search as it stands, to decide lines with (or to copy).
  const LineSearch& lines() const { return lines_; }
  const SearchUnits& units() const { return lines_.units(); }
  const CompareBytes& compare_bytes() const { return lines_.compare_bytes(); }
  const UnitPattern* sieve() const { return lines_.sieve(); }
  UnitRole sieve_role() const { return lines_.sieve_role(); }
  bool decides_plain_lines() const { return lines_.decides_plain_lines(); }
  bool accepts(std::string_view compare_line, bool whole_words) const {
    return lines_.accepts(compare_line, whole_words);
  }
  bool accepts_plain_line(std::string_view text, bool whole_words) const {
    return lines_.accepts_plain_line(text, whole_words);
  }
  bool accepts_plain_line(std::string_view text, bool whole_words, std::size_t sieve_place) const {
    return lines_.accepts_plain_line(text, whole_words, sieve_place);
  }

 private:
  Settings settings_;  // the units as typed
  bool case_sensitive_;
  ByteFrequencies frequencies_;
  bool fitted_ = false;  // fit_sieve_to chose the sieves
  std::uint64_t generation_ = 0;
  LineSearch lines_;
};

}  // namespace quarl
