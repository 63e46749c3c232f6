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

// A reader needs little stack: it only calls pread and waits.
constexpr std::size_t reader_stack = 64 * 1024;

// How long the taker waits for a block before it looks for a stop signal again (a signal does
// not wake a condition variable): after one, the readers read no more.
constexpr std::chrono::milliseconds stop_check_interval{10};

// How long the taker waits for a block a reader is reading before it reads the block itself:
// a few times what a read of a cached block takes.
constexpr std::chrono::microseconds in_flight_wait{200};

}  // namespace

ReadAhead::ReadAhead(std::size_t block_size, std::size_t overread, std::size_t blocks,
                     std::size_t threads, ReadFunction read)
    : read_(read),
      block_size_(block_size),
      slot_count_(std::max<std::size_t>(blocks, 3)),
      wanted_threads_(std::max<std::size_t>(threads, 1)),
      wake_batch_(std::max<std::size_t>(slot_count_ / 2, 1)),
      slots_(new RingBlock[slot_count_]),
      threads_(new pthread_t[wanted_threads_]) {
  for (std::size_t i = 0; i < slot_count_; ++i)
    slots_[i].buffer = make_page_buffer(block_size + overread);
}

long ReadAhead::read_or_end(char* into, std::size_t wanted, std::uint64_t offset) const {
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
  limit_ = limit;
  claimed_to_ = 0;
  taken_to_ = 0;
  first_block_asked_ = quit_ = taker_reads_alone_ = stopped_ = ended_ = false;
  error_ = 0;
  reading_ = 0;
  freed_since_wake_ = 0;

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
  if (thread_count_ == 0) fd_ = -1;
  return thread_count_ > 0;
}

void ReadAhead::finish() {
  if (thread_count_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quit_ = true;
  }
  work_.notify_all();
  for (std::size_t i = 0; i < thread_count_; ++i)
    pthread_join(threads_[i], nullptr);
  thread_count_ = 0;
  for (std::size_t i = 0; i < slot_count_; ++i) {
    slots_[i].state = BlockState::free;
    slots_[i].abandoned = false;
  }
  held_ = nullptr;
  ended_ = true;
  fd_ = -1;
}

void* ReadAhead::reader_main(void* self) {
  static_cast<ReadAhead*>(self)->read_blocks();
  return nullptr;
}

void ReadAhead::read_blocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    RingBlock* slot = nullptr;
    work_.wait(lock, [&] {
      if (quit_) return true;
      if (!first_block_asked_ || taker_reads_alone_ || stopped_ || claimed_to_ >= limit_)
        return false;
      // One free block is always left to the taker, to read a block itself that a reader is
      // slow with.
      slot = free_slot();
      return slot != nullptr && free_slots() > 1;
    });
    if (quit_) return;
    claim_next_block(*slot);
    read_claimed(*slot, lock);
    ready_.notify_all();
  }
}

std::size_t ReadAhead::free_slots() const {
  std::size_t count = 0;
  for (std::size_t i = 0; i < slot_count_; ++i)
    if (slots_[i].state == BlockState::free) ++count;
  return count;
}

ReadAhead::RingBlock* ReadAhead::free_slot() {
  for (std::size_t i = 0; i < slot_count_; ++i)
    if (slots_[i].state == BlockState::free) return &slots_[i];
  return nullptr;
}

// Takes the next block to read for slot.
void ReadAhead::claim_next_block(RingBlock& slot) {
  slot.state = BlockState::reading;
  slot.offset = claimed_to_;
  slot.wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, limit_ - claimed_to_));
  claimed_to_ += slot.wanted;
  ++reading_;
}

// Reads the block slot was given, with the lock let go meanwhile.
void ReadAhead::read_claimed(RingBlock& slot, std::unique_lock<std::mutex>& lock) {
  lock.unlock();
  // A stop signal ends the reading ahead at once: the block comes empty, and the taker reads
  // on by itself, as it would without readers.
  const long got =
      stop_signal() != 0 ? 0 : read_or_end(slot.buffer.get(), slot.wanted, slot.offset);
  lock.lock();
  slot.got = got;
  slot.state = slot.abandoned ? BlockState::free : BlockState::ready;
  slot.abandoned = false;
  --reading_;
}

ReadAhead::RingBlock* ReadAhead::slot_at(std::uint64_t offset) {
  for (std::size_t i = 0; i < slot_count_; ++i) {
    RingBlock& slot = slots_[i];
    if ((slot.state == BlockState::reading || slot.state == BlockState::ready) && !slot.abandoned &&
        slot.offset == offset)
      return &slot;
  }
  return nullptr;
}

ReadAhead::Block ReadAhead::end_with(int error) {
  ended_ = true;
  stopped_ = true;
  error_ = error;
  return {};
}

// Waits for the readers' preads under way and gives their blocks back: the taker reads by
// itself from now on.
void ReadAhead::drop_read_ahead(std::unique_lock<std::mutex>& lock) {
  taker_reads_alone_ = true;
  ready_.wait(lock, [&] { return reading_ == 0; });
  for (std::size_t i = 0; i < slot_count_; ++i)
    if (slots_[i].state == BlockState::ready) slots_[i].state = BlockState::free;
}

ReadAhead::Block ReadAhead::next() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (held_ != nullptr) {
    held_->state = BlockState::free;
    held_ = nullptr;
    // The readers are woken when a few blocks are free, not for each one: a wake costs the
    // taker a system call, and the taker reads a block itself when no reader has taken it.
    if (!taker_reads_alone_ && ++freed_since_wake_ >= wake_batch_) {
      freed_since_wake_ = 0;
      work_.notify_all();
    }
  }
  if (ended_ || thread_count_ == 0) return {};
  if (taken_to_ >= limit_) return end_with(0);
  // After a stop signal the readers read no more, and the file is read as without them.
  if (!taker_reads_alone_ && stop_signal() != 0) drop_read_ahead(lock);
  if (taker_reads_alone_) return read_by_taker();

  if (!first_block_asked_) {
    first_block_asked_ = true;
    work_.notify_all();
  }
  RingBlock* slot;
  std::chrono::steady_clock::time_point give_up{};
  while ((slot = slot_at(taken_to_)) == nullptr || slot->state != BlockState::ready) {
    RingBlock* const own = free_slot();
    // No reader has taken the block yet (they are behind, or have no processor now): rather
    // than wait, the taker reads it itself.
    if (own != nullptr && slot == nullptr && claimed_to_ == taken_to_) {
      claim_next_block(*own);
      read_claimed(*own, lock);
      continue;
    }
    // A reader is at it, but takes longer than a read takes when it runs (on a busy machine it
    // may be waiting for a processor): the taker reads the block too, and the reader's bytes
    // are dropped.
    const auto now = std::chrono::steady_clock::now();
    if (give_up == std::chrono::steady_clock::time_point{}) {
      give_up = now + in_flight_wait;
    } else if (own != nullptr && slot != nullptr && now >= give_up) {
      slot->abandoned = true;
      own->state = BlockState::reading;
      own->offset = slot->offset;
      own->wanted = slot->wanted;
      ++reading_;
      read_claimed(*own, lock);
      continue;
    }
    ready_.wait_until(lock, own != nullptr && slot != nullptr && now < give_up
                                ? give_up
                                : now + stop_check_interval);
    if (stop_signal() != 0) {
      drop_read_ahead(lock);
      return read_by_taker();
    }
  }
  slot->state = BlockState::held;
  held_ = slot;
  if (slot->got < 0) {
    drop_read_ahead(lock);
    return end_with(static_cast<int>(-slot->got));
  }
  std::size_t size = static_cast<std::size_t>(slot->got);
  // The file was shorter than the block when the reader read it: the blocks after it may have
  // been read before it, and the file may have grown since. The taker reads on by itself from
  // where these bytes end, and the end is where its pread finds none.
  if (size < slot->wanted) drop_read_ahead(lock);
  if (size == 0) return read_by_taker();
  size = static_cast<std::size_t>(std::min<std::uint64_t>(size, limit_ - taken_to_));
  taken_to_ += size;
  return {slot->buffer.get(), size};
}

// One pread at the taker's position, into a slot of its own; the readers read no more.
ReadAhead::Block ReadAhead::read_by_taker() {
  if (held_ != nullptr) held_->state = BlockState::free;
  RingBlock& slot = slots_[0];
  slot.state = BlockState::held;
  held_ = &slot;
  const std::size_t wanted =
      static_cast<std::size_t>(std::min<std::uint64_t>(block_size_, limit_ - taken_to_));
  const long got = read_or_end(slot.buffer.get(), wanted, taken_to_);
  if (got < 0) return end_with(static_cast<int>(-got));
  if (got == 0) return end_with(0);
  taken_to_ += static_cast<std::uint64_t>(got);
  return {slot.buffer.get(), static_cast<std::size_t>(got)};
}

std::uint64_t ReadAhead::read_ahead_to() {
  std::lock_guard<std::mutex> lock(mutex_);
  return claimed_to_;
}

void ReadAhead::limit_to(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::min(limit_, bytes);
}

}  // namespace quarl
