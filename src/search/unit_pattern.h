#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd/line_kernels.h"
#include "search/byte_frequencies.h"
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
  // compare bytes of the line's, with the sieve that passes at the fewest places of the
  // frequencies' sample. False when the pattern cannot stand in for the per-line test (an
  // empty unit, or one with a CR or LF, which the raw bytes of a line do not show as the
  // compare copy does); the pattern is then not to be used.
  bool prepare(const SearchUnit& unit, const CompareBytes& compare_bytes,
               const ByteFrequencies& frequencies);
  // One form of the unit alone, under the same rules.
  bool prepare_form(const SearchUnit& unit, int form, const CompareBytes& compare_bytes,
                    const ByteFrequencies& frequencies);

  // The first place in text[0, size) where one of the forms holds in full, or size.
  std::size_t find(const char* text, std::size_t size) const;
  // True when one of the forms holds at place, whose length bytes may all be read.
  bool holds_at(const char* place) const { return kernels_->holds_at(forms_, place); }

  // The two bytes that every place where a form holds shows (see UnitSieve), and the forms
  // that such a place is checked for.
  const UnitSieve& sieve() const { return sieve_; }
  const UnitForms& forms() const { return forms_; }
  // How many places of the frequencies' sample the sieve passes, then (as the lower part) how
  // often its two bytes turn up there: of two patterns that would both do, the one with the
  // lower score passes fewer places in vain.
  std::uint64_t sieve_score() const { return sieve_score_; }

 private:
  bool prepare_forms(std::string_view first, std::string_view second,
                     const CompareBytes& compare_bytes, const ByteFrequencies& frequencies);
  bool pick_sieve(const ByteFrequencies& frequencies);

  UnitForms forms_;
  UnitSieve sieve_;
  std::uint64_t sieve_score_ = 0;
  const LineKernels* kernels_ = nullptr;
};

}  // namespace quarl
