#include "search/unit_pattern.h"

#include <algorithm>
#include <cstring>

namespace quarl {
namespace {

static_assert(SearchUnit::capacity - 1 <= UnitForms::most_length,
              "every unit's forms fit the kernels' forms");

// The places of a unit among which the sieve's pair is chosen: the rarest of its bytes.
constexpr std::size_t candidate_places = 5;

// Pair counts come first, the product of the two bytes' counts after them: the product of
// two counts of a sample fits below this bit.
constexpr int expected_bits = 2 * 15;
static_assert(ByteFrequencies::sample_capacity < (std::size_t{1} << (expected_bits / 2)));

}  // namespace

bool UnitPattern::prepare(const SearchUnit& unit, const CompareBytes& compare_bytes,
                          const ByteFrequencies& frequencies) {
  if (!unit.present()) return false;
  const std::string_view second = unit.form_count() == 2 ? unit.form(1) : std::string_view();
  return prepare_forms(unit.form(0), second, compare_bytes, frequencies);
}

bool UnitPattern::prepare_form(const SearchUnit& unit, int form, const CompareBytes& compare_bytes,
                               const ByteFrequencies& frequencies) {
  if (!unit.present() || form >= unit.form_count()) return false;
  return prepare_forms(unit.form(form), {}, compare_bytes, frequencies);
}

// second is empty when the unit has one form only.
bool UnitPattern::prepare_forms(std::string_view first, std::string_view second,
                                const CompareBytes& compare_bytes,
                                const ByteFrequencies& frequencies) {
  if (first.empty() || first.size() > UnitForms::most_length) return false;
  forms_.length = first.size();
  forms_.count = second.empty() ? 1 : 2;
  std::memcpy(forms_.form[0], first.data(), first.size());
  if (!second.empty()) std::memcpy(forms_.form[1], second.data(), second.size());
  for (int which = 0; which < forms_.count; ++which) {
    for (std::size_t i = 0; i < forms_.length; ++i) {
      const char c = forms_.form[which][i];
      if (c == '\n' || c == '\r' || c == '\0') return false;
    }
  }
  for (int byte = 0; byte < 256; ++byte)
    forms_.compared[byte] = compare_bytes[static_cast<unsigned char>(byte)];
  compare_in_words(forms_);
  kernels_ = &line_kernels();
  return pick_sieve(frequencies);
}

// For each place of the unit, the raw bytes that become one of its forms' bytes there: at most
// two (a letter in its two cases, or a blank and an underscore). Of the places whose bytes are
// rarest in the frequencies' sample, the two that pass together at the fewest places of the
// sample make the sieve.
bool UnitPattern::pick_sieve(const ByteFrequencies& frequencies) {
  BytePair pairs[UnitForms::most_length];
  std::uint64_t counts[UnitForms::most_length] = {};
  std::size_t places[UnitForms::most_length];
  const std::size_t length = forms_.length;
  for (std::size_t i = 0; i < length; ++i) {
    unsigned char found[3] = {};
    int count = 0;
    for (int byte = 0; byte < 256 && count < 3; ++byte) {
      const char c = static_cast<char>(forms_.compared[byte]);
      if (c == forms_.form[0][i] || (forms_.count == 2 && c == forms_.form[1][i]))
        found[count++] = static_cast<unsigned char>(byte);
    }
    if (count > 2) return false;  // cannot happen with the compare copy's rules
    // No byte at all: the unit never holds; the sieve then passes only NULs, which plain lines
    // do not hold.
    pairs[i] = {i, found[0], count == 2 ? found[1] : found[0]};
    counts[i] = frequencies.passing(pairs[i]);
    places[i] = i;
  }
  const std::size_t candidates = std::min(length, candidate_places);
  std::partial_sort(places, places + candidates, places + length,
                    [&](std::size_t a, std::size_t b) { return counts[a] < counts[b]; });

  const std::string_view sample = frequencies.sample();
  sieve_score_ = UINT64_MAX;
  for (std::size_t a = 0; a < candidates; ++a) {
    for (std::size_t b = candidates == 1 ? a : a + 1; b < candidates; ++b) {
      const UnitSieve sieve{pairs[places[a]], pairs[places[b]], length};
      const std::uint64_t passes =
          sample.empty() ? 0 : kernels_->count_passes(sample.data(), sample.size(), sieve);
      const std::uint64_t expected = std::min<std::uint64_t>(
          counts[places[a]] * counts[places[b]], (std::uint64_t{1} << expected_bits) - 1);
      const std::uint64_t score = passes << expected_bits | expected;
      if (score < sieve_score_) {
        sieve_score_ = score;
        sieve_ = sieve;
      }
    }
  }
  return true;
}

std::size_t UnitPattern::find(const char* text, std::size_t size) const {
  return kernels_->sift(text, size, sieve_, &forms_);
}

}  // namespace quarl
