#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/simd/line_kernels.h"

namespace quarl {

// How often the bytes of a run's input turn up, which a unit's sieve is chosen by (see
// UnitPattern): the counts of each byte in a sample of the input, and the sample itself, on
// which the places a pair of bytes would pass are counted. Before any input is seen, rough
// figures for bulletin-board lists and prose stand in, with no sample.
class ByteFrequencies {
 public:
  // The most bytes of a sample that are kept.
  static constexpr std::size_t sample_capacity = 16 * 1024;

  ByteFrequencies();
  // The frequencies in the first sample_capacity bytes of text.
  explicit ByteFrequencies(std::string_view text);

  // How many bytes of the sample pass the pair (see BytePair).
  std::uint64_t passing(const BytePair& pair) const;
  // The sample (empty before any input is seen), followed by bytes that may be read.
  std::string_view sample() const { return {sample_, sample_size_}; }

 private:
  std::uint32_t counts_[256] = {};
  std::size_t sample_size_ = 0;
  // The sample, and room for the bytes that the vector kernels may read past its end.
  char sample_[sample_capacity + DosTextReader::overread] = {};
};

}  // namespace quarl
