#pragma once

#include <array>
#include <cstddef>

namespace quarl {

// The memory of one compression library's state, had through the allocation hooks each library
// takes (zlib's zalloc, libbz2's bzalloc, liblzma's lzma_allocator, libzstd's customMem): it is
// counted, and the blocks the library gives back are kept for its next requests of the same
// sizes, so that a library that makes its state afresh for each stream (libbz2) has it from the
// system once, however many streams follow. A request of a size not kept gives every kept block
// back to the system first, so that what is held never passes the most the library had in use
// at once. The library gives back every block before the object goes.
class LibraryMemory {
 public:
  LibraryMemory() = default;
  LibraryMemory(const LibraryMemory&) = delete;
  LibraryMemory& operator=(const LibraryMemory&) = delete;
  ~LibraryMemory();

  // A block of at least `bytes` bytes aligned for any type, or nullptr when the system has none.
  void* allocate(std::size_t bytes);
  // `count` elements of `size` bytes, as calloc counts them (not zeroed): nullptr on overflow.
  void* allocate(std::size_t count, std::size_t size);
  // Gives back a block of allocate (nullptr is ignored).
  void release(void* block);

  // Bytes had from the system and not given back to it: in use and kept.
  std::size_t held() const { return held_; }
  // The most bytes held at once.
  std::size_t peak() const { return peak_; }
  // The blocks had from the system so far (a kept block handed out again is not counted).
  std::size_t system_allocations() const { return system_allocations_; }

 private:
  // Each block begins with its size, padded so that what follows is aligned for any type.
  struct alignas(alignof(std::max_align_t)) Header {
    std::size_t bytes;
  };
  static constexpr std::size_t kept_capacity = 8;

  void* take_kept(std::size_t bytes);
  void free_kept();
  void free_to_system(Header* header);

  std::array<Header*, kept_capacity> kept_ = {};
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  std::size_t system_allocations_ = 0;
  std::size_t in_use_ = 0;  // blocks handed out and not given back
};

}  // namespace quarl
