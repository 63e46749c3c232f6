#include "platform/input_wait.h"

#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include "platform/stop_signal.h"

namespace quarl {
namespace {

// Every signal held back while it lives, so that one that arrives meanwhile waits for the
// ppoll that lets in those of before(), the mask in force at its making.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

}  // namespace

// The wait is in ppoll with the signals let in only there: a stop signal that arrives after the
// last look at it, just before the wait, ends the wait as one during it does, instead of leaving
// the run waiting for input that may never come.
bool wait_with_hook(int fd, const WaitHook& hook) {
  for (;;) {
    if (stop_signal() != 0) return false;
    const WaitPlan plan = hook.call(hook.context);
    if (plan.stop) return false;
    const SignalsHeldBack held;
    if (stop_signal() != 0) return false;
    // ppoll leaves out the entry of a negative descriptor: nothing watched.
    struct pollfd ready[2] = {{fd, POLLIN, 0}, {plan.watched, POLLIN, 0}};
    struct timespec again {};
    const struct timespec* timeout = nullptr;  // no time given: until something comes
    if (plan.again_ms >= 0) {
      const long ms = std::min(plan.again_ms, 60000L);
      again = {ms / 1000, (ms % 1000) * 1000000L};
      timeout = &again;
    }
    const int got = ::ppoll(ready, 2, timeout, &held.before());
    if (got > 0 && ready[0].revents != 0) return true;
    if (got < 0 && errno != EINTR) return true;  // the read tells what is wrong
  }
}

// True when a read would return at once: bytes, the end of the input, or an error are there.
bool input_ready(int fd) {
  struct pollfd input = {fd, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0;
}

}  // namespace quarl
