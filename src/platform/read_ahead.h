#pragma once

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/block_notes.h"
#include "platform/mapped_window.h"

namespace quarl {

// A block of a file as a reader of the ring read it, for the work it does with it.
struct ReadBlock {
  std::uint64_t index = 0;  // block `index` starts at offset index * block size
  // The block's own bytes, bytes[0, size); size is less than a block where the file (or the
  // limit) ends in it. bytes[-1] is the byte before the block, when it is not the file's first.
  const char* bytes = nullptr;
  std::size_t size = 0;
  // After them, bytes[size, size + following) of the next block, at most ReadAhead::following:
  // enough to end a plain line that crosses into it. Then ReadAhead::overread bytes that may be
  // read (never part of the block's text: zeros, or the file's bytes where it is mapped).
  std::size_t following = 0;
  bool after_line_end =
      false;  // the block starts a line: it is the file's first, or bytes[-1] is an LF
};

// What the readers of a ring do with each block they read: leave in its notes what the scan
// needs of it (see BlockNotes). Each reader calls it with its own index, one block at a time.
class BlockWork {
 public:
  virtual ~BlockWork() = default;
  virtual void work(std::size_t reader, const ReadBlock& block, BlockNotes& notes) = 0;
};

// Reads a regular file ahead of the scan: reader threads, each with a buffer of its own (which
// stays in its processor's cache), take the blocks of the file in order, read each, and leave
// in the block's slot of a ring only what the work makes of it (its notes); the scan takes the
// slots in order. Threads and memory are had when the ring is made and started (start), before
// the first block is read; taking slots allocates nothing.
//
// The readers read nothing until they are asked to, from a given block on (read_from): the scan
// reads the file's first bytes itself, and where a block's notes do not serve it (made with an
// earlier search, cut by a limit, a read error), it reads that block itself. From a block that
// comes short (the file or the limit ends in it) on, the readers read no more: the scan reads
// on by itself from where the notes end, as a single reader would find the file.
class ReadAhead {
 public:
  static constexpr std::uint64_t no_limit = UINT64_MAX;
  // Bytes of the next block read with each block: a plain line's longest, its LF included.
  static constexpr std::size_t following = 512;
  // Bytes past the end of what is read that may be read (vector code looks at whole chunks).
  static constexpr std::size_t overread = 128;

  struct Shape {
    std::size_t block_size = 256 * 1024;
    std::size_t slots = 8;                 // at least readers + 2: the scan holds two
    std::size_t readers = 4;               // at least 1
    std::size_t noted_lines = 1024;        // of each slot
    std::size_t record_bytes = 64 * 1024;  // of each slot
    // No reader threads: the scan reads each block itself when it takes it, from a window of the
    // file mapped into memory (where the process has one processor, a thread that reads ahead
    // has none to run on, and reading a block where it lies in the page cache spares a copy).
    // The work is then done by reader 0, the scan's own thread; `readers` is 1.
    bool mapped = false;
  };
  // How a block is read: pread(2), or for tests a function that behaves like it.
  using ReadFunction = ssize_t (*)(int fd, void* into, std::size_t bytes, off_t offset);

  // Takes the memory of the shape's slots and readers (had() tells whether it could be had);
  // `processors` is the count this process may run on, which tells whether a thread that
  // waits may watch a moment before it sleeps.
  ReadAhead(const Shape& shape, int processors, ReadFunction read = &::pread);
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;
  ~ReadAhead();
  bool had() const { return memory_ != nullptr; }
  const Shape& shape() const { return shape_; }

  // Starts the readers on fd (which stays the caller's), no further than `limit` bytes; they
  // wait for read_from. False when no thread can be made (or the memory was not had): nothing
  // then runs.
  bool start(int fd, std::uint64_t limit = no_limit);
  // Ends the readers and waits for them; no slot taken is valid after it.
  void finish();
  bool running() const { return thread_count_ > 0 || mapped_running_; }
  std::size_t readers() const { return mapped_running_ ? 1 : thread_count_; }

  // The readers read the blocks from block `first` on, in order, each given to work.
  void read_from(std::uint64_t first, BlockWork& work);
  // The readers take no more blocks; returns once no reader is in work() any more. The slots
  // not taken are dropped.
  void stop_reading();

  // The notes of block `index` once its reader has made them, and the blocks before index-1
  // given back (those taken, and those skipped: dropped). Null when no reader reads it, or one
  // is slow with it (the scan reads it itself then): after a stop signal, at the limit, after a
  // block that came short, once stop_reading was called, or when it was never asked for. Also
  // whether its read came short (the file or the limit ends in it).
  struct Taken {
    const BlockNotes* notes = nullptr;
    std::size_t size = 0;  // of the block's own bytes as read
    bool came_short = false;
    bool readers_on = false;  // the readers read the blocks after it
  };
  Taken take(std::uint64_t index);
  // The file was cut under a mapped window while its block was read: the notes were dropped, and
  // no more blocks are read (the scan reads on alone), for tests.
  bool found_cut() const { return found_cut_; }
  // Reads no further than `bytes` from the start of the file: blocks from there on are not read.
  // Only ever lowers the limit.
  void limit_to(std::uint64_t bytes);
  // How many blocks the readers have read (and given to the work), for tests.
  std::uint64_t blocks_read() const { return blocks_read_.load(std::memory_order_relaxed); }
  // Whether block index's notes are made and wait in its slot for the scan, for tests that are
  // to take a block its reader has done with, however busy the machine.
  bool ready(std::uint64_t index);

  // The life of a block's slot. A reader claims a free slot for the next block and reads the
  // block; once the work has made its notes the slot is ready; the scan takes it and holds it
  // until it gives it back. A slot whose notes the scan no longer wants is free at once when it
  // is ready, and discarded while its reader is at it: free when the reader is done.
  enum class BlockState { free, reading, discarded, ready, held };
  enum class BlockEvent { claimed, read_returned, taken, given_back, unwanted };
  // The state after event; the pairs that cannot happen are marked in the table and fail an
  // assertion in the builds that check them (an unwanted event in a state it does not change
  // is no fault: the scan drops what it may not have asked for).
  static BlockState after(BlockState state, BlockEvent event);
  // Whether event can happen in state.
  static bool can_happen(BlockState state, BlockEvent event);

 private:
  enum class Phase {
    idle,           // started: the readers wait for read_from
    reading_ahead,  // the readers take blocks
    stopped,        // they take no more (stop_reading, a short block, a stop signal)
    quitting,       // they are to end
  };
  struct Slot {
    // Changed under the lock; read without it by the scan that watches its slot.
    std::atomic<BlockState> state{BlockState::free};
    BlockNotes notes;
    std::uint64_t index = 0;    // of the block it is for
    std::size_t size = 0;       // of the block's own bytes as read
    std::uint64_t read_to = 0;  // the file offset where what was read ends
    bool came_short = false;
  };

  static void* reader_main(void* self);
  void read_blocks(std::size_t reader);
  bool can_claim() const;
  void read_and_work(std::size_t reader, Slot& slot, std::uint64_t index);
  void change(Slot& slot, BlockEvent event);
  Slot& slot_of(std::uint64_t index) { return slots_[index % shape_.slots]; }
  void give_back_before(std::uint64_t index);
  bool wait_for(Slot& slot, std::uint64_t index, std::unique_lock<std::mutex>& lock);
  Taken read_and_take(std::uint64_t index);
  bool read_mapped(Slot& slot, std::uint64_t index, ReadBlock& block);
  std::uint64_t blocks_in_limit() const;
  std::size_t readers_to_wake() const;

  const Shape shape_;
  const int processors_;
  const ReadFunction read_;
  const std::size_t wake_batch_;   // slots free before sleeping readers are woken
  std::size_t buffer_stride_ = 0;  // a reader's buffer
  char* memory_ = nullptr;         // the readers' buffers, then the slots' notes and records
  std::size_t memory_size_ = 0;
  Slot* slots_ = nullptr;         // in memory_
  pthread_t* threads_ = nullptr;  // in memory_
  std::size_t thread_count_ = 0;

  std::mutex mutex_;
  std::condition_variable readers_wait_;  // for a slot to claim
  std::condition_variable taker_waits_;   // for its slot
  std::condition_variable work_stops_;    // for the readers in work to leave it
  // Under mutex_:
  int fd_ = -1;
  Phase phase_ = Phase::idle;
  BlockWork* work_ = nullptr;
  std::atomic<std::uint64_t> limit_{no_limit};  // changed under the lock, read by the readers
  std::uint64_t next_claim_ = 0;                // the next block for a reader
  std::uint64_t next_take_ = 0;                 // the blocks before it have been taken or skipped
  std::size_t in_work_ = 0;                     // readers reading or working
  std::size_t sleeping_readers_ = 0;
  bool taker_sleeps_ = false;
  std::size_t readers_to_wake_ = 0;  // for the slots given back
  std::uint64_t taker_waits_for_ = 0;
  std::atomic<std::uint64_t> blocks_read_{0};
  // How many threads are not asleep (readers and the scan), for a waiter that may watch.
  std::atomic<int> awake_{0};
  std::atomic<std::size_t> started_{0};  // reader threads that took their index
  // Without reader threads (Shape::mapped): the window the blocks are read from.
  MappedWindow window_;
  bool mapped_running_ = false;
  bool found_cut_ = false;
};

}  // namespace quarl
