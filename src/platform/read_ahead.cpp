#include "platform/read_ahead.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "platform/assertion.h"
#include "platform/signal_free_threads.h"
#include "platform/stop_signal.h"

namespace quarl {

namespace {

// A reader needs little stack: it calls pread, its work decides lines with the vector kernels,
// and it waits.
constexpr std::size_t reader_stack = 128 * 1024;

constexpr std::size_t page = 4096;

std::size_t in_pages(std::size_t bytes) {
  return (bytes + page - 1) / page * page;
}

using Clock = std::chrono::steady_clock;

// How long the scan watches its slot before it sleeps, where a processor is there for it: about
// what a reader takes for a block.
constexpr std::chrono::microseconds watch_time{50};

// How long the scan waits for a block a reader is at before it reads the block itself: on a busy
// machine the reader may be waiting for a processor, many times what the block takes.
constexpr std::chrono::microseconds slow_reader_wait{250};
// And for a block no reader has taken yet: they are woken for it, or busy with the blocks before.
constexpr std::chrono::milliseconds unclaimed_wait{20};

// How long the scan sleeps before it looks for a stop signal again (which wakes no one).
constexpr std::chrono::milliseconds stop_check_interval{10};

using State = ReadAhead::BlockState;
using Event = ReadAhead::BlockEvent;

// Every transition of a slot, by state (rows) and event (columns: claimed, read_returned, taken,
// given_back, unwanted). `never` marks a pair that cannot happen: only a free slot is claimed,
// only a slot being read returns, only a ready one is taken and only a held one given back.
constexpr State never = static_cast<State>(0xff);
constexpr State transitions[5][5] = {
    /* free      */ {State::reading, never, never, never, State::free},
    /* reading   */ {never, State::ready, never, never, State::discarded},
    /* discarded */ {never, State::free, never, never, State::discarded},
    /* ready     */ {never, never, State::held, never, State::free},
    /* held      */ {never, never, never, State::free, State::held},
};

}  // namespace

bool ReadAhead::can_happen(BlockState state, BlockEvent event) {
  return transitions[static_cast<int>(state)][static_cast<int>(event)] != never;
}

ReadAhead::BlockState ReadAhead::after(BlockState state, BlockEvent event) {
  QUARL_ASSERT(can_happen(state, event), "a slot's event that cannot happen in its state");
  const State next = transitions[static_cast<int>(state)][static_cast<int>(event)];
  return next == never ? state : next;
}

ReadAhead::ReadAhead(const Shape& shape, int processors, ReadFunction read)
    : shape_(shape),
      processors_(processors),
      read_(read),
      wake_batch_(std::max<std::size_t>(1, (shape.slots - 2) / 3)) {
  QUARL_ASSERT(shape.readers >= 1 && shape.slots >= shape.readers + 2,
               "a slot for each reader and two for the scan");
  QUARL_ASSERT(!shape.mapped || shape.readers == 1, "without threads, the scan is the one reader");
  // A reader's buffer: the byte before the block at the end of a page, the block from the next
  // page on (the system copies into a buffer that starts on a page fastest), the following
  // bytes and those that may be read.
  buffer_stride_ = shape.mapped ? 0 : in_pages(page + shape.block_size + following + overread);
  const std::size_t lines_bytes = in_pages(shape.noted_lines * sizeof(NotedLines));
  const std::size_t records_bytes = in_pages(shape.record_bytes);
  const std::size_t slots_bytes = in_pages(sizeof(Slot) * shape.slots);
  const std::size_t threads_bytes = in_pages(sizeof(pthread_t) * shape.readers);
  memory_size_ = buffer_stride_ * shape.readers + (lines_bytes + records_bytes) * shape.slots +
                 slots_bytes + threads_bytes;
  // Mapped, not allocated: a page is taken when it is first written, and an address-space limit
  // that leaves no room for it fails here, cleanly, rather than in the allocator (whose failure
  // ends a run).
  void* memory = ::mmap(nullptr, memory_size_, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) return;
  if (shape.mapped && !window_.reserve()) {
    ::munmap(memory, memory_size_);
    return;
  }
  memory_ = static_cast<char*>(memory);
  char* at = memory_ + buffer_stride_ * shape.readers;
  slots_ = new (at) Slot[shape.slots];
  at += slots_bytes;
  threads_ = new (at) pthread_t[shape.readers];
  at += threads_bytes;
  for (std::size_t i = 0; i < shape.slots; ++i) {
    char* const lines = at;
    char* const records = at + lines_bytes;
    slots_[i].notes = BlockNotes(reinterpret_cast<NotedLines*>(lines), shape.noted_lines, records,
                                 shape.record_bytes);
    at += lines_bytes + records_bytes;
  }
}

ReadAhead::~ReadAhead() {
  finish();
  if (memory_ == nullptr) return;
  for (std::size_t i = 0; i < shape_.slots; ++i)
    slots_[i].~Slot();
  ::munmap(memory_, memory_size_);
}

void ReadAhead::change(Slot& slot, BlockEvent event) {
  slot.state.store(after(slot.state.load(std::memory_order_relaxed), event),
                   std::memory_order_release);
}

bool ReadAhead::start(int fd, std::uint64_t limit) {
  finish();
  if (!had()) return false;
  fd_ = fd;
  phase_ = Phase::idle;
  work_ = nullptr;
  limit_ = limit;
  next_claim_ = 0;
  next_take_ = 0;
  blocks_read_ = 0;
  started_ = 0;
  for (std::size_t i = 0; i < shape_.slots; ++i)
    slots_[i].state = BlockState::free;
  found_cut_ = false;
  if (shape_.mapped) {
    mapped_running_ = true;
    return true;
  }

  thread_count_ = start_signal_free_threads(threads_, shape_.readers, reader_stack,
                                            &ReadAhead::reader_main, this);
  awake_ = static_cast<int>(thread_count_) + 1;
  if (thread_count_ > 0) return true;
  fd_ = -1;
  return false;
}

void ReadAhead::finish() {
  if (mapped_running_) {
    mapped_running_ = false;
    phase_ = Phase::quitting;
    work_ = nullptr;
    fd_ = -1;
    return;
  }
  if (thread_count_ == 0) return;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    phase_ = Phase::quitting;
  }
  readers_wait_.notify_all();
  for (std::size_t i = 0; i < thread_count_; ++i)
    pthread_join(threads_[i], nullptr);
  thread_count_ = 0;
  work_ = nullptr;
  fd_ = -1;
}

void* ReadAhead::reader_main(void* self) {
  // Named for what it does, as profilers and ps show it.
  pthread_setname_np(pthread_self(), "quarl-reader");
  ReadAhead& ring = *static_cast<ReadAhead*>(self);
  ring.read_blocks(ring.started_.fetch_add(1));  // each thread its own index
  return nullptr;
}

std::uint64_t ReadAhead::blocks_in_limit() const {
  const std::uint64_t limit = limit_.load(std::memory_order_relaxed);
  if (limit == no_limit) return UINT64_MAX;
  return (limit + shape_.block_size - 1) / shape_.block_size;
}

// The next block's slot is free, and the readers are to read it. A stop signal ends the reading
// ahead at once: the scan reads on by itself.
bool ReadAhead::can_claim() const {
  return phase_ == Phase::reading_ahead && next_claim_ < blocks_in_limit() &&
         slots_[next_claim_ % shape_.slots].state == BlockState::free && stop_signal() == 0;
}

// A reader's life: it claims the next block when its slot is free, reads it into its own buffer
// and has the work note it, with the lock let go.
void ReadAhead::read_blocks(std::size_t reader) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (phase_ == Phase::quitting) return;
    if (!can_claim()) {
      ++sleeping_readers_;
      awake_.fetch_sub(1, std::memory_order_relaxed);
      readers_wait_.wait(lock, [this] { return phase_ == Phase::quitting || can_claim(); });
      awake_.fetch_add(1, std::memory_order_relaxed);
      --sleeping_readers_;
      continue;
    }
    const std::uint64_t index = next_claim_++;
    Slot& slot = slot_of(index);
    change(slot, BlockEvent::claimed);
    slot.index = index;
    ++in_work_;
    // Readers woken for slots given back wake each other, one at a time, each before its read:
    // the scan, which gives the slots back, wakes only the first.
    const bool another = sleeping_readers_ > 0 && can_claim();
    lock.unlock();
    if (another) readers_wait_.notify_one();
    read_and_work(reader, slot, index);
    lock.lock();
    --in_work_;
    blocks_read_.fetch_add(1, std::memory_order_relaxed);
    change(slot, BlockEvent::read_returned);
    // From a block that came short on the readers read no more: the scan reads on by itself.
    if (slot.came_short && phase_ == Phase::reading_ahead) phase_ = Phase::stopped;
    const bool wake_taker = taker_sleeps_ && taker_waits_for_ == index;
    const bool wake_stopper = in_work_ == 0 && phase_ != Phase::reading_ahead;
    lock.unlock();
    if (wake_taker) taker_waits_.notify_one();
    if (wake_stopper) work_stops_.notify_all();
    lock.lock();
  }
}

// Reads block index, with the byte before it and the following bytes, as far as the limit lets,
// into the reader's buffer, and has the work note it. The lock is not held.
void ReadAhead::read_and_work(std::size_t reader, Slot& slot, std::uint64_t index) {
  char* const buffer = memory_ + reader * buffer_stride_;
  char* const block_start = buffer + page;
  const std::uint64_t offset = index * shape_.block_size;
  const std::uint64_t from = offset > 0 ? offset - 1 : 0;
  // The limit as it is now; a limit lowered later is the scan's to heed (see take).
  const std::uint64_t to =
      std::min(offset + shape_.block_size + following, limit_.load(std::memory_order_relaxed));
  const std::size_t wanted = to > from ? static_cast<std::size_t>(to - from) : 0;
  char* const into = block_start - (offset - from);
  ssize_t got;
  do {
    got = read_(fd_, into, wanted, static_cast<off_t>(from));
  } while (got < 0 && errno == EINTR && stop_signal() == 0);
  slot.notes.clear();
  const std::size_t lead = static_cast<std::size_t>(offset - from);
  slot.read_to = from + (got > 0 ? static_cast<std::uint64_t>(got) : 0);
  if (got < 0 || static_cast<std::size_t>(got) < lead) {
    // A failed read: no notes; the scan reads the block itself, and finds what is wrong.
    slot.size = 0;
    slot.came_short = false;
    return;
  }
  const std::size_t read_here = static_cast<std::size_t>(got) - lead;
  const std::size_t own = std::min(read_here, shape_.block_size);
  slot.size = own;
  slot.came_short = own < shape_.block_size;
  ReadBlock block;
  block.index = index;
  block.bytes = block_start;
  block.size = own;
  block.following = read_here - own;
  block.after_line_end = offset == 0 || (lead == 1 && block_start[-1] == '\n');
  // The bytes that may be read past what was read are zeros, never taken for a line's.
  std::fill(block_start + read_here, block_start + read_here + overread, '\0');
  if (own > 0) work_->work(reader, block, slot.notes);
}

void ReadAhead::read_from(std::uint64_t first, BlockWork& work) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (phase_ != Phase::idle || !running()) return;
    work_ = &work;
    next_claim_ = std::max(next_claim_, first);
    next_take_ = std::max(next_take_, first);
    phase_ = Phase::reading_ahead;
  }
  readers_wait_.notify_all();
}

void ReadAhead::stop_reading() {
  std::unique_lock<std::mutex> lock(mutex_);
  if (phase_ == Phase::idle || phase_ == Phase::reading_ahead) phase_ = Phase::stopped;
  work_stops_.wait(lock, [this] { return in_work_ == 0; });
}

// The slots of the blocks before index - 1 are given back (held) or dropped (not taken): the
// scan holds the one before index still, whose records it may not have handed on yet.
void ReadAhead::give_back_before(std::uint64_t index) {
  bool freed = false;
  for (std::size_t i = 0; i < shape_.slots; ++i) {
    Slot& slot = slots_[i];
    if (slot.state == BlockState::free || slot.index + 1 >= index) continue;
    if (slot.state == BlockState::held) {
      change(slot, BlockEvent::given_back);
    } else {
      change(slot, BlockEvent::unwanted);
    }
    freed = freed || slot.state == BlockState::free;
  }
  // Blocks skipped that no reader took yet are not to be read.
  if (index > next_take_) next_take_ = index;
  if (phase_ == Phase::reading_ahead && next_claim_ < next_take_) next_claim_ = next_take_;
  readers_to_wake_ = freed ? readers_to_wake() : 0;
}

// Whether a sleeping reader is to be woken for the slots given back: once a few of them may be
// claimed, as each wake costs the waker a system call and the woken two more; the reader woken
// wakes the next (see read_blocks), so the scan pays for one wake.
std::size_t ReadAhead::readers_to_wake() const {
  if (sleeping_readers_ == 0 || !can_claim()) return 0;
  std::size_t claimable = 0;
  const std::uint64_t end = std::min(blocks_in_limit(), next_claim_ + sleeping_readers_);
  for (std::uint64_t index = next_claim_; index < end; ++index) {
    if (slots_[index % shape_.slots].state != BlockState::free) break;
    ++claimable;
  }
  const std::size_t batch = std::max<std::size_t>(1, std::min(sleeping_readers_, wake_batch_));
  return claimable >= batch ? 1 : 0;
}

ReadAhead::Taken ReadAhead::take(std::uint64_t index) {
  if (mapped_running_) return read_and_take(index);
  std::unique_lock<std::mutex> lock(mutex_);
  give_back_before(index);
  // A reader woken for a slot given back is woken with the lock let go, so that it does not
  // wait for the lock at once.
  if (readers_to_wake_ > 0) {
    const std::size_t wakes = readers_to_wake_;
    readers_to_wake_ = 0;
    lock.unlock();
    for (std::size_t i = 0; i < wakes; ++i)
      readers_wait_.notify_one();
    lock.lock();
  }
  Slot& slot = slot_of(index);
  if (!wait_for(slot, index, lock)) return {nullptr, 0, false, phase_ == Phase::reading_ahead};
  change(slot, BlockEvent::taken);
  next_take_ = index + 1;
  const bool readers_on = phase_ == Phase::reading_ahead;
  // A limit lowered since the block was read: its notes may stand for bytes past it.
  if (slot.read_to > limit_.load(std::memory_order_relaxed))
    return {nullptr, slot.size, false, readers_on};
  return {&slot.notes, slot.size, slot.came_short, readers_on};
}

bool ReadAhead::ready(std::uint64_t index) {
  std::lock_guard<std::mutex> lock(mutex_);
  const Slot& slot = slot_of(index);
  return slot.index == index && slot.state == BlockState::ready;
}

// Waits until the slot holds block index, ready; false when no reader will make it so (or one
// is slow with it: it is dropped, and the scan reads the block itself).
bool ReadAhead::wait_for(Slot& slot, std::uint64_t index, std::unique_lock<std::mutex>& lock) {
  Clock::time_point give_up{};
  for (;;) {
    const bool claimed = index < next_claim_;
    const bool here = slot.index == index && slot.state != BlockState::free;
    if (here && slot.state == BlockState::ready) return true;
    if (!claimed && (phase_ != Phase::reading_ahead || index >= blocks_in_limit())) return false;
    if (claimed && !here) return false;  // read and dropped, or never read
    if (stop_signal() != 0) return false;
    // A block that a reader is slow with, or that no reader takes for long, is read by the scan
    // itself: the readers have no processor now, or are behind, or (a fault) have stopped.
    const Clock::time_point now = Clock::now();
    if (give_up == Clock::time_point{}) give_up = now + (here ? slow_reader_wait : unclaimed_wait);
    if (now >= give_up) {
      if (here) change(slot, BlockEvent::unwanted);
      return false;
    }
    // Watched a moment, where a processor is there for it, before sleeping: a wake costs the
    // waker a system call and the sleeper two more.
    if (here && awake_.load(std::memory_order_relaxed) < processors_) {
      const Clock::time_point until = now + watch_time;
      lock.unlock();
      while (Clock::now() < until) {
        for (int i = 0; i < 64; ++i) {
#if defined(__x86_64__) || defined(__i386__)
          __builtin_ia32_pause();
#endif
        }
        // The state is read without the lock: only to end the watch early.
        if (slot.state.load(std::memory_order_acquire) != BlockState::reading) break;
      }
      lock.lock();
      if (slot.index == index && slot.state == BlockState::ready) return true;
    }
    taker_sleeps_ = true;
    taker_waits_for_ = index;
    awake_.fetch_sub(1, std::memory_order_relaxed);
    const Clock::time_point wake_at = give_up != Clock::time_point{}
                                          ? std::min(give_up, now + stop_check_interval)
                                          : now + stop_check_interval;
    taker_waits_.wait_until(lock, wake_at);
    awake_.fetch_add(1, std::memory_order_relaxed);
    taker_sleeps_ = false;
  }
}

void ReadAhead::limit_to(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::min(limit_.load(std::memory_order_relaxed), bytes);
}

// Without reader threads: the block is read here, from the mapped window, and taken at once.
// Nobody else touches the slots, so no lock is taken.
ReadAhead::Taken ReadAhead::read_and_take(std::uint64_t index) {
  give_back_before(index);
  const bool readers_on = phase_ == Phase::reading_ahead;
  if (!readers_on || index < next_take_ || index >= blocks_in_limit() || stop_signal() != 0)
    return {nullptr, 0, false, readers_on};
  Slot& slot = slot_of(index);
  change(slot, BlockEvent::claimed);
  slot.index = index;
  next_claim_ = index + 1;
  ReadBlock block;
  const bool read = read_mapped(slot, index, block);
  if (read && block.size > 0) {
    const WindowGuard guard(window_);
    work_->work(0, block, slot.notes);
  }
  blocks_read_.fetch_add(1, std::memory_order_relaxed);
  change(slot, BlockEvent::read_returned);
  change(slot, BlockEvent::taken);
  next_take_ = index + 1;
  // The file cut under the window: what was made of the block is dropped, and the scan reads on
  // alone, finding the file's end as a read finds it.
  if (window_.cut()) {
    found_cut_ = true;
    slot.notes.clear();
    phase_ = Phase::stopped;
    return {nullptr, 0, false, false};
  }
  if (!read) phase_ = Phase::stopped;
  if (slot.came_short) phase_ = Phase::stopped;
  return {read ? &slot.notes : nullptr, slot.size, slot.came_short, phase_ == Phase::reading_ahead};
}

// Maps the window that holds block index, with the byte before it and the following bytes, as far
// as the file (as it is now) and the limit let, and makes block of it; false when the file cannot
// be mapped or its size be had.
bool ReadAhead::read_mapped(Slot& slot, std::uint64_t index, ReadBlock& block) {
  slot.notes.clear();
  slot.size = 0;
  slot.came_short = false;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) return false;
  const std::uint64_t offset = index * shape_.block_size;
  const std::uint64_t file_size = static_cast<std::uint64_t>(st.st_size);
  const std::uint64_t from = offset > 0 ? offset - 1 : 0;
  const std::uint64_t to = std::min(
      {offset + shape_.block_size + following, limit_.load(std::memory_order_relaxed), file_size});
  slot.read_to = std::max(from, to);
  if (to <= offset) {  // nothing of the block is there: the file ends before it
    slot.read_to = offset;
    slot.came_short = true;
    return true;
  }
  if (!window_.holds(from, to) && !window_.map(fd_, offset, file_size)) return false;
  const std::size_t read_here = static_cast<std::size_t>(to - offset);
  const std::size_t own = std::min(read_here, shape_.block_size);
  slot.size = own;
  slot.came_short = own < shape_.block_size;
  block.index = index;
  block.bytes = window_.bytes_at(offset);
  block.size = own;
  block.following = read_here - own;
  const WindowGuard guard(window_);
  block.after_line_end = offset == 0 || block.bytes[-1] == '\n';
  return !window_.cut();
}

}  // namespace quarl
