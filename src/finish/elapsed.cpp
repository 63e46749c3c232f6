/*
 * Turns a tick count into whole minutes and seconds, and those into the footer's sentence.
 */
#include "finish/elapsed.h"

#include <cstdio>

#include "platform/tick_clock.h"

namespace quarl {

ElapsedTime elapsed_from_ticks(std::int32_t ticks) {
  const auto seconds = static_cast<std::uint32_t>(ticks / TickClock::ticks_per_second);
  return {seconds / 60, seconds % 60};
}

TimeText::TimeText(ElapsedTime elapsed) {
  const int length = std::snprintf(text_, sizeof text_, "Scan took %u min. %u sec.",
                                   elapsed.minutes, elapsed.seconds);
  // A negative result means formatting failed; cast unchecked, it would become a huge length.
  length_ = length > 0 ? static_cast<std::size_t>(length) : 0;
}

}  // namespace quarl
