#pragma once

#include <cstring>
#include <string_view>

namespace quarl {

// The index of the first occurrence of unit in text, compared byte for byte, or -1 when it
// does not occur. An empty unit is found at index 0.
inline int first_occurrence(std::string_view text, std::string_view unit) {
  if (unit.empty()) return 0;
  const void* at = ::memmem(text.data(), text.size(), unit.data(), unit.size());
  return at == nullptr ? -1 : static_cast<int>(static_cast<const char*>(at) - text.data());
}

}  // namespace quarl
