#pragma once

#include <cstdint>
#include <ctime>

namespace quarl {

// Timer ticks of 1/18.2 second since the clock was made, from a monotonic clock.
class TickClock {
 public:
  static constexpr double ticks_per_second = 18.2;

  // Starts counting now.
  TickClock();
  // A clock that always reports the given count (-1: a clock that cannot be read).
  static TickClock frozen(std::int32_t ticks);

  // Ticks since the start, or -1 when the clock cannot be read.
  std::int32_t ticks() const;

 private:
  struct timespec start_ {};
  bool readable_ = true;
  bool frozen_ = false;
  std::int32_t frozen_ticks_ = 0;
};

// The local date and time now; false when it cannot be told.
bool local_time_now(std::tm& out);

// Loads the local time zone, which the first local_time_now loads otherwise, allocating as it
// does; the later ones allocate nothing.
void load_local_time_zone();

}  // namespace quarl
