/*
 * Walks a block from line start to line start, letting the kernel count the plain lines without
 * the unit and storing an entry for each line that needs more.
 */
#include "platform/block_notes.h"

#include <cstring>

#include "platform/simd/line_kernels.h"

namespace quarl {

void BlockNotes::make(const char* block, std::size_t size, const BlockSieve& sieve) {
  const LineKernels& kernels = line_kernels();
  const PlainLineRules rules{INT64_MAX, sieve.copying};
  std::size_t at = 0;
  std::uint32_t lines = 0;
  count_ = 0;
  while (count_ < capacity) {
    const SiftedLines found =
        kernels.sift_lines(block + at, size - at, sieve.sieve, &sieve.forms, rules);
    lines += static_cast<std::uint32_t>(found.lines);
    const std::size_t start = at + found.bytes;
    NotedLine& noted = lines_[count_];
    noted.start = static_cast<std::uint32_t>(start);
    noted.lines_before = lines;
    if (found.has_hit()) {
      // Offsets turn relative to the line: with at 100, bytes 40, hit 47 and hit_line_end 60,
      // start is 140, hit 7, length 20 and the next pass begins at 160.
      noted.hit = static_cast<std::uint16_t>(found.hit - found.bytes);
      noted.length = static_cast<std::uint16_t>(found.hit_line_end - found.bytes);
      at = start + noted.length;
    } else {
      // A line that is not plain, or the block's last, which runs past its end.
      const void* lf = std::memchr(block + start, '\n', size - start);
      // The block cuts this line off, so count_ stays and covered_ ends at its start.
      if (lf == nullptr) {
        at = start;
        break;
      }
      noted.hit = NotedLine::not_plain;
      noted.length = 0;
      at = static_cast<std::size_t>(static_cast<const char*>(lf) - block) + 1;
    }
    ++lines;
    ++count_;
  }
  size_ = size;
  covered_ = at;
  lines_in_covered_ = lines;
  sieve_number_ = sieve.number;
}

}  // namespace quarl
