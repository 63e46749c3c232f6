#pragma once

// Making an allocation fail on purpose. While counting, every allocation of the process, in
// every thread and by every way of allocating (allocation_hooks.cpp), is numbered from 1; the
// one with the chosen number, or it and every one after it, fails as if memory had run out:
// the C functions give a null pointer with errno ENOMEM, operator new calls the new handler and,
// when there is none, throws std::bad_alloc. The record of the counting lives in memory that a
// child made by fork shares with its parent, so that a child that dies still tells its parent
// which allocation failed. Counting and failing allocate nothing.

#include <cstddef>
#include <string>

namespace quarl::alloc_test {

enum class Failing {
  only_that_one,   // the allocations after it succeed again
  that_and_after,  // memory has run out for good
};

// One allocation, as the hooks saw it.
struct Allocation {
  long number = 0;               // from 1; 0 when none is recorded
  std::size_t size = 0;          // bytes asked for (count * size for calloc)
  const char* way = "";          // "malloc", "operator new", ...
  bool counting_thread = false;  // made by the thread that began the counting
  static constexpr int frames_kept = 32;
  void* frames[frames_kept] = {};  // its backtrace, innermost first
  int depth = 0;
};

struct Counted {
  long allocations = 0;  // numbered while counting, the failed ones among them
  Allocation failed;     // the first that was made to fail; number 0 when none was
};

// Readies the shared record and the backtrace machinery; once, before any counting, in the
// process that forks the children.
void prepare_fault_injection();

// Begins numbering the allocations from 1; the one numbered fail_at fails, as `failing` says
// (no allocation fails when fail_at is 0).
void begin_counting(long fail_at, Failing failing);
// Stops numbering and failing, and tells what happened since begin_counting.
Counted stop_counting();
// What the shared record holds now: in a parent, what its child's counting came to, even when
// the child died before stopping it.
Counted last_counted();

// For the allocation functions: whether the allocation may go ahead, numbering it.
bool allocation_may_proceed(std::size_t size, const char* way);

// An allocation as a reader wants it in a failure message: its number, way, size, thread and
// backtrace, with the names of the functions where they can be had.
std::string describe(const Allocation& allocation);

}  // namespace quarl::alloc_test
