#pragma once

// The writing end of a FIFO the program reads as its input: the test hands it lines when it
// likes, so that a scan is stopped, or goes on, exactly where the test wants.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

namespace quarl::e2e {

// The number of the system call (SYS_read, SYS_openat, ...) that process pid waits in now, as
// /proc/PID/syscall tells it, with its first argument; -1 while it runs or cannot be told.
struct WaitingCall {
  long number = -1;
  long first_argument = 0;
};
WaitingCall waiting_call(pid_t pid);
// The process has ended: it is gone, or a zombie its parent has still to wait for.
bool process_ended(pid_t pid);

class InputFifo {
 public:
  // Makes the FIFO at path (which must not exist yet).
  explicit InputFifo(const std::filesystem::path& path);
  ~InputFifo() { close(); }
  InputFifo(const InputFifo&) = delete;
  InputFifo& operator=(const InputFifo&) = delete;

  // Waits until the program has opened it for reading.
  bool open_when_read();
  void write(std::string_view bytes);
  // Writes bytes when the FIFO has a reader; false when it has none.
  bool try_write(std::string_view bytes);
  // Hands the program one line at a time, never the end of the input, until done holds: a run
  // that ends meanwhile was ended by something else than its input.
  bool feed_lines_until(const std::function<bool()>& done);
  // Waits until the process reader has taken every byte written so far and waits for more, in
  // read(2) on the FIFO or, watching its terminal as well, in poll(2): then it has handled
  // every whole line it was given.
  bool wait_until_drained_by(pid_t reader);
  // The end of the input.
  void close();

 private:
  bool waits_in_read(pid_t reader) const;

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace quarl::e2e
