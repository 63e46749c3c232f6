#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace quarl::alloc_test {

// A FIFO made at path, which a child process fills with the given bytes once a reader opens it,
// and then closes: its reader sees the end of the input as a read that gives no bytes.
class FifoFeeder {
 public:
  FifoFeeder(const std::string& path, std::string_view bytes);
  FifoFeeder(const FifoFeeder&) = delete;
  FifoFeeder& operator=(const FifoFeeder&) = delete;
  // Ends the child should it still be waiting for a reader or for room in the FIFO.
  ~FifoFeeder();

  // Waits for the child and tells whether it wrote every byte. Only for after the reader has read
  // to the end, when the child has closed the FIFO; until then the wait might never end.
  bool wrote_everything();

 private:
  pid_t child_ = -1;
};

}  // namespace quarl::alloc_test
