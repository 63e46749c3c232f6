#include "platform/stop_signal.h"

#include <csignal>
#include <initializer_list>

namespace quarl {
namespace {

// The only state a signal handler may safely touch.
volatile std::sig_atomic_t arrived_signal = 0;

extern "C" void on_stop_signal(int signal_number) {
  if (arrived_signal == 0) arrived_signal = signal_number;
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
  return arrived_signal;
}

void clear_stop_signal() {
  arrived_signal = 0;
}

void note_stop_signal(int signal_number) {
  on_stop_signal(signal_number);
}

}  // namespace quarl
