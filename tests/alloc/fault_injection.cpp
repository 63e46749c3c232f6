#include "fault_injection.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <sys/mman.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace quarl::alloc_test {
namespace {

// The record of a counting, in a page shared with the children forked after it was made.
struct SharedRecord {
  std::atomic<long> allocations{0};
  long fail_at = 0;
  Failing failing = Failing::only_that_one;
  std::atomic<bool> failure_taken{false};  // the first failure's details are being written
  Allocation failed;
};

constinit SharedRecord* record = nullptr;
// Whether this process counts: of its own, not shared, so that a child that dies counting leaves
// its parent's allocations alone.
constinit std::atomic<bool> counting{false};
// The thread that began the counting; and a thread taking a backtrace, whose own allocations
// (the unwinder's, should it make any) are neither numbered nor failed.
constinit thread_local bool began_counting = false;
constinit thread_local bool in_backtrace = false;

// Inlined, so that the backtrace's first frame is allocation_may_proceed, which describe() drops.
[[gnu::always_inline]] inline void note_failure(long number, std::size_t size, const char* way) {
  if (record->failure_taken.exchange(true)) return;
  Allocation& failed = record->failed;
  failed.number = number;
  failed.size = size;
  failed.way = way;
  failed.counting_thread = began_counting;
  in_backtrace = true;
  failed.depth = ::backtrace(failed.frames, Allocation::frames_kept);
  in_backtrace = false;
}

// "binary(mangled+0x1c) [0x...]" with the name demangled where there is one.
std::string readable_frame(const char* symbol) {
  std::string text(symbol);
  const std::size_t open = text.find('(');
  const std::size_t plus = text.find('+', open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> name(
      abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status), &std::free);
  if (status != 0 || !name) return text;
  return text.substr(0, open + 1) + name.get() + text.substr(plus);
}

}  // namespace

void prepare_fault_injection() {
  if (record != nullptr) return;
  void* page = ::mmap(nullptr, sizeof(SharedRecord), PROT_READ | PROT_WRITE,
                      MAP_SHARED | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) std::abort();
  record = new (page) SharedRecord;
  // The first backtrace loads the unwinder, which allocates: done now, not while counting.
  void* frames[4];
  (void)::backtrace(frames, 4);
}

void begin_counting(long fail_at, Failing failing) {
  counting = false;
  record->allocations = 0;
  record->fail_at = fail_at;
  record->failing = failing;
  record->failure_taken = false;
  record->failed = Allocation{};
  began_counting = true;
  counting = true;
}

Counted stop_counting() {
  counting = false;
  began_counting = false;
  return last_counted();
}

Counted last_counted() {
  return {record->allocations.load(), record->failed};
}

bool allocation_may_proceed(std::size_t size, const char* way) {
  if (!counting.load(std::memory_order_relaxed) || in_backtrace) return true;
  const long number = record->allocations.fetch_add(1) + 1;
  const long fail_at = record->fail_at;
  const bool fails =
      fail_at != 0 &&
      (number == fail_at || (number > fail_at && record->failing == Failing::that_and_after));
  if (fails) note_failure(number, size, way);
  return !fails;
}

std::string describe(const Allocation& allocation) {
  if (allocation.number == 0) return "no allocation failed";
  std::string text = "allocation " + std::to_string(allocation.number) + ": " + allocation.way +
                     " of " + std::to_string(allocation.size) + " bytes, " +
                     (allocation.counting_thread ? "in the run's thread" : "in another thread") +
                     ", at:\n";
  char** symbols = ::backtrace_symbols(allocation.frames, allocation.depth);
  if (symbols == nullptr) return text + "    (no backtrace)\n";
  // From the allocation function to the test that made the run, without the injection's own.
  int frame = 0;
  while (frame < allocation.depth &&
         std::strstr(symbols[frame], "allocation_may_proceed") != nullptr) {
    ++frame;
  }
  for (; frame < allocation.depth; ++frame) {
    const std::string readable = readable_frame(symbols[frame]);
    if (readable.find("testing::") != std::string::npos) break;
    text += "    " + readable + "\n";
  }
  std::free(symbols);
  return text;
}

}  // namespace quarl::alloc_test
