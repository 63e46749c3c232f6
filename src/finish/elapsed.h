#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quarl {

struct ElapsedTime {
  std::uint32_t minutes;
  std::uint32_t seconds;  // 0 to 59
};

// The elapsed time of ticks at 18.2 a second: the whole seconds, truncated toward zero,
// split into minutes and the seconds that remain (18 ticks are 0 s, 19 are 1 s, 1092 are
// 1 min 0 s, 80000 are 73 min 15 s).
ElapsedTime elapsed_from_ticks(std::int32_t ticks);

// "Scan took <minutes> min. <seconds> sec.", holding its text itself: the footer is written
// after the records, when taking memory could no longer leave the written file as it was.
class TimeText {
 public:
  explicit TimeText(ElapsedTime elapsed);
  const char* c_str() const { return text_; }
  std::string_view view() const { return {text_, length_}; }

 private:
  char text_[48];  // the longest, with 4294967295 minutes, takes 34 bytes with its NUL
  std::size_t length_ = 0;
};

}  // namespace quarl
