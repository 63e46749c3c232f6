#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/block_notes.h"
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
//
// Given a sieve (sift_with), each reader also notes the lines of each block it reads, where the
// block's bytes are at hand (see BlockNotes), and the taker gets the notes with the block.
class ReadAhead {
 public:
  static constexpr std::uint64_t no_limit = UINT64_MAX;

  struct Block {
    const char* data = nullptr;
    std::size_t size = 0;  // 0: no more bytes (the end, the limit or a read error)
    // The block's notes, made with the sieve whose number they hold, when a reader made them
    // of these very bytes (not of a block cut by the limit since); else null.
    const BlockNotes* notes = nullptr;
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
  // signal). Once the taker reads by itself (or the bytes have ended), it waits for no read a
  // reader is still in.
  Block next();
  // Reads no further than `bytes` bytes from the start of the file; blocks read beyond it are
  // cut or dropped. Only ever lowers the limit.
  void limit_to(std::uint64_t bytes);
  // The readers note each block they begin to read from now on with this sieve (number 0:
  // none); the blocks read before keep the notes they had.
  void sift_with(const BlockSieve& sieve);
  // The errno of a read that failed, which ended the bytes; 0 when none did.
  int error() const { return error_; }
  // The offset up to which the readers have taken blocks to read (a reader after a stop takes
  // no more).
  std::uint64_t read_ahead_to();

  // The number of processors this process may run on: read-ahead is for more than one.
  static int usable_processors();

  // The life of a block of the ring. A reader (or the taker) claims a free block and reads into
  // it; the taker takes a ready block and holds it until its next call. A block whose bytes the
  // taker no longer wants (it read them itself, or it reads alone from now on) is free at once
  // when it is ready, and discarded while its read is under way: free when the read returns.
  enum class BlockState { free, reading, discarded, ready, held };
  enum class BlockEvent { claimed, read_returned, taken, given_back, unwanted };
  // The state a block is in after `event`; an event that does not apply to the state leaves it
  // as it is.
  static BlockState after(BlockState state, BlockEvent event);

 private:
  // How far the ring is. The readers read only while it is reading_ahead; the taker reads by
  // itself while it is taker_alone, and gives no more bytes once it has ended.
  enum class Phase {
    idle_until_asked,  // started: nothing is read before the first call of next()
    reading_ahead,
    taker_alone,  // after a block that came short or a stop signal
    ended,        // the end, the limit, a read error, or not started
    quitting,     // the readers are to end
  };
  // Who asks for a free block: a reader leaves one to the taker.
  enum class Claimant { reader, taker };
  struct RingBlock {
    char* bytes = nullptr;        // block_size + overread of them, in memory_
    BlockNotes* notes = nullptr;  // made by the one who read the block, with its bytes
    BlockState state = BlockState::free;
    std::uint64_t offset = 0;
    std::size_t wanted = 0;
    long got = 0;  // bytes read, or -errno
    // Set once its read has returned (cleared when it is claimed), for a taker that watches the
    // block without the lock.
    std::atomic<bool> read_returned{false};
  };

  static void* reader_main(void* self);
  void read_blocks();
  long read_at(char* into, std::size_t wanted, std::uint64_t offset) const;
  void change(RingBlock& block, BlockEvent event);
  RingBlock* free_block(Claimant claimant);
  RingBlock* block_for_reader();
  RingBlock* block_at(std::uint64_t offset);
  void claim(RingBlock& block, std::uint64_t offset);
  RingBlock* wait_for_work(std::unique_lock<std::mutex>& lock);
  long read_and_note(RingBlock& block, const BlockSieve* sieve) const;
  bool returned(RingBlock& block, long got);
  void read_claimed(RingBlock& block, std::unique_lock<std::mutex>& lock);
  bool give_back_held();
  RingBlock* wait_for_block(std::unique_lock<std::mutex>& lock);
  RingBlock& read_here(RingBlock& spare, std::unique_lock<std::mutex>& lock);
  RingBlock& read_alone(std::unique_lock<std::mutex>& lock);
  void hand_over_to_taker();
  Block take(RingBlock& block);
  Block end_with(int error);

  const ReadFunction read_;
  const std::size_t block_size_;
  const std::size_t block_count_;
  const std::size_t wanted_threads_;
  const std::size_t wake_batch_;         // blocks given back before the readers are woken
  PageBuffer memory_;                    // the blocks' bytes, in one stretch
  std::unique_ptr<RingBlock[]> blocks_;  // block_count_ of them
  std::unique_ptr<BlockNotes[]> notes_;  // one for each block
  std::unique_ptr<pthread_t[]> threads_;
  std::size_t thread_count_ = 0;

  std::mutex mutex_;
  std::condition_variable work_;   // readers wait here for a free block
  std::condition_variable ready_;  // the taker waits here for its block
  // The free blocks, counted for a reader that watches for one without the lock before it
  // sleeps; spins_ is set where there are processors to spare for such watching.
  std::atomic<std::size_t> free_blocks_{0};
  bool spins_ = false;
  // Under mutex_:
  int fd_ = -1;
  Phase phase_ = Phase::ended;
  std::uint64_t limit_ = no_limit;
  std::uint64_t claimed_to_ = 0;  // the next offset for a reader to read
  std::size_t sleeping_readers_ = 0;
  bool reader_watches_ = false;  // a reader watches for a free block
  bool taker_sleeps_ = false;    // in a wait for its block or for a free one
  BlockSieve sieve_;             // what the readers note the blocks they claim with
  // The taker's own:
  std::uint64_t taken_to_ = 0;  // offset of the next byte to give
  std::size_t freed_since_wake_ = 0;
  RingBlock* held_ = nullptr;
  int error_ = 0;
};

}  // namespace quarl
