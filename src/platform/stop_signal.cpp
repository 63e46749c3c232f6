#include "platform/stop_signal.h"

#include <atomic>
#include <csignal>
#include <initializer_list>

namespace quarl {
namespace {

// The only state a signal handler may safely touch: a lock-free atomic, as the threads that read
// a file ahead look at it too.
std::atomic<int> arrived_signal{0};
static_assert(std::atomic<int>::is_always_lock_free);

extern "C" void on_stop_signal(int signal_number) {
  int none = 0;
  arrived_signal.compare_exchange_strong(none, signal_number, std::memory_order_relaxed);
}

}  // namespace

void install_stop_signal_handlers() {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a blocking read or poll returns with EINTR
  for (const int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
    if (!signal_ignored(signal_number)) sigaction(signal_number, &action, nullptr);
  }
}

bool signal_ignored(int signal_number) {
  struct sigaction current {};
  return sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

int stop_signal() {
  return arrived_signal.load(std::memory_order_relaxed);
}

void clear_stop_signal() {
  arrived_signal.store(0, std::memory_order_relaxed);
}

void note_stop_signal(int signal_number) {
  on_stop_signal(signal_number);
}

}  // namespace quarl
