#pragma once

namespace quarl {

// What a wait for input is to do besides waiting, as the hook that runs before it says each
// time it runs (see WaitHook).
struct WaitPlan {
  // Run the hook again after this many milliseconds, should the wait last so long; negative
  // for not on a timer.
  long again_ms = -1;
  // A descriptor the wait watches besides the input, the terminal that keys are typed on: the
  // hook runs again as soon as it is readable (or hung up), so that keys are taken in the
  // moment they arrive. -1 for none.
  int watched = -1;
  // The wait is to end now, and the input with it: a stop key was typed during it.
  bool stop = false;
};

// What is done before a read of the input that is to wait for more, and again while that wait
// goes on (see WaitPlan), and whenever a signal breaks off the wait and the wait goes on: a
// function called with its context.
struct WaitHook {
  WaitPlan (*call)(void* context) = nullptr;
  void* context = nullptr;
};

// Runs the hook before a read of fd that is to wait, and again as often as its plan asks while
// no input comes: after its time, or when the descriptor it watches has something, or after a
// signal that lets the wait go on. True when a read gives at once what is there (bytes, the end
// of the input, or an error that the read tells); false when a stop signal broke off the wait
// (or came before it, or during the hook: a terminal that hung up), or the hook's plan stops
// it.
bool wait_with_hook(int fd, const WaitHook& hook);
// True when a read of fd would return at once: bytes, the end of the input, or an error are
// there.
bool input_ready(int fd);

}  // namespace quarl
