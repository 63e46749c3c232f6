#include "finish/elapsed.h"

#include <cstdio>

#include "platform/tick_clock.h"

namespace quarl {

ElapsedTime elapsed_from_ticks(std::int32_t ticks) {
  const auto seconds = static_cast<std::uint32_t>(ticks / TickClock::ticks_per_second);
  return {seconds / 60, seconds % 60};
}

std::string time_text(ElapsedTime elapsed) {
  char text[64];
  std::snprintf(text, sizeof text, "Scan took %u min. %u sec.", elapsed.minutes, elapsed.seconds);
  return text;
}

}  // namespace quarl
