#include "platform/memory_reserve.h"

#include <cstdlib>
#include <new>

namespace quarl {
namespace {

// Room for the exception, the unwinding and the report, with much to spare; below the size that
// malloc maps on its own, so that it is taken from (and given back to) the heap.
constexpr std::size_t reserve_size = 64 * 1024;

// The only state the new handler may touch: no run owns it.
void* reserve = nullptr;

void give_up_reserve_and_throw() {
  std::free(reserve);
  reserve = nullptr;
  std::set_new_handler(nullptr);  // a later failure throws at once
  throw std::bad_alloc();
}

}  // namespace

bool keep_memory_for_running_out() {
  if (reserve == nullptr) reserve = std::malloc(reserve_size);
  if (reserve == nullptr) return false;
  std::set_new_handler(give_up_reserve_and_throw);
  return true;
}

}  // namespace quarl
