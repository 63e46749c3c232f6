#include "scan_watch.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <atomic>

// <unistd.h> is left out on purpose: read and write are defined here, in place of the C
// library's, and its declarations may come with inline wrappers of their own.
extern "C" {
ssize_t __read(int fd, void* buffer, size_t count);
ssize_t __write(int fd, const void* bytes, size_t count);
}

namespace quarl::alloc_test {
namespace {

enum class Phase {
  idle,      // nothing is watched
  watching,  // waiting for the first read of the input
  scanning,  // counting
  ended,     // the input's end was read: counting has stopped
};

struct Watch {
  Phase phase = Phase::idle;
  dev_t device = 0;
  ino_t inode = 0;
  int input_fd = -1;
  int reads_before = 0;  // of the input, still to pass before counting
  ScanCounts counts;
};

// Thread-local and constant-initialized: reaching it never allocates, and another thread's
// allocations are not counted.
constinit thread_local Watch watch{};

bool names_the_input(int fd) {
  struct stat info {};
  return ::fstat(fd, &info) == 0 && info.st_dev == watch.device && info.st_ino == watch.inode;
}

// Whether fd is the input; its first read begins the scan.
bool is_input_read(int fd) {
  if (watch.phase == Phase::watching && watch.reads_before > 0 && names_the_input(fd)) {
    --watch.reads_before;
    return false;
  }
  if (watch.phase == Phase::watching && names_the_input(fd)) {
    watch.input_fd = fd;
    watch.phase = Phase::scanning;
    watch.counts.began = true;
  }
  return watch.phase == Phase::scanning && fd == watch.input_fd;
}

}  // namespace

void watch_scan_of(const char* path, int reads_before) {
  struct stat info {};
  watch = Watch{};
  if (::stat(path, &info) != 0) return;
  watch.device = info.st_dev;
  watch.inode = info.st_ino;
  watch.reads_before = reads_before;
  watch.phase = Phase::watching;
}

ScanCounts stop_watching() {
  const ScanCounts counts = watch.counts;
  watch = Watch{};
  return counts;
}

namespace {
constinit std::atomic<long> every_thread_allocations{0};
}  // namespace

long allocations_in_every_thread() {
  return every_thread_allocations.load();
}

void note_allocation(std::size_t size) {
  every_thread_allocations.fetch_add(1, std::memory_order_relaxed);
  if (watch.phase != Phase::scanning) return;
  if (watch.counts.allocations < ScanCounts::sizes_kept)
    watch.counts.sizes[watch.counts.allocations] = size;
  ++watch.counts.allocations;
}

void note_free() {
  if (watch.phase == Phase::scanning) ++watch.counts.frees;
}

namespace {

// A read of the input that gives no bytes is its end, and the scan loop's last act.
ssize_t watched_read(int fd, void* buffer, size_t count) {
  const bool input = is_input_read(fd);
  if (watch.phase == Phase::scanning) ++watch.counts.reads;
  const ssize_t got = __read(fd, buffer, count);
  if (input && got == 0) {
    watch.counts.ended = true;
    watch.phase = Phase::ended;
  }
  return got;
}

ssize_t watched_write(int fd, const void* bytes, size_t count) {
  if (watch.phase == Phase::scanning) ++watch.counts.writes;
  return __write(fd, bytes, count);
}

}  // namespace
}  // namespace quarl::alloc_test

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  return quarl::alloc_test::watched_read(fd, buffer, count);
}

extern "C" ssize_t write(int fd, const void* bytes, size_t count) {
  return quarl::alloc_test::watched_write(fd, bytes, count);
}
