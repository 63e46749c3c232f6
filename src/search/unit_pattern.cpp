#include "search/unit_pattern.h"

#include <cstring>

namespace quarl {
namespace {

// How often a byte turns up in bulletin-board lists and prose, roughly: higher is more often.
// The sieve is built of the rarest bytes of a unit, so that few places pass it in vain.
int commonness(unsigned char byte) {
  static constexpr char by_frequency[] =
      " etaoinsrhldcumfpgwybvkxjqz,.0123456789ETAOINSRHLDCUMFPGWYBVKXJQZ_-";
  const void* at = std::memchr(by_frequency, byte, sizeof by_frequency - 1);
  if (at == nullptr) return 0;
  return static_cast<int>(sizeof by_frequency -
                          static_cast<std::size_t>(static_cast<const char*>(at) - by_frequency));
}

}  // namespace

bool UnitPattern::prepare(const SearchUnit& unit, const CompareBytes& compare_bytes) {
  if (!unit.present()) return false;
  const std::string_view second = unit.form_count() == 2 ? unit.form(1) : std::string_view();
  return prepare_forms(unit.form(0), second, compare_bytes);
}

bool UnitPattern::prepare_form(const SearchUnit& unit, int form,
                               const CompareBytes& compare_bytes) {
  if (!unit.present() || form >= unit.form_count()) return false;
  return prepare_forms(unit.form(form), {}, compare_bytes);
}

// second is empty when the unit has one form only.
bool UnitPattern::prepare_forms(std::string_view first, std::string_view second,
                                const CompareBytes& compare_bytes) {
  if (first.empty() || first.size() >= SearchUnit::capacity) return false;
  length_ = first.size();
  std::memcpy(first_, first.data(), length_);
  two_forms_ = !second.empty();
  if (two_forms_) std::memcpy(second_, second.data(), length_);
  for (std::size_t i = 0; i < length_; ++i) {
    for (const char c : {first_[i], two_forms_ ? second_[i] : first_[i]})
      if (c == '\n' || c == '\r' || c == '\0') return false;
  }
  compare_bytes_ = compare_bytes;
  kernels_ = &line_kernels();
  return pick_sieve();
}

// For each place of the unit, the raw bytes that become one of its forms' bytes there: at most
// two (a letter in its two cases, or a blank and an underscore). The two rarest places make
// the sieve.
bool UnitPattern::pick_sieve() {
  BytePair pairs[SearchUnit::capacity];
  int scores[SearchUnit::capacity] = {};
  for (std::size_t i = 0; i < length_; ++i) {
    unsigned char found[3] = {};
    int count = 0;
    for (int byte = 0; byte < 256 && count < 3; ++byte) {
      const char c = static_cast<char>(compare_bytes_[static_cast<unsigned char>(byte)]);
      if (c == first_[i] || (two_forms_ && c == second_[i]))
        found[count++] = static_cast<unsigned char>(byte);
    }
    if (count > 2) return false;  // cannot happen with the compare copy's rules
    // No byte at all: the unit never holds; the sieve then passes only NULs, which plain lines
    // do not hold.
    pairs[i] = {i, found[0], count == 2 ? found[1] : found[0]};
    scores[i] = commonness(pairs[i].one) + (count == 2 ? commonness(pairs[i].other) : 0);
  }
  std::size_t rarest = 0;
  for (std::size_t i = 1; i < length_; ++i)
    if (scores[i] < scores[rarest]) rarest = i;
  std::size_t next = rarest == 0 && length_ > 1 ? 1 : 0;
  for (std::size_t i = 0; i < length_; ++i)
    if (i != rarest && scores[i] < scores[next]) next = i;
  sieve_ = {pairs[rarest], pairs[next], length_};
  sieve_commonness_ = scores[rarest] + scores[next];
  return true;
}

bool UnitPattern::holds_at(const char* place) const {
  const auto matches = [&](const char* form) {
    for (std::size_t i = 0; i < length_; ++i)
      if (compare_bytes_[static_cast<unsigned char>(place[i])] !=
          static_cast<unsigned char>(form[i]))
        return false;
    return true;
  };
  return matches(first_) || (two_forms_ && matches(second_));
}

std::size_t UnitPattern::find(const char* text, std::size_t size) const {
  std::size_t at = 0;
  while (at < size) {
    at += kernels_->sift(text + at, size - at, sieve_);
    if (at >= size) return size;
    if (holds_at(text + at)) return at;
    ++at;
  }
  return size;
}

}  // namespace quarl
