#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/page_buffer.h"

namespace quarl {

// Reads a regular file ahead of the one who takes its bytes: a few reader threads fill a ring
// of page-aligned blocks with pread while the taker works on the block it holds, so that a file
// in the page cache is taken faster than one thread can copy it. Threads and blocks are made
// before the first byte is read (start); taking blocks allocates nothing.
//
// The taker gets the file's bytes in order, a block at a time. Block k starts at offset
// k * block_size, until a reader finds the file shorter than it was: from a block that came
// short (or empty) on, the taker reads by itself, one pread at a time from where the bytes
// ended, so a file that grows while it is read is read to its end as a single reader would find
// it: the end is where a pread at the taker's position returns 0.
class ReadAhead {
 public:
  static constexpr std::uint64_t no_limit = UINT64_MAX;

  struct Block {
    const char* data = nullptr;
    std::size_t size = 0;  // 0: no more bytes (the end, the limit or a read error)
  };

  // block_size bytes per block and `overread` zero bytes after each, which may be read but are
  // never part of a block; `blocks` blocks in the ring (at least 3: the one the taker holds,
  // one always left free for the taker, and one for the readers), `threads` readers (at least
  // 1).
  // How a block is read: pread(2), or for tests a function that behaves like it.
  using ReadFunction = ssize_t (*)(int fd, void* into, std::size_t bytes, off_t offset);

  ReadAhead(std::size_t block_size, std::size_t overread, std::size_t blocks, std::size_t threads,
            ReadFunction read = &::pread);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead() { finish(); }

  // Starts the readers on fd (which stays the caller's), from offset 0, no further than
  // `limit` bytes. They read nothing before the first call of next(), so that a limit_to right
  // after start is seen by every read. False when a thread cannot be made: nothing then runs.
  bool start(int fd, std::uint64_t limit = no_limit);
  // Ends the readers and waits for them; the last block taken is then no longer valid.
  void finish();
  bool running() const { return thread_count_ > 0; }

  // Gives back the block taken last and takes the next one, waiting for it when the readers
  // are behind. A stop signal ends the readers' work at once: from then on the taker reads by
  // itself, as a reader without threads would (the caller ends its reading when it sees the
  // signal).
  Block next();
  // Reads no further than `bytes` bytes from the start of the file; blocks read beyond it are
  // cut or dropped. Only ever lowers the limit.
  void limit_to(std::uint64_t bytes);
  // The errno of a read that failed, which ended the bytes; 0 when none did.
  int error() const { return error_; }
  // The offset up to which the readers have taken blocks to read (a reader after a stop takes
  // no more).
  std::uint64_t read_ahead_to();

  // The number of processors this process may run on: read-ahead is for more than one.
  static int usable_processors();

 private:
  enum class BlockState { free, reading, ready, held };
  struct RingBlock {
    PageBuffer buffer;
    BlockState state = BlockState::free;
    std::uint64_t offset = 0;
    std::size_t wanted = 0;
    long got = 0;            // bytes read, or -errno
    bool abandoned = false;  // the taker read the block itself: this pread's bytes are dropped
  };

  static void* reader_main(void* self);
  long read_or_end(char* into, std::size_t wanted, std::uint64_t offset) const;
  void read_blocks();
  RingBlock* slot_at(std::uint64_t offset);
  RingBlock* free_slot();
  std::size_t free_slots() const;
  void claim_next_block(RingBlock& slot);
  void read_claimed(RingBlock& slot, std::unique_lock<std::mutex>& lock);
  Block end_with(int error);
  Block read_by_taker();
  void drop_read_ahead(std::unique_lock<std::mutex>& lock);

  const ReadFunction read_;
  const std::size_t block_size_;
  const std::size_t slot_count_;
  const std::size_t wanted_threads_;
  const std::size_t wake_batch_;        // blocks given back before the readers are woken
  std::unique_ptr<RingBlock[]> slots_;  // slot_count_ of them
  std::unique_ptr<pthread_t[]> threads_;
  std::size_t thread_count_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;   // readers wait here for a free slot
  std::condition_variable ready_;  // the taker waits here for its block
  // Under mutex_:
  int fd_ = -1;
  bool first_block_asked_ = false;  // the first block was asked for
  bool quit_ = false;               // the readers are to end
  bool taker_reads_alone_ = false;  // the readers read no more: the taker reads by itself
  bool stopped_ = false;            // a read error or the end: the readers read no more
  std::size_t reading_ = 0;         // preads under way
  std::uint64_t limit_ = no_limit;
  std::uint64_t claimed_to_ = 0;  // the next offset for a reader to read
  // The taker's own:
  std::uint64_t taken_to_ = 0;  // offset of the next byte to give
  std::size_t freed_since_wake_ = 0;
  RingBlock* held_ = nullptr;
  bool ended_ = false;
  int error_ = 0;
};

}  // namespace quarl
