#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/simd/unit_sieve.h"

namespace quarl {

// What the readers of a read-ahead ring sift each block with, besides reading it: a unit's
// sieve and forms, and the rules of the lines (see sift_lines). Number 0 is no sieve at all;
// every other number is one sieve, so that notes made with it are told from those of another.
struct BlockSieve {
  UnitSieve sieve;
  UnitForms forms;
  bool copying = false;
  std::uint64_t number = 0;
};

// A line of a block that the scan must do more than count: one where the unit holds (a hit
// line, plain), or one that is not plain.
// (No member has a default: the notes' lines are written only as they are noted, and their
// memory is touched no further.)
struct NotedLine {
  static constexpr std::uint16_t not_plain = UINT16_MAX;
  std::uint32_t start;         // in the block
  std::uint32_t lines_before;  // LFs of the block before start
  std::uint16_t hit;           // where the unit first holds, from start; not_plain for none
  std::uint16_t length;        // of a hit line, its LF included
  bool is_hit() const { return hit != not_plain; }
};

// The lines of a block that the scan must do more than count, in order, as sift_lines finds
// them when the block's start is taken as a line's start: from there, and from after each of
// these lines on. Made by the thread that reads the block, where its bytes are at hand; the
// scan then counts the lines between them without looking at their bytes. There are at most
// `capacity` of them: the notes stand for the lines of the block up to `covered`, a line start.
class BlockNotes {
 public:
  static constexpr std::size_t capacity = 2048;

  // Notes the lines of block[0, size), which may be read past its end as the kernels do,
  // with the sieve given. Allocates nothing.
  void make(const char* block, std::size_t size, const BlockSieve& sieve);
  // No notes: they stand for no sieve.
  void clear() { sieve_number_ = 0; }

  std::uint64_t sieve_number() const { return sieve_number_; }
  std::size_t size() const { return size_; }        // of the block noted
  std::size_t covered() const { return covered_; }  // the notes stand for block[0, covered)
  std::uint32_t lines_in_covered() const { return lines_in_covered_; }  // LFs there
  std::size_t count() const { return count_; }
  const NotedLine& line(std::size_t index) const { return lines_[index]; }

 private:
  std::uint64_t sieve_number_ = 0;
  std::size_t size_ = 0;
  std::size_t covered_ = 0;
  std::uint32_t lines_in_covered_ = 0;
  std::size_t count_ = 0;
  NotedLine lines_[capacity];
};

}  // namespace quarl
