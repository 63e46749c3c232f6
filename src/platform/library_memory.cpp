/*
 * Puts a size header before each block, so that a released block can be parked in a small table
 * and found again by its size. A request tries the table first and reaches malloc only after the
 * table has been emptied. Parked blocks still count in held_, which falls only when one is freed.
 * Nothing here locks, so calls on one object must not overlap.
 */
#include "platform/library_memory.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

#include "platform/assertion.h"

namespace quarl {

LibraryMemory::~LibraryMemory() {
  QUARL_ASSERT(in_use_ == 0, "LibraryMemory: the library is to give back every block first");
  free_kept();
}

void* LibraryMemory::allocate(std::size_t bytes) {
  if (void* kept = take_kept(bytes)) return kept;
  // A size not kept: the library's way of asking has changed, and what is kept may never be
  // asked for again.
  free_kept();
  if (bytes > std::numeric_limits<std::size_t>::max() - sizeof(Header)) return nullptr;
  auto* header = static_cast<Header*>(std::malloc(sizeof(Header) + bytes));
  if (!header) return nullptr;
  header->bytes = bytes;
  held_ += bytes;
  peak_ = std::max(peak_, held_);
  ++system_allocations_;
  ++in_use_;
  return header + 1;
}

void* LibraryMemory::allocate(std::size_t count, std::size_t size) {
  // Dividing tests the product before it can wrap; a size of 0 would divide by zero.
  if (size != 0 && count > std::numeric_limits<std::size_t>::max() / size) return nullptr;
  return allocate(count * size);
}

void LibraryMemory::release(void* block) {
  if (!block) return;
  QUARL_ASSERT(in_use_ > 0, "LibraryMemory::release: a block that was not handed out");
  --in_use_;
  Header* header = static_cast<Header*>(block) - 1;
  const auto free_slot = std::find(kept_.begin(), kept_.end(), nullptr);
  // With all eight slots taken, a ninth block is freed at once.
  if (free_slot == kept_.end()) return free_to_system(header);
  *free_slot = header;
}

void* LibraryMemory::take_kept(std::size_t bytes) {
  // Only an exact size matches: a parked block of 100 bytes does not serve a request for 90.
  const auto same_size = std::find_if(kept_.begin(), kept_.end(), [bytes](const Header* header) {
    return header && header->bytes == bytes;
  });
  if (same_size == kept_.end()) return nullptr;
  Header* header = *same_size;
  *same_size = nullptr;
  ++in_use_;
  return header + 1;
}

void LibraryMemory::free_kept() {
  for (Header*& header : kept_) {
    if (header) free_to_system(header);
    header = nullptr;
  }
}

void LibraryMemory::free_to_system(Header* header) {
  held_ -= header->bytes;
  std::free(header);
}

}  // namespace quarl
