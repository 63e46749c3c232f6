#pragma once

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <thread>

namespace quarl::alloc_test {

// Reads what the program shows on a terminal as it comes, from the master side of its
// pseudo-terminal, so that a paint never waits for room. Its thread allocates nothing once it
// runs, and its reads are not those of a watched scan.
class ShownBytesDrain {
 public:
  explicit ShownBytesDrain(int master) : thread_([this, master] { drain(master); }) {}
  ShownBytesDrain(const ShownBytesDrain&) = delete;
  ShownBytesDrain& operator=(const ShownBytesDrain&) = delete;
  ~ShownBytesDrain() {
    stop_ = true;
    thread_.join();
  }

 private:
  void drain(int master) {
    char bytes[4096];
    while (!stop_) {
      struct pollfd ready = {master, POLLIN, 0};
      if (::poll(&ready, 1, 10) <= 0 || (ready.revents & POLLIN) == 0) continue;
      if (::read(master, bytes, sizeof bytes) <= 0) return;
    }
  }

  std::atomic<bool> stop_ = false;
  std::thread thread_;
};

}  // namespace quarl::alloc_test
