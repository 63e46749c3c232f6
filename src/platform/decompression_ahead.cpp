#include "platform/decompression_ahead.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/assertion.h"
#include "platform/signal_free_threads.h"

namespace quarl {
namespace {

// The libraries keep their state on the heap; their calls need little stack.
constexpr std::size_t thread_stack = 256 * 1024;

}  // namespace

DecompressionAhead::DecompressionAhead(DecompressedInput& input)
    : input_(input),
      bytes_(make_untouched_page_buffer(blocks * block_size)),
      consumed_to_(input.consumed_to()) {
  if (start_signal_free_threads(&thread_, 1, thread_stack, &DecompressionAhead::thread_main,
                                this) == 0)
    throw std::system_error(EAGAIN, std::generic_category(), "pthread_create");
}

DecompressionAhead::~DecompressionAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  pthread_join(thread_, nullptr);
}

void DecompressionAhead::start() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    started_ = true;
  }
  changed_.notify_all();
}

void* DecompressionAhead::thread_main(void* self) {
  // Named for what it does, as profilers and ps show it.
  pthread_setname_np(pthread_self(), "quarl-unzip");
  static_cast<DecompressionAhead*>(self)->make_blocks();
  return nullptr;
}

// Makes blocks while there is room in the ring, until the text ends or fails. Each side wakes
// the other only when it sleeps.
void DecompressionAhead::make_blocks() {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || started_; });
  for (;;) {
    thread_waits_ = true;
    changed_.wait(lock, [this] { return stopping_ || next_made_ - next_taken_ < blocks; });
    thread_waits_ = false;
    if (stopping_) return;
    const std::uint64_t limit = limit_;
    const std::size_t index = next_made_ % blocks;
    lock.unlock();
    input_.limit_to(limit);
    const Block made = fill(bytes_.get() + index * block_size);
    lock.lock();
    blocks_[index] = made;
    ++next_made_;
    consumed_to_ = input_.consumed_to();
    if (reader_waits_) changed_.notify_all();
    if (made.last) {  // the thread makes no more
      changed_.wait(lock, [this] { return stopping_; });
      return;
    }
  }
}

// A block filled as far as the text goes.
DecompressionAhead::Block DecompressionAhead::fill(char* bytes) {
  Block block;
  while (block.filled < block_size) {
    const ssize_t got = input_.read(bytes + block.filled, block_size - block.filled, false);
    if (got > 0) {
      block.filled += static_cast<std::size_t>(got);
    } else if (got == 0 || errno != EINTR) {
      block.last = true;
      block.error = got < 0 ? errno : 0;
      break;
    }
  }
  return block;
}

ssize_t DecompressionAhead::read(char* into, std::size_t want) {
  std::unique_lock<std::mutex> lock(mutex_);
  QUARL_ASSERT(started_, "DecompressionAhead::read before the thread started");
  reader_waits_ = true;
  changed_.wait(lock, [this] { return next_taken_ < next_made_; });
  reader_waits_ = false;
  const std::size_t index = next_taken_ % blocks;
  const Block& block = blocks_[index];
  if (taken_ < block.filled) {
    const std::size_t length = std::min(want, block.filled - taken_);
    std::memcpy(into, bytes_.get() + index * block_size + taken_, length);
    taken_ += length;
    if (taken_ == block.filled && !block.last) {
      ++next_taken_;  // the block is the thread's again
      taken_ = 0;
      if (thread_waits_) changed_.notify_all();
    }
    return static_cast<ssize_t>(length);
  }
  if (block.error == 0) return 0;
  errno = block.error;
  return -1;
}

void DecompressionAhead::limit_to(std::uint64_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  limit_ = std::min(limit_, bytes);
}

std::uint64_t DecompressionAhead::consumed_to() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return consumed_to_;
}

}  // namespace quarl
