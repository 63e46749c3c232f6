/*
 * A clock keeps its starting time, and ticks() turns the nanoseconds since then into a count. A
 * failed first reading lasts: without a start there is nothing to measure from, so ticks() stays
 * at -1. A frozen count is looked at before either reading.
 */
#include "platform/tick_clock.h"

#include <limits>

namespace quarl {

namespace {

bool read_monotonic(struct timespec& out) {
  return ::clock_gettime(CLOCK_MONOTONIC, &out) == 0;
}

}  // namespace

TickClock::TickClock() {
  readable_ = read_monotonic(start_);
}

TickClock TickClock::frozen(std::int32_t ticks) {
  TickClock clock;
  clock.frozen_ = true;
  clock.frozen_ticks_ = ticks;
  return clock;
}

std::int32_t TickClock::ticks() const {
  if (frozen_) return frozen_ticks_;
  if (!readable_) return -1;
  struct timespec now {};
  if (!read_monotonic(now)) return -1;

  const std::int64_t elapsed_ns =
      (static_cast<std::int64_t>(now.tv_sec) - static_cast<std::int64_t>(start_.tv_sec)) *
          1'000'000'000 +
      (static_cast<std::int64_t>(now.tv_nsec) - static_cast<std::int64_t>(start_.tv_nsec));
  if (elapsed_ns <= 0) return 0;

  // floor(seconds * 18.2) = floor(ns * 91 / 5e9), in whole numbers so that no rounding
  // creeps in at a tick's edge and nothing overflows.
  constexpr std::int64_t period_ns = 5'000'000'000;  // 91 ticks
  // Whole periods are taken out first, which keeps the product with 91 small. For 6 s: 1 * 91,
  // plus 1e9 * 91 / 5e9 = 18, gives 109.
  const std::int64_t ticks =
      (elapsed_ns / period_ns) * 91 + (elapsed_ns % period_ns) * 91 / period_ns;
  constexpr std::int64_t most = std::numeric_limits<std::int32_t>::max();
  // The count stays at its maximum after about 3.7 years instead of wrapping to negative.
  return static_cast<std::int32_t>(ticks < most ? ticks : most);
}

bool local_time_now(std::tm& out) {
  const std::time_t now = std::time(nullptr);
  if (now == static_cast<std::time_t>(-1)) return false;
  return ::localtime_r(&now, &out) != nullptr;
}

void load_local_time_zone() {
  ::tzset();
}

}  // namespace quarl
