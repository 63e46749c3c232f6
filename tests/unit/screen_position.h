#pragma once

// A screen position as the console tests compare them: column and row, from 1.

#include <ostream>

namespace quarl::console_test {

struct Position {
  int x;
  int y;
  bool operator==(const Position&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const Position& p) {
  return os << "(" << p.x << ", " << p.y << ")";
}

}  // namespace quarl::console_test
