#include "platform/input_wait.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>

#include "platform/stop_signal.h"

namespace quarl {

// Runs the hook, and again as often as its plan asks while no input comes: after its time, or
// when the descriptor it watches has something. True when the read may go on (input is there,
// or the read is to wait by itself); false when a stop signal broke off the wait (or came
// before it, or during the hook: a terminal that hung up), or the hook's plan stops it.
bool wait_with_hook(int fd, const WaitHook& hook) {
  for (;;) {
    if (stop_signal() != 0) return false;
    const WaitPlan plan = hook.call(hook.context);
    if (stop_signal() != 0 || plan.stop) return false;
    if (plan.again_ms < 0 && plan.watched < 0) return true;
    struct pollfd ready[2] = {{fd, POLLIN, 0}, {plan.watched, POLLIN, 0}};
    const nfds_t count = plan.watched >= 0 ? 2 : 1;
    const int timeout = plan.again_ms < 0 ? -1 : static_cast<int>(std::min(plan.again_ms, 60000L));
    const int got = ::poll(ready, count, timeout);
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
