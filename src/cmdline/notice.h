#pragma once

#include <string_view>

namespace quarl {

// The maker's notice, in two lines. It stands in the program banner, the title row, the file
// banner and the footer's version line; the title row shows both parts, so together they stay
// within 63 characters.
inline constexpr std::string_view notice_first = "(c) 2026 The Quarl developers";
inline constexpr std::string_view notice_second = "Free to use, copy and share";

}  // namespace quarl
