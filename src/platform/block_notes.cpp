/*
 * Fills the fixed array of notes, with accepted lines whose records are stored beside it or with
 * lines the scan reads itself. Both kinds share one array and one count, so the scan meets them in
 * the order they were noted.
 */
#include "platform/block_notes.h"

#include "platform/assertion.h"

namespace quarl {

void BlockNotes::add(std::size_t start, std::size_t raw_length, std::uint32_t lines_before,
                     std::uint32_t count, std::size_t record_length) {
  QUARL_ASSERT(has_room(record_length), "no room for the lines noted");
  QUARL_ASSERT(count_ == 0 || lines_[count_ - 1].start < start, "noted lines come in order");
  lines_[count_++] = NotedLines{static_cast<std::uint32_t>(start),
                                static_cast<std::uint32_t>(raw_length),
                                lines_before,
                                count,
                                static_cast<std::uint32_t>(records_used_),
                                static_cast<std::uint32_t>(record_length),
                                false};
  // The caller has already written these bytes at record_space(), which moves past them only here.
  records_used_ += record_length;
}

bool BlockNotes::leave_to_scan(std::size_t start, std::size_t raw_length,
                               std::uint32_t lines_before) {
  if (count_ > 0) {
    NotedLines& last = lines_[count_ - 1];
    // Only touching bytes are joined: a note at 100 with 20 raw bytes takes in a line starting at
    // 120.
    if (last.left_to_scan && last.start + last.raw_length == start) {
      last.raw_length += static_cast<std::uint32_t>(raw_length);
      ++last.count;
      return true;
    }
  }
  // Tested after the joining, which needs no new entry and so still succeeds when the array is
  // full.
  if (count_ == line_capacity_) return false;
  lines_[count_++] = NotedLines{static_cast<std::uint32_t>(start),
                                static_cast<std::uint32_t>(raw_length),
                                lines_before,
                                1,
                                static_cast<std::uint32_t>(records_used_),
                                0,
                                true};
  return true;
}

}  // namespace quarl
