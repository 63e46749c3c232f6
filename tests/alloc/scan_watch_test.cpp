// The scan watch sees every way of allocating and freeing, and only between the first read of
// the watched input and the read that finds its end: a watch that missed a form would let the
// scan test pass whatever the scan did.

#include "scan_watch.h"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "fifo_feeder.h"
#include "platform_test_util.h"

namespace quarl::alloc_test {
namespace {

using platform_test::TempDir;

// Keeps the compiler from leaving out an allocation whose block is never used.
void* volatile kept_block = nullptr;

void keep(void* block) {
  kept_block = block;
}

// One way of allocating a block, and the way of freeing it that goes with it.
struct Form {
  const char* name;
  void* (*allocate)();
  void (*release)(void* block);
  long allocations;
  long frees;
};

void with_free(void* block) {
  std::free(block);
}

struct alignas(256) Wide {
  char byte;
};

const Form forms[] = {
    {"malloc", [] { return std::malloc(100); }, with_free, 1, 1},
    {"calloc", [] { return std::calloc(10, 10); }, with_free, 1, 1},
    {"realloc", [] { return std::realloc(std::malloc(10), 100000); }, with_free, 2, 2},
    {"realloc of null", [] { return std::realloc(nullptr, 10); }, with_free, 1, 1},
    {"aligned_alloc", [] { return std::aligned_alloc(64, 128); }, with_free, 1, 1},
    {"posix_memalign",
     [] {
       void* block = nullptr;
       return posix_memalign(&block, 64, 128) == 0 ? block : nullptr;
     },
     with_free, 1, 1},
    {"memalign", [] { return memalign(64, 128); }, with_free, 1, 1},
    {"valloc", [] { return valloc(128); }, with_free, 1, 1},
    {"strdup", [] { return static_cast<void*>(strdup("text")); }, with_free, 1, 1},
    {"free of null", [] { return static_cast<void*>(nullptr); }, with_free, 0, 0},
    {"new", [] { return static_cast<void*>(new int(1)); },
     [](void* block) { delete static_cast<int*>(block); }, 1, 1},
    {"new[]", [] { return static_cast<void*>(new int[10]); },
     [](void* block) { delete[] static_cast<int*>(block); }, 1, 1},
    {"new nothrow", [] { return static_cast<void*>(new (std::nothrow) int(1)); },
     [](void* block) { delete static_cast<int*>(block); }, 1, 1},
    {"new aligned", [] { return static_cast<void*>(new Wide); },
     [](void* block) { delete static_cast<Wide*>(block); }, 1, 1},
    {"new[] aligned", [] { return static_cast<void*>(new Wide[4]); },
     [](void* block) { delete[] static_cast<Wide*>(block); }, 1, 1},
    {"new aligned nothrow", [] { return ::operator new (64, std::align_val_t{128}, std::nothrow); },
     [](void* block) { ::operator delete (block, std::align_val_t{128}, std::nothrow); }, 1, 1},
#ifdef __cpp_sized_deallocation  // g++ by default, clang only when asked
    {"sized delete", [] { return ::operator new(64); },
     [](void* block) { ::operator delete(block, 64); }, 1, 1},
#endif
    {"string growth",
     [] {
       std::string text(100, 'x');
       keep(text.data());
       text.append(1000, 'y');
       keep(text.data());
       return static_cast<void*>(nullptr);
     },
     with_free, 2, 2},
    {"delete of null", [] { return static_cast<void*>(nullptr); },
     [](void* block) { delete static_cast<int*>(block); }, 0, 0},
};

// An input of two bytes through a FIFO: the first read begins the watched scan, the read that
// finds the end ends it.
class WatchedInput {
 public:
  WatchedInput() : feeder_(dir_.file("input"), "ab") {
    watch_scan_of(dir_.file("input").c_str());
    fd_ = ::open(dir_.file("input").c_str(), O_RDONLY);
  }
  ~WatchedInput() {
    if (fd_ >= 0) ::close(fd_);
    stop_watching();
  }
  void read_one_byte() {
    char byte;
    EXPECT_EQ(::read(fd_, &byte, 1), 1);
  }
  void read_to_the_end() {
    char bytes[8];
    while (::read(fd_, bytes, sizeof bytes) > 0) {
    }
  }

 private:
  TempDir dir_;
  FifoFeeder feeder_;
  int fd_ = -1;
};

TEST(ScanWatch, CountsEveryFormOfAllocationWhileScanning) {
  for (const Form& form : forms) {
    WatchedInput input;
    input.read_one_byte();
    void* const block = form.allocate();
    keep(block);
    form.release(block);
    input.read_to_the_end();
    const ScanCounts counts = stop_watching();
    EXPECT_TRUE(counts.began && counts.ended) << form.name;
    EXPECT_EQ(counts.allocations, form.allocations) << form.name;
    EXPECT_EQ(counts.frees, form.frees) << form.name;
  }
}

TEST(ScanWatch, CountsNothingBeforeTheFirstReadOrAfterTheEnd) {
  WatchedInput input;
  keep(std::malloc(100));
  std::free(kept_block);
  input.read_one_byte();
  input.read_to_the_end();
  keep(std::malloc(100));
  std::free(kept_block);
  const ScanCounts counts = stop_watching();
  EXPECT_TRUE(counts.began && counts.ended);
  EXPECT_EQ(counts.allocations, 0);
  EXPECT_EQ(counts.frees, 0);
  EXPECT_EQ(counts.reads, 3);  // a byte, the other byte, and the read that found the end
}

TEST(ScanWatch, CountsReadsAndWritesWhileScanning) {
  WatchedInput input;
  input.read_one_byte();
  EXPECT_EQ(::write(-1, "x", 1), -1);
  EXPECT_EQ(::write(-1, "x", 1), -1);
  input.read_to_the_end();
  const ScanCounts counts = stop_watching();
  EXPECT_EQ(counts.writes, 2);
  EXPECT_GE(counts.reads, 2);
}

}  // namespace
}  // namespace quarl::alloc_test
