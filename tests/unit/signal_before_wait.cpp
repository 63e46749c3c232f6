// ppoll and its fortified form, replaced for this whole test binary (as the allocation tests
// replace malloc): each raises the armed signal, if any, and then is the C library's own.
// Without the armed signal nothing changes, so the other tests' waits are what they were.

#undef _FORTIFY_SOURCE  // the replacement is a plain function, not the header's inline one
#include "signal_before_wait.h"

#include <dlfcn.h>
#include <poll.h>
#include <signal.h>

#include <atomic>
#include <cstddef>

namespace quarl::wait_test {
namespace {

std::atomic<int> armed_signal{0};
std::atomic<bool> raised{false};

void raise_armed_signal() {
  if (const int signal_number = armed_signal.exchange(0)) {
    ::raise(signal_number);
    raised = true;
  }
}

}  // namespace

void raise_before_next_ppoll(int signal_number) {
  raised = false;
  armed_signal = signal_number;
}

bool raised_before_ppoll() {
  return raised;
}

}  // namespace quarl::wait_test

extern "C" {

int ppoll(struct pollfd* fds, nfds_t count, const struct timespec* timeout, const sigset_t* mask) {
  using Ppoll = int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*);
  static const auto library_ppoll = reinterpret_cast<Ppoll>(::dlsym(RTLD_NEXT, "ppoll"));
  quarl::wait_test::raise_armed_signal();
  return library_ppoll(fds, count, timeout, mask);
}

// Where the header's fortified ppoll knows the size of the descriptors' array, it calls this.
int __ppoll_chk(struct pollfd* fds, nfds_t count, const struct timespec* timeout,
                const sigset_t* mask, std::size_t fds_size) {
  using Ppoll =
      int (*)(struct pollfd*, nfds_t, const struct timespec*, const sigset_t*, std::size_t);
  static const auto library_ppoll = reinterpret_cast<Ppoll>(::dlsym(RTLD_NEXT, "__ppoll_chk"));
  quarl::wait_test::raise_armed_signal();
  return library_ppoll(fds, count, timeout, mask, fds_size);
}
}
