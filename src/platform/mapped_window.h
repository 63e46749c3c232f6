#pragma once

#include <sys/types.h>

#include <csignal>
#include <cstddef>
#include <cstdint>

namespace quarl {

// A window of a regular file mapped for reading, as the taker of a read-ahead ring reads its
// blocks where no reader thread can read them for it (one processor): the file's pages are read
// where they lie in the page cache, without a copy. The window's address range is had once
// (reserve) and each window mapped over it in turn, so that at most one window's pages count in
// the process's memory.
//
// A file cut while its window is mapped raises no signal that ends the run: while a
// WindowGuard stands, a touch of a page past the file's new end makes that page and the rest of
// the window read as zeros, and the window tells that it was cut (cut()); what was made of its
// bytes then is to be dropped, and the file read as a read finds it. Bytes past the file's end
// as it was when the window was mapped read as zeros too.
class MappedWindow {
 public:
  // The most bytes of the file a window shows, and the page before them and after them.
  static constexpr std::size_t window_bytes = 2 * 1024 * 1024;
  static constexpr std::size_t page = 4096;

  MappedWindow() = default;
  MappedWindow(const MappedWindow&) = delete;
  MappedWindow& operator=(const MappedWindow&) = delete;
  ~MappedWindow() { release(); }

  // Takes the address range (no memory: nothing is mapped into it yet); false when it cannot be
  // had. Its windows start where the system can map a whole window's pages at once.
  bool reserve();
  bool reserved() const { return range_ != nullptr; }
  // Maps the window of fd that holds the file's byte `offset` (with the page before the window
  // and the one after it), the file `file_size` bytes long: false when the system refuses. Its
  // bytes are then at bytes_at.
  bool map(int fd, std::uint64_t offset, std::uint64_t file_size);
  // Whether the window mapped holds the file's bytes [from, to) (to at most the file's size it
  // was mapped with).
  bool holds(std::uint64_t from, std::uint64_t to) const {
    return mapped_ && from >= lowest_ && to <= highest_;
  }
  // The address of the file's byte at offset, which the window holds.
  const char* bytes_at(std::uint64_t offset) const { return lowest_at_ + (offset - lowest_); }
  // True once a touch under a guard found the file cut under the window (until the next map).
  bool cut() const { return cut_ != 0; }
  // Unmaps the window and gives the address range back.
  void release();
  // For the bus error's handler: when `at` lies in the window, its page and the rest of the
  // window read as zeros from now on, and the window is cut; false when it does not.
  bool cut_on(char* at);

 private:
  char* range_ = nullptr;  // reserved: the window's pages lie in it
  std::size_t range_size_ = 0;
  char* aligned_ = nullptr;  // in range_: where a window's first byte of the file lies
  bool mapped_ = false;
  std::uint64_t lowest_ = 0;   // the file offset of the window's first byte mapped
  std::uint64_t highest_ = 0;  // one past its last, within the file's size when mapped
  const char* lowest_at_ = nullptr;
  char* map_start_ = nullptr;  // the window's pages
  char* map_end_ = nullptr;
  volatile std::sig_atomic_t cut_ = 0;
};

// While it stands, this thread's touches of the window's pages are guarded (see MappedWindow).
class WindowGuard {
 public:
  explicit WindowGuard(MappedWindow& window);
  ~WindowGuard();
  WindowGuard(const WindowGuard&) = delete;
  WindowGuard& operator=(const WindowGuard&) = delete;
};

}  // namespace quarl
