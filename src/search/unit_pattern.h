#pragma once

#include <cstddef>

#include "platform/simd/line_kernels.h"
#include "search/compare_bytes.h"
#include "search/search_unit.h"

namespace quarl {

// A unit as it is looked for in the raw bytes of a plain line (one that a per-line read takes
// as it stands), which the compare copy changes byte by byte: the unit holds at a place of the
// raw text exactly when it holds at the same place of the compare copy. (A NUL ends the compare
// copy early; the unit never holds across one, so a place after it only sends the line the
// per-line way, which finds nothing there.)
class UnitPattern {
 public:
  // The unit's forms as find_units looks for them in the compare copy, whose bytes are the
  // compare bytes of the line's. False when the pattern cannot stand in for the per-line test
  // (an empty unit, or one with a CR or LF, which the raw bytes of a line do not show as the
  // compare copy does); the pattern is then not to be used.
  bool prepare(const SearchUnit& unit, const CompareBytes& compare_bytes);
  // One form of the unit alone, under the same rules.
  bool prepare_form(const SearchUnit& unit, int form, const CompareBytes& compare_bytes);

  // The first place in text[0, size) where one of the forms holds in full, or size.
  std::size_t find(const char* text, std::size_t size) const;
  // The two bytes that every place where a form holds shows (see UnitSieve).
  const UnitSieve& sieve() const { return sieve_; }

  // How often the sieve's two bytes turn up in bulletin-board lists and prose, roughly: of two
  // patterns that would both do, the one with the lower figure passes fewer places in vain.
  int sieve_commonness() const { return sieve_commonness_; }

 private:
  bool holds_at(const char* place) const;
  bool prepare_forms(std::string_view first, std::string_view second,
                     const CompareBytes& compare_bytes);
  bool pick_sieve();

  std::size_t length_ = 0;
  char first_[SearchUnit::capacity] = {};
  char second_[SearchUnit::capacity] = {};
  bool two_forms_ = false;
  CompareBytes compare_bytes_{true, false};  // what a raw byte becomes in the compare copy
  UnitSieve sieve_;
  int sieve_commonness_ = 0;
  const LineKernels* kernels_ = nullptr;
};

}  // namespace quarl
