#pragma once

// Watching one scan loop of the program in this process: how often it allocated, freed, read and
// wrote between its first read of the input and the read that found the input's end. The
// allocation functions of this test binary (allocation_hooks.cpp) and its read(2) and write(2)
// (scan_watch.cpp) report to it; only the thread that started watching is counted, and the
// counting itself allocates nothing.

#include <cstddef>

namespace quarl::alloc_test {

struct ScanCounts {
  bool began = false;    // the input was read
  bool ended = false;    // a read of the input found its end
  long allocations = 0;  // malloc, calloc, realloc and their aligned forms, every operator new
  long frees = 0;        // free and every operator delete, of a block (not of a null pointer)
  long reads = 0;        // read(2) calls, of any file
  long writes = 0;       // write(2) calls, of any file
  // The sizes of the first allocations, to tell what they were.
  static constexpr int sizes_kept = 8;
  std::size_t sizes[sizes_kept] = {};
};

// Starts watching for the scan of the file at path, which must exist: counting begins at the
// first read of that file and ends at the read of it that gives no bytes, its end. A pipe or
// FIFO ends with such a read; a regular file is read no further than its size, so it does not.
// With reads_before, counting begins at the read after so many of that file: a compressed
// input's decompressor is made and has its state for the first stream with the first.
void watch_scan_of(const char* path, int reads_before = 0);
// Stops watching and tells what was counted.
ScanCounts stop_watching();

// Allocations counted in every thread of the process since it began, the watched scan's or not:
// for code that runs threads of its own.
long allocations_in_every_thread();

// For the allocation functions: one block given out, one block taken back.
void note_allocation(std::size_t size);
void note_free();

}  // namespace quarl::alloc_test
