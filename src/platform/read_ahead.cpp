#include "platform/read_ahead.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>

#include "platform/stop_signal.h"

namespace quarl {

namespace {

// A reader needs little stack: it calls pread, notes lines with the vector kernels (their own
// copy of the sieve, some 500 bytes, is the most it keeps) and waits.
constexpr std::size_t reader_stack = 64 * 1024;

// How long the taker waits for a block before it looks for a stop signal again (a signal does
// not wake a condition variable): after one, the readers read no more.
constexpr std::chrono::milliseconds stop_check_interval{10};

// How long the taker waits for a block a reader is reading before it reads the block itself:
// a few times what a read of a cached block takes.
constexpr std::chrono::microseconds in_flight_wait{200};

// How long a waiter watches the ring for a change before it sleeps, where the processors are
// there: about the time a reader takes for a block.
constexpr std::chrono::microseconds spin_time{50};

constexpr std::size_t page = 4096;

std::size_t in_pages(std::size_t bytes) {
  return (bytes + page - 1) / page * page;
}

using Clock = std::chrono::steady_clock;

// Lets the lock go and watches for what seen() tells, until `until`, before a wait that would
// sleep: a sleeper costs the thread that wakes it a system call, and itself two more, and where
// the processors are there what it waits for is often only microseconds away. What seen() tells
// last, the lock taken again.
template <typename Seen>
bool watch_without_lock(std::unique_lock<std::mutex>& lock, Clock::time_point until, Seen seen) {
  if (Clock::now() >= until) return false;
  lock.unlock();
  bool saw = seen();
  for (unsigned i = 1; !saw; ++i) {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
    if (i % 64 == 0 && Clock::now() >= until) break;
    saw = seen();
  }
  lock.lock();
  return saw;
}

}  // namespace

ReadAhead::ReadAhead(std::size_t block_size, std::size_t overread, std::size_t blocks,
                     std::size_t threads, ReadFunction read)
    : read_(read),
      block_size_(block_size),
      block_count_(std::max<std::size_t>(blocks, 3)),
      wanted_threads_(std::max<std::size_t>(threads, 1)),
      wake_batch_(std::max<std::size_t>(block_count_ / 2, 1)),
      blocks_(new RingBlock[block_count_]),
      notes_(new BlockNotes[block_count_]),
      threads_(new pthread_t[wanted_threads_]) {
  // Each block starts on a page, its overread bytes its own. Nothing is written to the memory
  // here: a block's pages are taken when a reader first reads into it, in that reader's thread
  // (the readers take them side by side), and a small file takes only the pages of the blocks
  // it fills. (Huge pages were tried: the system may stop to make one, for milliseconds.)
  const std::size_t stride = in_pages(block_size + overread);
  memory_ = make_untouched_page_buffer(stride * block_count_);
  for (std::size_t i = 0; i < block_count_; ++i) {
    blocks_[i].bytes = memory_.get() + i * stride;
    blocks_[i].notes = &notes_[i];
  }
  free_blocks_ = block_count_;
}

void ReadAhead::change(RingBlock& block, BlockEvent event) {
  const bool was_free = block.state == BlockState::free;
  block.state = after(block.state, event);
  const bool is_free = block.state == BlockState::free;
  if (was_free != is_free) {
    if (is_free) {
      free_blocks_.fetch_add(1, std::memory_order_relaxed);
    } else {
      free_blocks_.fetch_sub(1, std::memory_order_relaxed);
    }
  }
}

ReadAhead::BlockState ReadAhead::after(BlockState state, BlockEvent event) {
  using State = BlockState;
  switch (event) {
    case BlockEvent::claimed:
      return state == State::free ? State::reading : state;
    case BlockEvent::read_returned:
      if (state == State::reading) return State::ready;
      return state == State::discarded ? State::free : state;
    case BlockEvent::taken:
      return state == State::ready ? State::held : state;
    case BlockEvent::given_back:
      return state == State::held ? State::free : state;
    case BlockEvent::unwanted:
      if (state == State::reading) return State::discarded;
      return state == State::ready ? State::free : state;
  }
  return state;
}

long ReadAhead::read_at(char* into, std::size_t wanted, std::uint64_t offset) const {
  ssize_t got;
  do {
    got = read_(fd_, into, wanted, static_cast<off_t>(offset));
  } while (got < 0 && errno == EINTR && stop_signal() == 0);
  return got < 0 ? -errno : static_cast<long>(got);
}

int ReadAhead::usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

bool ReadAhead::start(int fd, std::uint64_t limit) {
  finish();
  fd_ = fd;
  phase_ = Phase::idle_until_asked;
  limit_ = limit;
  claimed_to_ = 0;
  taken_to_ = 0;
  freed_since_wake_ = 0;
  error_ = 0;
  sieve_ = BlockSieve{};

  // The readers take no signal: a stop signal or a resize must reach the thread that waits for
  // keys, whose wait it breaks off.
  sigset_t all, before;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, reader_stack);
  while (thread_count_ < wanted_threads_ &&
         pthread_create(&threads_[thread_count_], &attr, &ReadAhead::reader_main, this) == 0)
    ++thread_count_;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  spins_ = static_cast<std::size_t>(usable_processors()) > thread_count_ + 1;
  if (thread_count_ > 0) return true;
  fd_ = -1;
  phase_ = Phase::ended;
  return false;
}

void ReadAhead::finish() {
  if (thread_count_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::quitting;
  }
  work_.notify_all();
  for (std::size_t i = 0; i < thread_count_; ++i)
    pthread_join(threads_[i], nullptr);
  thread_count_ = 0;
  for (std::size_t i = 0; i < block_count_; ++i)
    blocks_[i].state = BlockState::free;
  free_blocks_ = block_count_;
  held_ = nullptr;
  phase_ = Phase::ended;
  fd_ = -1;
}

void* ReadAhead::reader_main(void* self) {
  // Named for what it does, as profilers and ps show it.
  pthread_setname_np(pthread_self(), "quarl-reader");
  static_cast<ReadAhead*>(self)->read_blocks();
  return nullptr;
}

// A reader's life. Every wake is sent with the lock let go, so that the thread woken does not
// wait for it at once.
void ReadAhead::read_blocks() {
  BlockSieve sieve;  // the reader's own copy of the sieve, taken when it changes
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    RingBlock* const block = wait_for_work(lock);
    if (block == nullptr) return;
    claim(*block, claimed_to_);
    claimed_to_ += block->wanted;
    if (sieve.number != sieve_.number) sieve = sieve_;
    // The readers woken for free blocks wake each other, one at a time, each before its read:
    // the taker, which frees the blocks, wakes only the first.
    const bool another = sleeping_readers_ > 0 && block_for_reader() != nullptr;
    lock.unlock();
    if (another) work_.notify_one();
    const long got = read_and_note(*block, &sieve);
    lock.lock();
    if (returned(*block, got)) {
      lock.unlock();
      ready_.notify_one();
      lock.lock();
    }
  }
}

// A free block for the reader to read, once there is one (null when the readers are to end).
ReadAhead::RingBlock* ReadAhead::wait_for_work(std::unique_lock<std::mutex>& lock) {
  RingBlock* block = nullptr;
  const auto has_work = [&] {
    return phase_ == Phase::quitting || (block = block_for_reader()) != nullptr;
  };
  // One reader at a time watches for a free block (a reader leaves one to the taker); the others
  // sleep, so that a block coming free does not send them all for the lock at once.
  const auto free_for_reader = [this] { return free_blocks_.load(std::memory_order_relaxed) > 1; };
  if (spins_ && !reader_watches_) {
    reader_watches_ = true;
    const Clock::time_point until = Clock::now() + spin_time;
    while (!has_work() && watch_without_lock(lock, until, free_for_reader)) {
    }
    reader_watches_ = false;
  }
  if (!has_work()) {
    ++sleeping_readers_;
    work_.wait(lock, has_work);
    --sleeping_readers_;
  }
  return phase_ == Phase::quitting ? nullptr : block;
}

// One block is always left free to the taker, to read a block itself that no reader has taken
// yet or that a reader is slow with.
ReadAhead::RingBlock* ReadAhead::free_block(Claimant claimant) {
  const std::size_t left_to_taker = claimant == Claimant::reader ? 1 : 0;
  RingBlock* first = nullptr;
  std::size_t count = 0;
  for (std::size_t i = 0; i < block_count_; ++i) {
    if (blocks_[i].state != BlockState::free) continue;
    if (first == nullptr) first = &blocks_[i];
    if (++count > left_to_taker) return first;
  }
  return nullptr;
}

// A stop signal ends the reading ahead at once: a reader takes no block after it, and the taker
// reads on by itself, as it would without readers.
ReadAhead::RingBlock* ReadAhead::block_for_reader() {
  if (phase_ != Phase::reading_ahead || claimed_to_ >= limit_ || stop_signal() != 0) return nullptr;
  return free_block(Claimant::reader);
}

// The block that is being read or was read from offset, for the taker.
ReadAhead::RingBlock* ReadAhead::block_at(std::uint64_t offset) {
  for (std::size_t i = 0; i < block_count_; ++i) {
    RingBlock& block = blocks_[i];
    if ((block.state == BlockState::reading || block.state == BlockState::ready) &&
        block.offset == offset)
      return &block;
  }
  return nullptr;
}

// Takes block, a free one, to read the block of the file at offset.
void ReadAhead::claim(RingBlock& block, std::uint64_t offset) {
  change(block, BlockEvent::claimed);
  block.read_returned.store(false, std::memory_order_relaxed);
  block.offset = offset;
  block.wanted = static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, limit_ - offset));
}

// Reads the block claimed, and notes its lines with the sieve when there is one; the lock is not
// held. The bytes read, or -errno.
long ReadAhead::read_and_note(RingBlock& block, const BlockSieve* sieve) const {
  const long got = read_at(block.bytes, block.wanted, block.offset);
  if (got > 0 && sieve != nullptr && sieve->number != 0) {
    block.notes->make(block.bytes, static_cast<std::size_t>(got), *sieve);
  } else {
    block.notes->clear();
  }
  return got;
}

// The read of block has returned got; true when the taker sleeps until it does: it waits for
// that block, or for a free one, which a discarded block becomes now.
bool ReadAhead::returned(RingBlock& block, long got) {
  block.got = got;
  change(block, BlockEvent::read_returned);
  block.read_returned.store(true, std::memory_order_release);
  const bool taker_wants_it = (block.state == BlockState::ready && block.offset == taken_to_) ||
                              block.state == BlockState::free;
  return taker_sleeps_ && taker_wants_it;
}

// Reads the block claimed on the taker's thread, with the lock let go meanwhile.
void ReadAhead::read_claimed(RingBlock& block, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  const long got = read_and_note(block, nullptr);
  lock.lock();
  returned(block, got);
}

// Gives back the block held; true when a reader is to be woken for the blocks free now: the
// readers are woken when a few blocks are free, not for each one, and only the first of them by
// the taker, as a wake costs the waker a system call (and the taker reads a block itself when no
// reader has taken it).
bool ReadAhead::give_back_held() {
  if (held_ == nullptr) return false;
  change(*held_, BlockEvent::given_back);
  held_ = nullptr;
  if (phase_ != Phase::reading_ahead || ++freed_since_wake_ < wake_batch_ || sleeping_readers_ == 0)
    return false;
  freed_since_wake_ = 0;
  return true;
}

ReadAhead::Block ReadAhead::next() {
  // The reader is woken once the lock is let go.
  struct WakeReader {
    std::condition_variable* work = nullptr;
    ~WakeReader() {
      if (work != nullptr) work->notify_one();
    }
  } wake;
  std::unique_lock<std::mutex> lock(mutex_);
  if (give_back_held()) wake.work = &work_;
  for (;;) {
    if (phase_ == Phase::ended) return {};
    if (taken_to_ >= limit_) return end_with(0);
    // After a stop signal the readers read no more, and the file is read as without them.
    if (stop_signal() != 0) hand_over_to_taker();
    if (phase_ == Phase::idle_until_asked) {
      phase_ = Phase::reading_ahead;
      work_.notify_all();
    }
    RingBlock* const block =
        phase_ == Phase::taker_alone ? &read_alone(lock) : wait_for_block(lock);
    if (block == nullptr) continue;  // a stop signal came while the taker waited
    const Block taken = take(*block);
    if (taken.size > 0 || phase_ == Phase::ended) return taken;
  }
}

// The block at the taker's position once it is read: by a reader, or by the taker itself when no
// reader has taken it yet (the readers are behind, or have no processor now) or a reader takes
// longer with it than a read takes when it runs (on a busy machine it may be waiting for a
// processor; its bytes are then dropped). Null when a stop signal came meanwhile.
ReadAhead::RingBlock* ReadAhead::wait_for_block(std::unique_lock<std::mutex>& lock) {
  std::chrono::steady_clock::time_point give_up{};  // set once a reader is at the block
  const Clock::time_point watch_end = spins_ ? Clock::now() + spin_time : Clock::time_point{};
  for (;;) {
    RingBlock* const wanted = block_at(taken_to_);
    if (wanted != nullptr && wanted->state == BlockState::ready) return wanted;
    RingBlock* const spare = free_block(Claimant::taker);
    if (spare != nullptr && wanted == nullptr) return &read_here(*spare, lock);
    const auto now = std::chrono::steady_clock::now();
    if (give_up == std::chrono::steady_clock::time_point{}) give_up = now + in_flight_wait;
    if (spare != nullptr && wanted != nullptr && now >= give_up) {
      change(*wanted, BlockEvent::unwanted);
      return &read_here(*spare, lock);
    }
    // Watched: the block being read, or (with no free block) a block coming free.
    RingBlock* const watched = wanted;
    const auto seen = [&] {
      return watched != nullptr ? watched->read_returned.load(std::memory_order_acquire)
                                : free_blocks_.load(std::memory_order_relaxed) > 0;
    };
    if (spins_ && watch_without_lock(lock, watch_end, seen)) continue;
    taker_sleeps_ = true;
    ready_.wait_until(lock, spare != nullptr ? give_up : now + stop_check_interval);
    taker_sleeps_ = false;
    if (stop_signal() != 0) return nullptr;
  }
}

// Reads the block at the taker's position into spare, a free block, on the taker's thread; the
// readers go on after it.
ReadAhead::RingBlock& ReadAhead::read_here(RingBlock& spare, std::unique_lock<std::mutex>& lock) {
  claim(spare, taken_to_);
  claimed_to_ = std::max(claimed_to_, taken_to_ + spare.wanted);
  read_claimed(spare, lock);
  return spare;
}

// One pread at the taker's position, the readers reading no more.
ReadAhead::RingBlock& ReadAhead::read_alone(std::unique_lock<std::mutex>& lock) {
  RingBlock* block;
  taker_sleeps_ = true;
  ready_.wait(lock, [&] { return (block = free_block(Claimant::taker)) != nullptr; });
  taker_sleeps_ = false;
  claim(*block, taken_to_);
  read_claimed(*block, lock);
  return *block;
}

// The readers read no more, and the blocks they read ahead are dropped: the taker reads by
// itself from its position on.
void ReadAhead::hand_over_to_taker() {
  if (phase_ != Phase::idle_until_asked && phase_ != Phase::reading_ahead) return;
  phase_ = Phase::taker_alone;
  for (std::size_t i = 0; i < block_count_; ++i)
    change(blocks_[i], BlockEvent::unwanted);
}

// Holds block, the one read at the taker's position, and gives its bytes (cut at the limit);
// none when they end here, or when the taker is to read on by itself.
ReadAhead::Block ReadAhead::take(RingBlock& block) {
  change(block, BlockEvent::taken);
  held_ = &block;
  if (block.got < 0) return end_with(static_cast<int>(-block.got));
  std::size_t size = static_cast<std::size_t>(block.got);
  if (size == 0 && phase_ == Phase::taker_alone) return end_with(0);
  // The file was shorter than the block when the reader read it: the blocks after it may have
  // been read before it, and the file may have grown since. The taker reads on by itself from
  // where these bytes end, and the end is where its pread finds none.
  if (size < block.wanted) hand_over_to_taker();
  if (size == 0) {
    give_back_held();
    return {};
  }
  const std::uint64_t to_limit = limit_ > taken_to_ ? limit_ - taken_to_ : 0;
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, to_limit));
  taken_to_ += size;
  const bool noted = block.notes->sieve_number() != 0 && block.notes->size() == size;
  return {block.bytes, size, noted ? block.notes : nullptr};
}

ReadAhead::Block ReadAhead::end_with(int error) {
  phase_ = Phase::ended;
  error_ = error;
  return {};
}

std::uint64_t ReadAhead::read_ahead_to() {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_to_;
}

void ReadAhead::sift_with(const BlockSieve& sieve) {
  std::lock_guard<std::mutex> lock(mutex_);
  sieve_ = sieve;
}

void ReadAhead::limit_to(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::min(limit_, bytes);
}

}  // namespace quarl
