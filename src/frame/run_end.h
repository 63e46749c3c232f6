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

// Ends the program, without a message, when a stop signal has come before the scan, as while an
// opening waited for a FIFO's other end; the exit code then tells the signal, as after a run
// that the signal stopped.
inline void end_if_stopped() {
  if (stop_signal() != 0) end_program(exit_ok);
}

}  // namespace quarl
