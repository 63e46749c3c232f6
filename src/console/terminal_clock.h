#pragma once

#include <time.h>

#include <climits>

namespace quarl {

// The clock of the terminal device and its parts, in milliseconds: the coarse monotonic clock,
// which is read in user space (vDSO), without a system call.
inline long coarse_clock_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

// Long before any time a clock gives: a last look or paint at this time makes the first one due
// at once.
inline constexpr long long_ago_ms = LONG_MIN / 4;

}  // namespace quarl
