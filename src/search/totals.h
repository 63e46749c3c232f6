#pragma once

#include <cstdint>

namespace quarl {

// What a scan has counted so far; 64-bit, so that a file of more than 2^31 lines is counted
// right. Line numbers count from 1, so 0 means no match yet.
struct Totals {
  std::int64_t lines_read = 0;  // while a line is handled, its number
  std::int64_t matches = 0;     // accepted matches
  std::int64_t first_match = 0;
  std::int64_t last_match = 0;
};

// What a run over several files has counted over all of them, beside each file's own Totals.
struct RunTotals {
  std::int64_t matches = 0;      // over every file read
  std::int64_t files_read = 0;   // scanned, to their end or to a stop, or to a read that failed
  std::int64_t passed_over = 0;  // binary files, and a file the run writes itself
  std::int64_t not_opened = 0;   // files that could not be opened, folders not looked into
  std::int64_t not_read = 0;     // files whose reading failed part way
};

}  // namespace quarl
