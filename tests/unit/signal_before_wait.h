#pragma once

// A signal that arrives at the very last moment before a wait, for the tests of waits that are
// to be broken off by any signal that comes after their last look at the signals: this test
// binary's ppoll raises the signal armed here, once, before it waits.

namespace quarl::wait_test {

// The next ppoll of this process (of any thread) raises signal_number on its own thread before
// it waits, and ppoll is as it always is again after that.
void raise_before_next_ppoll(int signal_number);
// True once that ppoll has raised the signal.
bool raised_before_ppoll();

}  // namespace quarl::wait_test
