#pragma once

#include <pthread.h>
#include <sys/types.h>

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "platform/decompressed_input.h"
#include "platform/page_buffer.h"

namespace quarl {

// A compressed regular file's text made by a thread of its own, ahead of its reader: while the
// reader takes a block and scans it, the thread decompresses the next ones into a ring of blocks
// of its own, so that neither waits for the other while the other has work. One stream cannot be
// split, so this is all the help one file can have.
class DecompressionAhead {
 public:
  static constexpr std::size_t block_size = 256 * 1024;
  // Two blocks keep both threads busy as four did (a 256 MiB gzip file took the same time on two
  // processors and on all), and leave room for the readers of a run over several files.
  static constexpr std::size_t blocks = 2;

  // Makes the thread over input, which waits for start(); from then on only the thread reads
  // input, until the object goes. Throws std::bad_alloc when its blocks cannot be had, and
  // std::system_error when no thread can be made.
  explicit DecompressionAhead(DecompressedInput& input);
  DecompressionAhead(const DecompressionAhead&) = delete;
  DecompressionAhead& operator=(const DecompressionAhead&) = delete;
  // Stops the thread where it is (after the call of the decompressor it is in) and waits for it.
  ~DecompressionAhead();

  // The thread starts making blocks.
  void start();
  // As DecompressedInput::read on a regular file, waiting for the block the thread makes: at
  // most `want` bytes of text into `into`, 0 at its end, -1 with errno (EIO, ENOMEM, or the
  // descriptor's) once the text before the failure is taken.
  ssize_t read(char* into, std::size_t want);
  // As DecompressedInput::limit_to; the thread reads no further than `bytes` from its next read
  // of the descriptor on.
  void limit_to(std::uint64_t bytes);
  // The file offset past the compressed bytes consumed for the blocks made so far.
  std::uint64_t consumed_to() const;

 private:
  struct Block {
    std::size_t filled = 0;
    bool last = false;  // after it, the text ends (error 0) or fails
    int error = 0;
  };

  static void* thread_main(void* self);
  void make_blocks();
  Block fill(char* bytes);

  DecompressedInput& input_;
  PageBuffer bytes_;  // blocks * block_size
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  // Guarded by mutex_. The blocks made and not yet taken whole are the reader's, from
  // next_taken_ on; the others the thread's, which fills them from next_made_ on.
  std::array<Block, blocks> blocks_{};
  std::uint64_t next_made_ = 0;
  std::uint64_t next_taken_ = 0;
  std::size_t taken_ = 0;  // of the block next_taken_
  bool started_ = false;
  bool stopping_ = false;
  bool reader_waits_ = false;
  bool thread_waits_ = false;
  std::uint64_t limit_ = UINT64_MAX;  // for the thread to pass on before its next block
  std::uint64_t consumed_to_;
  pthread_t thread_{};
};

}  // namespace quarl
