// TickClock and the local time.

#include <cstdint>
#include <ctime>
#include <limits>

#include <gtest/gtest.h>

#include "platform/tick_clock.h"

namespace quarl {
namespace {

// Checks that a frozen clock repeats the count it was given, negative and largest values included,
// that a fresh one starts near zero without running backwards, and that the local time fits the
// ranges of std::tm.
TEST(TickClock, FrozenReportsItsCount) {
  for (const std::int32_t n : {0, 1, 18, 1092, -1, std::numeric_limits<std::int32_t>::max()}) {
    const TickClock clock = TickClock::frozen(n);
    EXPECT_EQ(clock.ticks(), n);
    EXPECT_EQ(clock.ticks(), n);
  }
}

TEST(TickClock, FreshClockNearZero) {
  const TickClock clock;
  const std::int32_t first = clock.ticks();
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 18 * 60);  // a minute, for a slow machine
  const std::int32_t second = clock.ticks();
  EXPECT_GE(second, first);  // monotonic
}

TEST(TickClock, LocalTimeNow) {
  std::tm now{};
  ASSERT_TRUE(local_time_now(now));
  // tm_year counts from 1900, so 100 is the year 2000.
  EXPECT_GE(now.tm_year, 100);  // after 1999
  // Months count from 0, so December is 11, while days of the month count from 1.
  EXPECT_GE(now.tm_mon, 0);
  EXPECT_LE(now.tm_mon, 11);
  EXPECT_GE(now.tm_mday, 1);
  EXPECT_LE(now.tm_mday, 31);
  EXPECT_GE(now.tm_hour, 0);
  EXPECT_LE(now.tm_hour, 23);
}

}  // namespace
}  // namespace quarl
