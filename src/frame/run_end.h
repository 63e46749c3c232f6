#pragma once

namespace quarl {

// Thrown to end the program with an exit code. Every road out of a run ends in this one
// object, and whoever catches it flushes and closes every file before the process ends.
struct RunEnd {
  int code;
};

[[noreturn]] inline void end_program(int code) {
  throw RunEnd{code};
}

}  // namespace quarl
