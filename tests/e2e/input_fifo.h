#pragma once

// The writing end of a FIFO the program reads as its input: the test hands it lines when it
// likes, so that a scan is stopped, or goes on, exactly where the test wants.

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <string_view>

#include "support/waits.h"

namespace quarl::e2e {

using test_waits::bytes_read_by;
using test_waits::wait_until;
using test_waits::waiting_call;
using test_waits::WaitingCall;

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
  // Waits until the process reader has taken every byte written so far and waits for more with
  // nothing left to do meanwhile: in its wait for input (ppoll of the FIFO, and of its terminal
  // where it watches one, with no time given, so that no drawing is due), or in read(2) on the
  // FIFO. Then it has handled, and shown, every whole line it was given.
  bool wait_until_drained_by(pid_t reader);
  // The end of the input.
  void close();

 private:
  bool waits_in_read(pid_t reader) const;

  std::filesystem::path path_;
  int fd_ = -1;
};

}  // namespace quarl::e2e
