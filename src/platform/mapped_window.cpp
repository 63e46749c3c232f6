#include "platform/mapped_window.h"

#include <sys/mman.h>

#include <atomic>
#include <cstdint>

namespace quarl {
namespace {

// What the handler of a bus error (a touch of a mapped page past the file's end) may touch: the
// window this thread guards, and the action that was there before the handler, for the bus
// errors that are not the window's.
thread_local MappedWindow* guarded_window = nullptr;
struct sigaction bus_error_before {};
std::atomic<bool> bus_error_handled{false};

char* page_start(char* at) {
  return reinterpret_cast<char*>(reinterpret_cast<std::uintptr_t>(at) & ~(MappedWindow::page - 1));
}

std::uint64_t pages_up(std::uint64_t bytes) {
  return (bytes + MappedWindow::page - 1) / MappedWindow::page * MappedWindow::page;
}

// Zero pages over [from, to), in place of the file's: they read as zeros and never fault.
bool zeros_over(char* from, char* to) {
  if (from >= to) return true;
  return ::mmap(from, static_cast<std::size_t>(to - from), PROT_READ,
                MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED;
}

}  // namespace

// The handler only maps zero pages (a system call that takes no lock of the C library) and
// notes the cut; a bus error elsewhere gets the action it had before, and recurs at once.
extern "C" void on_bus_error(int, siginfo_t* info, void*) {
  MappedWindow* const window = guarded_window;
  char* const at = static_cast<char*>(info->si_addr);
  if (window != nullptr && window->cut_on(at)) return;
  ::sigaction(SIGBUS, &bus_error_before, nullptr);
}

bool MappedWindow::cut_on(char* at) {
  if (!mapped_ || at < map_start_ || at >= map_end_) return false;
  if (!zeros_over(page_start(at), map_end_)) return false;
  cut_ = 1;
  return true;
}

bool MappedWindow::reserve() {
  if (range_ != nullptr) return true;
  // Room for a window with its page before and after it, wherever a whole window starts.
  range_size_ = 2 * window_bytes + 2 * page;
  void* range =
      ::mmap(nullptr, range_size_, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (range == MAP_FAILED) return false;
  range_ = static_cast<char*>(range);
  const std::uintptr_t past_page = reinterpret_cast<std::uintptr_t>(range_) + page;
  aligned_ = reinterpret_cast<char*>((past_page + window_bytes - 1) / window_bytes * window_bytes);
  if (!bus_error_handled.exchange(true)) {
    struct sigaction action {};
    action.sa_sigaction = on_bus_error;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO;
    ::sigaction(SIGBUS, &action, &bus_error_before);
  }
  return true;
}

bool MappedWindow::map(int fd, std::uint64_t offset, std::uint64_t file_size) {
  if (range_ == nullptr) return false;
  mapped_ = false;
  cut_ = 0;
  const std::uint64_t start = offset / window_bytes * window_bytes;
  // The page before the window (not before the file's start) and the one after it.
  const std::uint64_t lowest = start == 0 ? 0 : start - page;
  const std::uint64_t end = start + window_bytes + page;
  char* const map_start = aligned_ - (start - lowest);
  char* const map_end = aligned_ + window_bytes + page;
  void* mapped = ::mmap(map_start, static_cast<std::size_t>(end - lowest), PROT_READ,
                        MAP_SHARED | MAP_FIXED, fd, static_cast<off_t>(lowest));
  if (mapped == MAP_FAILED) {
    zeros_over(aligned_ - page, map_end);  // nothing of the file left in the range
    return false;
  }
  // The pages past the file's end read as zeros, as the bytes that may be read past a text
  // need them to, and a touch of them never faults.
  const std::uint64_t file_end = file_size < end ? file_size : end;
  if (file_end < end && !zeros_over(map_start + (pages_up(file_end) - lowest), map_end))
    return false;
  map_start_ = map_start;
  map_end_ = map_end;
  lowest_ = lowest;
  highest_ = file_end;
  lowest_at_ = map_start;
  mapped_ = true;
  return true;
}

void MappedWindow::release() {
  if (range_ == nullptr) return;
  ::munmap(range_, range_size_);
  range_ = nullptr;
  mapped_ = false;
}

WindowGuard::WindowGuard(MappedWindow& window) {
  guarded_window = &window;
  std::atomic_signal_fence(std::memory_order_seq_cst);
}

WindowGuard::~WindowGuard() {
  std::atomic_signal_fence(std::memory_order_seq_cst);
  guarded_window = nullptr;
}

}  // namespace quarl
