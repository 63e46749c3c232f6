#pragma once

#include "cmdline/exit_codes.h"
#include "platform/stop_signal.h"

namespace quarl {

// Thrown to end the program with an exit code. Every road out of a run ends in this one
// object, and whoever catches it flushes and closes every file before the process ends.
struct RunEnd {
  int code;
};

[[noreturn]] inline void end_program(int code) {
  throw RunEnd{code};
}

// A file whose opening a stop signal broke off (a FIFO that waits for its other end) is not
// reported as missing: the run ends there, before its scan, as stopped; run_quarl turns the end
// into the signal's exit code.
inline void end_if_stop_signal() {
  if (stop_signal() != 0) end_program(exit_ok);
}

}  // namespace quarl
