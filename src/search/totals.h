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

}  // namespace quarl
