#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

namespace quarl {

// A zeroed byte buffer that starts on a page boundary. The kernel copies file data to and from
// a buffer with a badly aligned start several times slower on some processors (a buffer from
// plain new starts 16 bytes into a page), and a file is read and written a block at a time.
struct PageBufferDelete {
  void operator()(char* bytes) const { ::operator delete[](bytes, std::align_val_t{4096}); }
};
using PageBuffer = std::unique_ptr<char[], PageBufferDelete>;

inline PageBuffer make_page_buffer(std::size_t size) {
  char* bytes = static_cast<char*>(::operator new[](size, std::align_val_t{4096}));
  std::memset(bytes, 0, size);
  return PageBuffer(bytes);
}

// The same buffer, its bytes as the allocator gives them: its pages are not touched here, so a
// buffer that may go unused costs no memory. Bytes that are read before they are written may
// be anything.
inline PageBuffer make_untouched_page_buffer(std::size_t size) {
  return PageBuffer(static_cast<char*>(::operator new[](size, std::align_val_t{4096})));
}

}  // namespace quarl
