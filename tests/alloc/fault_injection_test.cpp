// The fault injection fails every way of allocating, numbers the allocations of every thread,
// and tells a parent which allocation failed in a child that died of it: an injection that
// missed a way would let the sweep pass whatever the program did there.

#include "fault_injection.h"

#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace quarl::alloc_test {
namespace {

// An alignment of 256 is beyond alignof(std::max_align_t), so new and delete of a Wide go through
// the operators that take a std::align_val_t.
struct alignas(256) Wide {
  char byte;
};

// One way of allocating, which gives the block or nullptr (for operator new: nullptr when it
// threw std::bad_alloc), and frees what it gave.
struct Way {
  const char* name;
  // Differs from name where one hook calls another: aligned_alloc and posix_memalign both go
  // through memalign, and every form of operator new reports "operator new".
  const char* seen_as;  // the allocation function the injection names
  void* (*allocate)();
  void (*release)(void* block);
};

// Null, without the compiler knowing it: realloc of a known null becomes malloc.
void* volatile no_block = nullptr;

void with_free(void* block) {
  std::free(block);
}

// The unary plus at the callers turns each lambda into a function pointer, without which T could
// not be deduced. An exception other than std::bad_alloc is let through.
template <class T>
void* caught(T (*make)()) {
  try {
    return static_cast<void*>(make());
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

const Way ways[] = {
    {"malloc", "malloc", [] { return std::malloc(100); }, with_free},
    {"calloc", "calloc", [] { return std::calloc(10, 10); }, with_free},
    {"realloc of null", "realloc", [] { return std::realloc(no_block, 10); }, with_free},
    {"aligned_alloc", "memalign", [] { return std::aligned_alloc(64, 128); }, with_free},
    {"posix_memalign", "memalign",
     [] {
       // A refused posix_memalign returns ENOMEM and leaves this null; errno is set as well, by
       // the memalign hook beneath it.
       void* block = nullptr;
       return posix_memalign(&block, 64, 128) == 0 ? block : nullptr;
     },
     with_free},
    {"memalign", "memalign", [] { return memalign(64, 128); }, with_free},
    {"valloc", "valloc", [] { return valloc(128); }, with_free},
    {"strdup, inside the C library", "malloc", [] { return static_cast<void*>(strdup("text")); },
     with_free},
    {"new", "operator new", [] { return caught(+[] { return new int(1); }); },
     [](void* block) { delete static_cast<int*>(block); }},
    {"new[]", "operator new", [] { return caught(+[] { return new int[10]; }); },
     [](void* block) { delete[] static_cast<int*>(block); }},
    {"new nothrow", "operator new", [] { return static_cast<void*>(new (std::nothrow) int(1)); },
     [](void* block) { delete static_cast<int*>(block); }},
    {"new aligned", "operator new", [] { return caught(+[] { return new Wide; }); },
     [](void* block) { delete static_cast<Wide*>(block); }},
    {"new[] aligned", "operator new", [] { return caught(+[] { return new Wide[4]; }); },
     [](void* block) { delete[] static_cast<Wide*>(block); }},
    {"new aligned nothrow", "operator new",
     [] { return ::operator new (64, std::align_val_t{128}, std::nothrow); },
     [](void* block) { ::operator delete (block, std::align_val_t{128}, std::nothrow); }},
};

class FaultInjection : public ::testing::Test {
 protected:
  // begin_counting writes through the shared record, which is null until this has run.
  static void SetUpTestSuite() { prepare_fault_injection(); }
};

TEST_F(FaultInjection, FailsEveryWayOfAllocating) {
  for (const Way& way : ways) {
    SCOPED_TRACE(way.name);
    // The first call of the way is number 1 and fails; the second gets a higher number and
    // succeeds.
    begin_counting(1, Failing::only_that_one);
    errno = 0;
    void* const refused = way.allocate();
    // Saved at once, before the second allocation can change errno.
    const int error = errno;
    void* const given = way.allocate();
    // Counting ends before the expectations, so that whatever they allocate is not numbered.
    const Counted counted = stop_counting();
    EXPECT_EQ(refused, nullptr);
    EXPECT_NE(given, nullptr) << "only the first was to fail";
    way.release(refused);
    way.release(given);
    EXPECT_GE(counted.allocations, 2);
    EXPECT_EQ(counted.failed.number, 1);
    EXPECT_STREQ(counted.failed.way, way.seen_as);
    EXPECT_TRUE(counted.failed.counting_thread);
    EXPECT_GT(counted.failed.depth, 0);
    // A refused operator new leaves errno alone, since operator_new_block returns null without
    // going through refused().
    if (std::strcmp(way.seen_as, "operator new") != 0) {
      EXPECT_EQ(error, ENOMEM);
    }
  }
}

TEST_F(FaultInjection, ReallocThatFailsKeepsItsBlock) {
  char* const block = static_cast<char*>(std::malloc(16));
  std::strcpy(block, "kept");
  begin_counting(1, Failing::only_that_one);
  // The hook refuses before it reaches __libc_realloc, so the old block is neither moved nor freed
  // and still belongs to this test.
  void* const moved = std::realloc(block, 100000);
  stop_counting();
  ASSERT_EQ(moved, nullptr);
  if (moved == nullptr) {
    EXPECT_STREQ(block, "kept");
    std::free(block);
  }
}

TEST_F(FaultInjection, FailsTheChosenOneAndWhenAskedAllAfterIt) {
  struct Case {
    Failing failing;
    bool third_given, fourth_given;
  };
  const Case cases[] = {{Failing::only_that_one, false, true},
                        {Failing::that_and_after, false, false}};
  for (const Case& c : cases) {
    // Numbers 1 and 2 are below fail_at and pass, and 3 equals it and fails. Number 4 is above it,
    // so it fails only under that_and_after.
    begin_counting(3, c.failing);
    void* blocks[4];
    for (void*& block : blocks)
      block = std::malloc(8);
    const Counted counted = stop_counting();
    EXPECT_NE(blocks[0], nullptr);
    EXPECT_NE(blocks[1], nullptr);
    EXPECT_EQ(blocks[2] != nullptr, c.third_given);
    EXPECT_EQ(blocks[3] != nullptr, c.fourth_given);
    for (void* block : blocks)
      std::free(block);
    // A refused allocation takes a number too, so the count is 4 in both cases, while the record
    // keeps the first failure, number 3.
    EXPECT_EQ(counted.allocations, 4);
    EXPECT_EQ(counted.failed.number, 3);
    EXPECT_EQ(counted.failed.size, 8u);
  }
}

TEST_F(FaultInjection, NothingFailsOrIsCountedOutsideACounting) {
  begin_counting(1, Failing::that_and_after);
  stop_counting();
  void* const block = std::malloc(8);
  EXPECT_NE(block, nullptr);
  std::free(block);
  // begin_counting set the count to 0, and with counting off the hook returns before it adds to
  // it.
  EXPECT_EQ(last_counted().allocations, 0);
}

TEST_F(FaultInjection, NumbersTheAllocationsOfEveryThread) {
  bool go = false;
  std::mutex mutex;
  std::condition_variable changed;
  void* made = nullptr;
  // Started before the counting, because making a std::thread allocates and would take number 1.
  // The thread then waits for go, so that its malloc(24) is the first allocation numbered.
  std::thread other([&] {
    std::unique_lock<std::mutex> lock(mutex);
    changed.wait(lock, [&] { return go; });
    made = std::malloc(24);
  });
  begin_counting(1, Failing::only_that_one);
  {
    std::lock_guard<std::mutex> lock(mutex);
    go = true;
  }
  changed.notify_one();
  other.join();
  const Counted counted = stop_counting();
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(counted.failed.number, 1);
  EXPECT_EQ(counted.failed.size, 24u);
  // began_counting is thread-local and set only in the thread that called begin_counting, so it is
  // false in this one.
  EXPECT_FALSE(counted.failed.counting_thread);
}

// The record is shared: the parent learns what failed in a child that then died.
TEST_F(FaultInjection, AChildThatDiesStillTellsWhatFailed) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    begin_counting(2, Failing::only_that_one);
    // Volatile keeps the compiler from dropping mallocs whose blocks are never used. This one is
    // number 1 and succeeds; the next, of 77 bytes, is number 2 and fails.
    void* volatile first = std::malloc(10);
    void* volatile second = std::malloc(77);
    // Only the expected outcome ends in a signal; any other exits with 0 and fails the WIFSIGNALED
    // check in the parent.
    if (first != nullptr && second == nullptr) std::abort();
    ::_exit(0);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_TRUE(WIFSIGNALED(status));
  const Counted counted = last_counted();
  EXPECT_EQ(counted.failed.number, 2);
  EXPECT_EQ(counted.failed.size, 77u);
  // The frames are addresses taken in the child; they can be resolved here because fork gives the
  // child the same memory layout.
  const std::string description = describe(counted.failed);
  EXPECT_NE(description.find("allocation 2: malloc of 77 bytes"), std::string::npos) << description;
  EXPECT_NE(description.find("(malloc+"), std::string::npos)
      << "the backtrace begins with the allocation function:\n"
      << description;
  // The parent's own allocations go on.
  void* const block = std::malloc(8);
  // The counting flag belongs to each process, so the child's, still on when it died, has no
  // effect here.
  EXPECT_NE(block, nullptr);
  std::free(block);
}

}  // namespace
}  // namespace quarl::alloc_test
