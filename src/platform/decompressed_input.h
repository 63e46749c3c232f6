#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/decompressor.h"

namespace quarl {

// The text of a compressed input: its bytes read from a descriptor into a buffer of the caller's
// and fed to the format's decompressor, which writes the text into the buffers read() is given.
// What is read of the descriptor and not yet consumed stays in the buffer; the text is never
// held, only handed on.
class DecompressedInput {
 public:
  // read() gives this when the bytes that were there made no text yet and more must come: the
  // caller waits for the descriptor (see ready()) and reads again.
  static constexpr ssize_t wait_first = -2;

  // Reads fd (not owned) from file offset `offset` on, into input_buffer's input_size bytes, of
  // which the first `pending` were read already (the first bytes that told the format). A
  // descriptor that may wait (not a regular file) has its text handed on as it comes.
  DecompressedInput(std::unique_ptr<Decompressor> decompressor, int fd, bool may_wait,
                    std::uint64_t offset, char* input_buffer, std::size_t input_size,
                    std::size_t pending);
  DecompressedInput(const DecompressedInput&) = delete;
  DecompressedInput& operator=(const DecompressedInput&) = delete;

  // Writes at most `want` (at least 1) bytes of text into `into`, as read(2) would read them: the
  // count, 0 once the input ended where its last stream did, or -1 with errno: that of the
  // descriptor's read (EINTR when a signal came before any text did), EIO for a stream cut
  // short or damaged, ENOMEM when its library had no memory (failure() tells which). Text made
  // before a failure is handed on first; the failure comes with the next read, and again with
  // every later one. A regular file's read fills `into` but where the input ends; one that may
  // wait gives what the bytes there make, and waits only while they make none. With may_defer,
  // where bytes were taken in this call and made no text and the descriptor has no more yet, it
  // gives wait_first rather than wait.
  ssize_t read(char* into, std::size_t want, bool may_defer);
  // True when a read would not wait for the descriptor: bytes not yet consumed, text the
  // library may hold after filling the last output, its end or a failure to give, or the
  // descriptor readable.
  bool ready() const;

  // The descriptor is read no further than file offset `bytes`: the input ends there.
  void limit_to(std::uint64_t bytes);
  // The file offset just past the compressed bytes consumed so far.
  std::uint64_t consumed_to() const { return offset_ - (pending_end_ - pending_begin_); }
  // Why the input could not be read to its end, for a person; empty while nothing went wrong
  // but a read of the descriptor (whose errno read() gave).
  std::string_view failure() const { return decompressor_->failure(); }
  const Decompressor& decompressor() const { return *decompressor_; }

 private:
  enum class Made : unsigned char { more, full, finished };
  Made decompress_pending(char* into, std::size_t want, std::size_t& produced);
  ssize_t read_descriptor();
  ssize_t finished_read(std::size_t produced);

  std::unique_ptr<Decompressor> decompressor_;
  int fd_;
  bool may_wait_;
  std::uint64_t offset_;  // of the descriptor's next byte
  std::uint64_t limit_ = UINT64_MAX;
  char* input_;
  std::size_t input_size_;
  std::size_t pending_begin_ = 0;  // the bytes read and not yet consumed
  std::size_t pending_end_ = 0;
  bool output_was_full_ = false;  // the last step filled its output: more may come at once
  bool input_ended_ = false;      // the descriptor's end, or the limit, was read
  bool finished_ = false;         // the decompressor ended or failed: nothing more is made
  int error_ = 0;                 // to give once the text before it is handed on
};

}  // namespace quarl
