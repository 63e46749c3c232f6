#pragma once

// Waiting for what a test can observe, instead of sleeping for a time it guesses: a condition
// polled until it holds, and the system call a process or thread is blocked in. A test that
// waits so goes on the moment its event comes, and on a slow or busy machine (the sanitizer
// build, other builds beside it) it only waits longer; no test of the suite sleeps a fixed time
// and then looks. Without a test framework, as support/test_files.h.

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace quarl::test_waits {

using namespace std::chrono_literals;

// How long a test waits for an event before it takes the event for one that never comes (a
// hang): long enough for the slowest machine that runs the suite (a busy one, the sanitizer
// build), since it only decides how soon a test that fails says so.
inline constexpr std::chrono::milliseconds hang_timeout = 60s;

// Polls predicate until it holds (true) or timeout has passed (false): at once, then after
// 50 us, doubling the pause up to 10 ms, so that a cheap condition is seen soon and an expensive
// one (a capture of a tmux pane) is not asked a thousand times a second.
inline bool wait_until(const std::function<bool()>& predicate,
                       std::chrono::milliseconds timeout = hang_timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::chrono::microseconds pause = 50us;
  for (;;) {
    if (predicate()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(pause);
    pause = std::min<std::chrono::microseconds>(2 * pause, 10ms);
  }
}

// The system call (SYS_read, SYS_ppoll, SYS_openat, ...) that a process, or a thread by its id,
// is blocked in now, as /proc/ID/syscall tells it, with its first three arguments; number -1
// while it runs or when it cannot be told.
struct WaitingCall {
  long number = -1;
  unsigned long arguments[3] = {0, 0, 0};
};

inline WaitingCall waiting_call(pid_t id) {
  std::ifstream call("/proc/" + std::to_string(id) + "/syscall");
  WaitingCall waiting;
  if (!(call >> waiting.number)) return {};
  for (unsigned long& argument : waiting.arguments) {
    std::string hex;
    if (!(call >> hex)) return {};
    argument = std::stoul(hex, nullptr, 16);
  }
  return waiting;
}

// The bytes a process has read so far, from any file (rchar of /proc/PID/io); -1 when it cannot
// be told.
inline long bytes_read_by(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string name;
  long value = -1;
  while (io >> name >> value) {
    if (name == "rchar:") return value;
  }
  return -1;
}

// The calling thread's id, for another thread that waits until it is blocked (waiting_call).
inline pid_t this_thread_id() {
  return ::gettid();
}

// Runs an action on a thread of its own once the thread `waiter` (by its id, this_thread_id) is
// blocked in a system call that `blocked_in` accepts: what the action does comes while the
// thread waits there, however long it takes to get there. Nothing is done when it never gets
// there (within hang_timeout). The thread is joined when the object goes.
class WhenBlocked {
 public:
  WhenBlocked(pid_t waiter, std::function<bool(const WaitingCall&)> blocked_in,
              std::function<void()> action)
      : thread_([waiter, blocked_in = std::move(blocked_in), action = std::move(action)] {
          if (wait_until([&] { return blocked_in(waiting_call(waiter)); })) action();
        }) {}
  ~WhenBlocked() { thread_.join(); }
  WhenBlocked(const WhenBlocked&) = delete;
  WhenBlocked& operator=(const WhenBlocked&) = delete;

 private:
  std::thread thread_;
};

}  // namespace quarl::test_waits
