#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "search/byte_frequencies.h"
#include "search/match_decision.h"
#include "search/plain_line_search.h"
#include "search/search_unit.h"
#include "search/unit_pattern.h"

namespace quarl {

// What decides a run's lines for one case setting and one whole-word setting: the units, with
// the compare bytes that lines are compared by, whether a unit counts only where it stands as a
// word, and for scans that take lines in bulk the sieve (a pattern that every line the run may
// report holds somewhere, or in an exclusion-only run the exclusion unit, which the lines to
// report do not hold) and the search of plain lines' raw bytes, both chosen for the frequencies
// of the input's bytes. A value, valid once built: another setting is another Search (see
// RunSearches), and the readers of a big file each decide its lines with a copy of their own.
class Search {
 public:
  // No unit: for storage that a search is put into.
  Search() = default;
  Search(const Settings& settings, bool case_sensitive, bool whole_words,
         const ByteFrequencies& frequencies);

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
  bool accepts(std::string_view compare_line) const;
  // The same decision for the raw bytes of a plain line, without its CR LF; only when
  // decides_plain_lines().
  bool accepts_plain_line(std::string_view text) const;
  // The same, of a line in which the sieve's unit holds first at sieve_place (the sieve's
  // pattern found it there; the text's size where it found none): that unit is not looked for
  // again before it.
  bool accepts_plain_line(std::string_view text, std::size_t sieve_place) const;

 private:
  SearchUnits units_;
  bool whole_words_ = false;
  UnitPattern sieve_;
  UnitRole sieve_role_ = UnitRole::first;
  bool sieve_usable_ = false;
  PlainLineSearch plain_line_search_;
  bool plain_lines_decided_ = false;
  bool place_decides_ = false;  // where the sieve's unit holds, the line is accepted
};

// The searches of a run, one for each case setting and whole-word setting, all made before the
// scan, so that the C and W keys swap one in for another and make nothing; and of them the
// search in force, the one made for the case and whole-word setting of the toggles when it was
// swapped in. Its users hold the search in force, and each search is one to them by its
// identity (its address): what one search decided, another may decide otherwise.
class RunSearches {
 public:
  RunSearches(const Settings& settings, const Toggles& toggles);
  RunSearches(const RunSearches&) = delete;
  RunSearches& operator=(const RunSearches&) = delete;

  const Search& in_force() const { return *in_force_; }
  // Swaps in the search made for the case and whole-word setting of toggles, at the moment a C
  // or W key takes effect.
  void swap_in_for(const Toggles& toggles);
  // Every search made again in its place, with the sieves chosen for the frequencies of the
  // bytes of sample (the start of the input): the units, their forms and every decision stay as
  // they are, and so each search stays the one it was to its users. Once a run: later samples
  // (the next files of a run over several) change nothing, so that a tree of small files does
  // not pay for the choice at each.
  void fit_to(std::string_view sample);
  bool fitted() const { return fitted_; }

 private:
  void make_all(const ByteFrequencies& frequencies);

  Settings settings_;           // the units as typed
  Search searches_[2][2] = {};  // by case_sensitive, then by whole_words
  const Search* in_force_ = nullptr;
  bool fitted_ = false;  // fit_to chose the sieves
};

}  // namespace quarl
