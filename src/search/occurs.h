#pragma once

#include <cstddef>
#include <cstring>

namespace quarl {

// The index of the first occurrence of unit (unit_length bytes) in text (text_length bytes),
// compared byte for byte, or -1 when it does not occur. An empty unit occurs at index 0.
inline int occurs(const char* text, std::size_t text_length, const char* unit,
                  std::size_t unit_length) {
  if (unit_length == 0) return 0;
  const void* at = ::memmem(text, text_length, unit, unit_length);
  return at == nullptr ? -1 : static_cast<int>(static_cast<const char*>(at) - text);
}

}  // namespace quarl
