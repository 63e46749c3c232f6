#pragma once

#include <cstdint>
#include <string>

namespace quarl {

struct ElapsedTime {
  std::uint32_t minutes;
  std::uint32_t seconds;  // 0 to 59
};

// The elapsed time of ticks at 18.2 a second: the whole seconds, truncated toward zero,
// split into minutes and the seconds that remain (18 ticks are 0 s, 19 are 1 s, 1092 are
// 1 min 0 s, 80000 are 73 min 15 s).
ElapsedTime elapsed_from_ticks(std::int32_t ticks);

// "Scan took <minutes> min. <seconds> sec."
std::string time_text(ElapsedTime elapsed);

}  // namespace quarl
