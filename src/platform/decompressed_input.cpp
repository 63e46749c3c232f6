#include "platform/decompressed_input.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/assertion.h"
#include "platform/input_wait.h"

namespace quarl {

DecompressedInput::DecompressedInput(std::unique_ptr<Decompressor> decompressor, int fd,
                                     bool may_wait, std::uint64_t offset, char* input_buffer,
                                     std::size_t input_size, std::size_t pending)
    : decompressor_(std::move(decompressor)),
      fd_(fd),
      may_wait_(may_wait),
      offset_(offset),
      input_(input_buffer),
      input_size_(input_size),
      pending_end_(pending) {
  QUARL_ASSERT(decompressor_ != nullptr && pending <= input_size,
               "DecompressedInput: a decompressor, and the bytes read within the buffer");
}

ssize_t DecompressedInput::read(char* into, std::size_t want, bool may_defer) {
  QUARL_ASSERT(want > 0, "DecompressedInput::read: room for at least a byte");
  std::size_t produced = 0;
  bool took_bytes = false;  // in this call: bytes consumed, or the descriptor read
  for (;;) {
    if (finished_ || error_ != 0) return finished_read(produced);
    if (pending_begin_ < pending_end_ || input_ended_ || output_was_full_) {
      took_bytes = took_bytes || pending_begin_ < pending_end_;
      const Made made = decompress_pending(into, want, produced);
      if (made == Made::full) return static_cast<ssize_t>(produced);
      if (made == Made::finished) return finished_read(produced);
    }
    // What was there is consumed: the text goes on with the descriptor's next bytes.
    if (may_wait_ && !input_ready(fd_)) {
      if (produced > 0) return static_cast<ssize_t>(produced);
      if (may_defer && took_bytes) return wait_first;
    }
    if (read_descriptor() < 0) {
      if (errno != EINTR) error_ = errno;
      if (produced > 0) return static_cast<ssize_t>(produced);
      return -1;  // errno as the read left it
    }
    took_bytes = true;
  }
}

DecompressedInput::Made DecompressedInput::decompress_pending(char* into, std::size_t want,
                                                              std::size_t& produced) {
  const std::string_view pending(input_ + pending_begin_, pending_end_ - pending_begin_);
  const DecompressStep step =
      decompressor_->decompress(pending, {into + produced, want - produced}, input_ended_);
  pending_begin_ += step.consumed;
  produced += step.produced;
  // A library may hold text it made beyond a full output, with no input left to consume.
  output_was_full_ = step.outcome == DecompressStep::Outcome::output_full;
  switch (step.outcome) {
    case DecompressStep::Outcome::output_full:
      return Made::full;
    case DecompressStep::Outcome::needs_input:
      return Made::more;
    case DecompressStep::Outcome::ended:
    case DecompressStep::Outcome::failed:
      break;
  }
  finished_ = true;
  return Made::finished;
}

// Reads the descriptor's next bytes after those not consumed yet; 0 at its end or the limit.
ssize_t DecompressedInput::read_descriptor() {
  const std::size_t kept = pending_end_ - pending_begin_;
  if (kept > 0 && pending_begin_ > 0) std::memmove(input_, input_ + pending_begin_, kept);
  pending_begin_ = 0;
  pending_end_ = kept;
  const std::uint64_t to_limit = offset_ < limit_ ? limit_ - offset_ : 0;
  const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(input_size_ - kept, to_limit));
  if (room == 0) {
    input_ended_ = true;
    return 0;
  }
  const ssize_t got = ::read(fd_, input_ + kept, room);
  if (got < 0) return got;
  if (got == 0) input_ended_ = true;
  offset_ += static_cast<std::uint64_t>(got);
  pending_end_ += static_cast<std::size_t>(got);
  return got;
}

// The read that follows the end or a failure: the text made before it first.
ssize_t DecompressedInput::finished_read(std::size_t produced) {
  if (produced > 0) return static_cast<ssize_t>(produced);
  if (error_ != 0) {
    errno = error_;
    return -1;
  }
  switch (decompressor_->fault()) {
    case DecompressFault::none:
      return 0;
    case DecompressFault::out_of_memory:
      errno = ENOMEM;
      return -1;
    default:
      errno = EIO;
      return -1;
  }
}

bool DecompressedInput::ready() const {
  return pending_begin_ < pending_end_ || output_was_full_ || input_ended_ || finished_ ||
         error_ != 0 || input_ready(fd_);
}

void DecompressedInput::limit_to(std::uint64_t bytes) {
  if (bytes >= limit_) return;
  limit_ = bytes;
  // Bytes read past the limit are none of the input's.
  if (offset_ > bytes) {
    const std::size_t dropped = static_cast<std::size_t>(
        std::min<std::uint64_t>(offset_ - bytes, pending_end_ - pending_begin_));
    pending_end_ -= dropped;
    offset_ -= dropped;
  }
}

}  // namespace quarl
