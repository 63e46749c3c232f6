#include "search/byte_frequencies.h"

#include <algorithm>
#include <cstring>

namespace quarl {

// Bytes by how often they turn up in bulletin-board lists and prose, the most frequent first;
// every other byte is taken to be rarer than all of these.
ByteFrequencies::ByteFrequencies() {
  static constexpr char by_frequency[] =
      " etaoinsrhldcumfpgwybvkxjqz,.0123456789ETAOINSRHLDCUMFPGWYBVKXJQZ_-";
  constexpr std::size_t listed = sizeof by_frequency - 1;
  for (std::size_t i = 0; i < listed; ++i)
    counts_[static_cast<unsigned char>(by_frequency[i])] = static_cast<std::uint32_t>(listed - i);
}

ByteFrequencies::ByteFrequencies(std::string_view text) {
  sample_size_ = std::min(text.size(), sample_capacity);
  std::memcpy(sample_, text.data(), sample_size_);
  // Four tables, so that runs of one byte do not wait on one counter.
  std::uint32_t partial[4][256] = {};
  std::size_t i = 0;
  for (; i + 4 <= sample_size_; i += 4) {
    for (int k = 0; k < 4; ++k)
      ++partial[k][static_cast<unsigned char>(sample_[i + static_cast<std::size_t>(k)])];
  }
  for (; i < sample_size_; ++i)
    ++partial[0][static_cast<unsigned char>(sample_[i])];
  for (int byte = 0; byte < 256; ++byte)
    counts_[byte] = partial[0][byte] + partial[1][byte] + partial[2][byte] + partial[3][byte];
}

std::uint64_t ByteFrequencies::passing(const BytePair& pair) const {
  // The kernels' rule: a byte passes when it equals the pair's values once the bits in which
  // they differ are set.
  const auto differ = static_cast<unsigned char>(pair.one ^ pair.other);
  const auto value = static_cast<unsigned char>(pair.one | differ);
  std::uint64_t count = 0;
  for (int byte = 0; byte < 256; ++byte)
    if ((static_cast<unsigned char>(byte) | differ) == value) count += counts_[byte];
  return count;
}

}  // namespace quarl
