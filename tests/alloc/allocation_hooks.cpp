// Every way of allocating memory, replaced for this test binary: the C functions forward to the
// C library's own allocator under its internal names, the C++ operators to the same, and each
// block given out or taken back is reported to the scan watch. Calls from inside the C library
// (strdup, the time zone, stdio) reach these too, since it calls malloc through its symbol.
// Each allocation is first put to the fault injection, which may have it fail as if memory had
// run out.

#include <cerrno>
#include <cstddef>
#include <new>

#include "fault_injection.h"
#include "scan_watch.h"

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);
void __libc_free(void* block);
}

using quarl::alloc_test::allocation_may_proceed;
using quarl::alloc_test::note_allocation;
using quarl::alloc_test::note_free;

namespace {

bool is_power_of_two(std::size_t n) {
  return n != 0 && (n & (n - 1)) == 0;
}

// An allocation that the fault injection has fail: no block, errno as malloc leaves it.
void* refused() {
  errno = ENOMEM;
  return nullptr;
}

void release(void* block) {
  if (block == nullptr) return;
  note_free();
  __libc_free(block);
}

void* operator_new_block(std::size_t size, std::size_t alignment) {
  if (!allocation_may_proceed(size, "operator new")) return nullptr;
  if (alignment > alignof(std::max_align_t)) return __libc_memalign(alignment, size);
  return __libc_malloc(size);
}

// What operator new does: a block, or the new-handler's turn, or std::bad_alloc.
void* allocate_or_throw(std::size_t size, std::size_t alignment) {
  if (size == 0) size = 1;
  for (;;) {
    void* block = operator_new_block(size, alignment);
    if (block != nullptr) {
      note_allocation(size);
      return block;
    }
    const std::new_handler handler = std::get_new_handler();
    if (handler == nullptr) throw std::bad_alloc();
    handler();
  }
}

void* allocate_or_null(std::size_t size, std::size_t alignment) noexcept {
  try {
    return allocate_or_throw(size, alignment);
  } catch (...) {
    return nullptr;
  }
}

}  // namespace

// The C functions.

extern "C" void* malloc(std::size_t size) noexcept {
  if (!allocation_may_proceed(size, "malloc")) return refused();
  void* block = __libc_malloc(size);
  if (block != nullptr) note_allocation(size);
  return block;
}

extern "C" void* calloc(std::size_t count, std::size_t size) noexcept {
  if (!allocation_may_proceed(count * size, "calloc")) return refused();
  void* block = __libc_calloc(count, size);
  if (block != nullptr) note_allocation(count * size);
  return block;
}

// A realloc gives out a block and takes one back, whether or not it moves; when it fails, the
// block it was given stays as it was.
extern "C" void* realloc(void* block, std::size_t size) noexcept {
  const bool frees_only = block != nullptr && size == 0;
  if (!frees_only && !allocation_may_proceed(size, "realloc")) return refused();
  void* moved = __libc_realloc(block, size);
  if (block != nullptr) note_free();
  if (moved != nullptr) note_allocation(size);
  return moved;
}

extern "C" void* reallocarray(void* block, std::size_t count, std::size_t size) noexcept {
  std::size_t total;
  if (__builtin_mul_overflow(count, size, &total)) {
    errno = ENOMEM;
    return nullptr;
  }
  return realloc(block, total);
}

extern "C" void free(void* block) noexcept {
  release(block);
}

extern "C" void* memalign(std::size_t alignment, std::size_t size) noexcept {
  if (!allocation_may_proceed(size, "memalign")) return refused();
  void* block = __libc_memalign(alignment, size);
  if (block != nullptr) note_allocation(size);
  return block;
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  return memalign(alignment, size);
}

extern "C" int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  if (!is_power_of_two(alignment) || alignment % sizeof(void*) != 0) return EINVAL;
  void* made = memalign(alignment, size);
  if (made == nullptr) return ENOMEM;
  *block = made;
  return 0;
}

extern "C" void* valloc(std::size_t size) noexcept {
  if (!allocation_may_proceed(size, "valloc")) return refused();
  void* block = __libc_valloc(size);
  if (block != nullptr) note_allocation(size);
  return block;
}

extern "C" void* pvalloc(std::size_t size) noexcept {
  if (!allocation_may_proceed(size, "pvalloc")) return refused();
  void* block = __libc_pvalloc(size);
  if (block != nullptr) note_allocation(size);
  return block;
}

// The C++ operators, every form.

void* operator new(std::size_t size) {
  return allocate_or_throw(size, 0);
}
void* operator new[](std::size_t size) {
  return allocate_or_throw(size, 0);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, 0);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
  return allocate_or_throw(size, static_cast<std::size_t>(alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
  return allocate_or_null(size, static_cast<std::size_t>(alignment));
}

void operator delete(void* block) noexcept {
  release(block);
}
void operator delete[](void* block) noexcept {
  release(block);
}
void operator delete(void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
  release(block);
}
void operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
void operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
  release(block);
}
