// ReadAhead: the life of a block of its ring; the bytes of a file in order a block at a time,
// whatever the readers' order, to the end, to a limit (also one lowered after reading began), the
// end exactly at a block's edge, a file that grows or shrinks while it is read, a read error, and
// a stop signal; the taker never waiting for a read it no longer needs.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/read_ahead.h"
#include "platform/stop_signal.h"
#include "platform_test_util.h"
#include "support/waits.h"

namespace quarl::platform_test {
namespace {

using namespace std::chrono_literals;

constexpr std::size_t block = 4096;
constexpr std::size_t overread = 128;

// Bytes that differ from block to block and within one, so that a block given twice, out of
// order or shifted shows.
std::string file_bytes(std::size_t size, std::uint64_t seed = 7) {
  Random random(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes)
    c = static_cast<char>(random.next());
  return bytes;
}

class OpenFd {
 public:
  OpenFd(const std::string& path, int flags) : fd_(::open(path.c_str(), flags)) {}
  ~OpenFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }

 private:
  int fd_;
};

struct Taken {
  std::string bytes;
  std::size_t blocks = 0;
  bool grid_kept = true;  // every block but the last was a whole one
};

// Takes blocks until the end (or `most` blocks), checking that each is at most a block and
// that the overread bytes after it may be read.
Taken take(ReadAhead& ahead, std::size_t most = SIZE_MAX) {
  Taken taken;
  std::size_t last_size = block;
  for (std::size_t i = 0; i < most; ++i) {
    const ReadAhead::Block b = ahead.next();
    if (b.size == 0) break;
    EXPECT_LE(b.size, block);
    volatile char past = b.data[b.size + overread - 1];
    (void)past;
    if (last_size != block) taken.grid_kept = false;
    last_size = b.size;
    taken.bytes.append(b.data, b.size);
    ++taken.blocks;
  }
  return taken;
}

// Every event in every state: a block goes free -> reading -> ready -> held -> free, and one
// whose bytes are unwanted is free at once when ready, or once its read returns when reading.
TEST(ReadAhead, TheLifeOfABlock) {
  using State = ReadAhead::BlockState;
  using Event = ReadAhead::BlockEvent;
  struct Row {
    State state;
    Event event;
    State after;
  } const rows[] = {
      {State::free, Event::claimed, State::reading},
      {State::free, Event::read_returned, State::free},
      {State::free, Event::taken, State::free},
      {State::free, Event::given_back, State::free},
      {State::free, Event::unwanted, State::free},
      {State::reading, Event::claimed, State::reading},
      {State::reading, Event::read_returned, State::ready},
      {State::reading, Event::taken, State::reading},
      {State::reading, Event::given_back, State::reading},
      {State::reading, Event::unwanted, State::discarded},
      {State::discarded, Event::claimed, State::discarded},
      {State::discarded, Event::read_returned, State::free},
      {State::discarded, Event::taken, State::discarded},
      {State::discarded, Event::given_back, State::discarded},
      {State::discarded, Event::unwanted, State::discarded},
      {State::ready, Event::claimed, State::ready},
      {State::ready, Event::read_returned, State::ready},
      {State::ready, Event::taken, State::held},
      {State::ready, Event::given_back, State::ready},
      {State::ready, Event::unwanted, State::free},
      {State::held, Event::claimed, State::held},
      {State::held, Event::read_returned, State::held},
      {State::held, Event::taken, State::held},
      {State::held, Event::given_back, State::free},
      {State::held, Event::unwanted, State::held},
  };
  for (const Row& row : rows)
    EXPECT_EQ(ReadAhead::after(row.state, row.event), row.after)
        << static_cast<int>(row.state) << " on " << static_cast<int>(row.event);
}

struct Shape {
  std::size_t blocks, threads;
};
const Shape shapes[] = {{3, 1}, {3, 4}, {8, 3}, {16, 2}};

TEST(ReadAhead, GivesTheBytesInOrderToTheEnd) {
  TempDir dir;
  const std::size_t sizes[] = {0,         1,         block - 1,        block,
                               block + 1, 3 * block, 200 * block + 17, 333 * block};
  for (const Shape shape : shapes) {
    ReadAhead ahead(block, overread, shape.blocks, shape.threads);  // one ring for every file
    for (const std::size_t size : sizes) {
      const std::string path = dir.file(std::to_string(size));
      const std::string bytes = file_bytes(size, size + 1);
      write_file(path, bytes);
      OpenFd fd(path, O_RDONLY);
      ASSERT_TRUE(ahead.start(fd.get()));
      const Taken taken = take(ahead);
      std::string what = std::to_string(shape.blocks);
      what += " blocks, ";
      what += std::to_string(shape.threads);
      what += " threads, ";
      what += std::to_string(size);
      what += " bytes";
      EXPECT_TRUE(taken.bytes == bytes) << what;
      EXPECT_TRUE(taken.grid_kept) << what;
      // The end exactly at a block's edge gives no empty block before it.
      EXPECT_EQ(taken.blocks, (size + block - 1) / block) << what;
      EXPECT_EQ(ahead.next().size, 0u) << what;  // and the end stays
      EXPECT_EQ(ahead.error(), 0) << what;
      ahead.finish();
    }
  }
}

// A reader that is slow with its block (on a busy machine it may wait long for a processor): the
// taker reads the block itself, and what the reader reads later is dropped. The reader is slow
// for as long as the taker has not read the block: it holds its read until then (only the
// first time for a minute at most, should the taker wait for the read instead, which is the
// fault looked for).
std::atomic<std::thread::id> taker_thread;
std::atomic<int> slow_blocks_read_by_taker, slow_reads;
std::atomic<bool> slow_block_read_by_taker[6];
std::atomic<bool> a_slow_read_was_waited_for;

ssize_t slow_in_readers(int fd, void* into, std::size_t bytes, off_t offset) {
  const off_t index = offset / static_cast<off_t>(block);
  const bool slow_block = index % 50 == 10;
  if (std::this_thread::get_id() == taker_thread.load()) {
    if (slow_block) {
      ++slow_blocks_read_by_taker;
      slow_block_read_by_taker[index / 50] = true;
    }
  } else if (slow_block) {
    ++slow_reads;
    if (!a_slow_read_was_waited_for &&
        !test_waits::wait_until([&] { return slow_block_read_by_taker[index / 50].load(); }))
      a_slow_read_was_waited_for = true;
  }
  return ::pread(fd, into, bytes, offset);
}

TEST(ReadAhead, TheTakerReadsABlockAReaderIsSlowWith) {
  taker_thread = std::this_thread::get_id();
  slow_blocks_read_by_taker = slow_reads = 0;
  for (std::atomic<bool>& read : slow_block_read_by_taker)
    read = false;
  a_slow_read_was_waited_for = false;
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(300 * block + 77);
  write_file(path, bytes);
  OpenFd fd(path, O_RDONLY);
  ReadAhead ahead(block, overread, 6, 3, &slow_in_readers);
  ASSERT_TRUE(ahead.start(fd.get()));
  const Taken taken = take(ahead);
  EXPECT_TRUE(taken.bytes == bytes);
  EXPECT_TRUE(taken.grid_kept);
  ahead.finish();
  // Blocks 10, 60, ..., 260 are slow in a reader: the taker read each of them, also where a
  // reader had taken it.
  EXPECT_EQ(slow_blocks_read_by_taker.load(), 6) << slow_reads.load() << " slow reads";
}

// A reader held in its read of block 2 (until the test lets it go, or half a minute has passed:
// a taker that waited for the read meanwhile is the fault looked for), and block 1 as anyone
// finds it (also the taker, should a reader be slow with it): whole, short, or a failed read.
enum class BlockOne { whole, short_read, error };
std::atomic<BlockOne> block_one;
std::atomic<bool> reader_in_read, read_let_go, read_held_to_its_end;

ssize_t reader_held_in_block_two(int fd, void* into, std::size_t bytes, off_t offset) {
  const off_t index = offset / static_cast<off_t>(block);
  if (index == 1 && block_one == BlockOne::short_read) return ::pread(fd, into, bytes / 2, offset);
  if (index == 1 && block_one == BlockOne::error) {
    errno = EIO;
    return -1;
  }
  if (index == 2 && std::this_thread::get_id() != taker_thread.load()) {
    reader_in_read = true;
    read_held_to_its_end = !test_waits::wait_until([] { return read_let_go.load(); }, 30s);
  }
  return ::pread(fd, into, bytes, offset);
}

// When the readers are to read no more (a stop signal, a block that came short, a read that
// failed), the taker goes on at once: it does not wait for a read a reader is still in, whose
// bytes it no longer needs.
TEST(ReadAhead, TheTakerWaitsForNoReadItNoLongerNeeds) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(20 * block + 11);
  write_file(path, bytes);
  struct Case {
    const char* what;
    BlockOne block_one;
    bool stop;
    std::size_t bytes_given;
    int error;
  } const cases[] = {
      {"a stop signal", BlockOne::whole, true, bytes.size(), 0},
      {"a block that came short", BlockOne::short_read, false, bytes.size(), 0},
      {"a read that failed", BlockOne::error, false, block, EIO},
  };
  taker_thread = std::this_thread::get_id();
  for (const Case& c : cases) {
    block_one = c.block_one;
    reader_in_read = read_let_go = read_held_to_its_end = false;
    OpenFd fd(path, O_RDONLY);
    ReadAhead ahead(block, overread, 4, 3, &reader_held_in_block_two);
    ASSERT_TRUE(ahead.start(fd.get()));
    Taken taken = take(ahead, 1);  // block 0, which the taker reads while readers take 1 and 2
    ASSERT_TRUE(test_waits::wait_until([] { return reader_in_read.load(); })) << c.what;
    if (c.stop) note_stop_signal(SIGINT);
    taken.bytes += take(ahead).bytes;
    clear_stop_signal();
    read_let_go = true;
    ahead.finish();
    EXPECT_FALSE(read_held_to_its_end) << c.what << ": the taker waited for the reader";
    EXPECT_EQ(taken.bytes.size(), c.bytes_given) << c.what;
    EXPECT_TRUE(bytes.compare(0, taken.bytes.size(), taken.bytes) == 0) << c.what;
    EXPECT_EQ(ahead.error(), c.error) << c.what;
  }
}

TEST(ReadAhead, StopsAtALimit) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(50 * block + 9);
  write_file(path, bytes);
  const std::uint64_t limits[] = {0,
                                  1,
                                  block - 1,
                                  block,
                                  block + 1,
                                  7 * block,
                                  50 * block + 9,
                                  50 * block + 10,
                                  ReadAhead::no_limit};
  ReadAhead ahead(block, overread, 8, 3);
  for (const std::uint64_t limit : limits) {
    OpenFd fd(path, O_RDONLY);
    ASSERT_TRUE(ahead.start(fd.get(), limit));
    const Taken taken = take(ahead);
    EXPECT_TRUE(taken.bytes == bytes.substr(0, limit)) << limit;
    EXPECT_TRUE(taken.grid_kept) << limit;
    ahead.finish();
  }
}

// A limit lowered after reading began cuts the blocks the readers read before it came: within
// the block taken next, at its edge, and short of what was read ahead.
TEST(ReadAhead, ALimitLoweredWhileReading) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(60 * block);
  write_file(path, bytes);
  const std::uint64_t limits[] = {2 * block, 2 * block + 1, 3 * block - 1, 3 * block,
                                  5 * block + 3};
  ReadAhead ahead(block, overread, 8, 3);
  for (const std::uint64_t limit : limits) {
    OpenFd fd(path, O_RDONLY);
    ASSERT_TRUE(ahead.start(fd.get()));
    Taken taken = take(ahead, 2);
    // Let the readers fill the ring, so that the blocks past the limit are read already.
    ASSERT_TRUE(test_waits::wait_until([&] { return ahead.read_ahead_to() >= 7 * block; }))
        << "the readers did not read ahead";
    ahead.limit_to(limit);
    ahead.limit_to(limit + 5 * block);  // a limit is only ever lowered
    taken.bytes += take(ahead).bytes;
    EXPECT_TRUE(taken.bytes == bytes.substr(0, limit)) << limit;
    ahead.finish();
  }
}

// A pread that notes when a read has come short: the reader found the file's end.
std::atomic<bool> end_found;

ssize_t noting_the_end(int fd, void* into, std::size_t bytes, off_t offset) {
  const ssize_t got = ::pread(fd, into, bytes, offset);
  if (got >= 0 && static_cast<std::size_t>(got) < bytes) end_found = true;
  return got;
}

// A file that grows while it is read is read to its end as found then: also when the readers
// had found the end at a block's edge before the bytes came.
TEST(ReadAhead, AFileThatGrowsIsReadToItsNewEnd) {
  TempDir dir;
  for (const std::size_t first : {std::size_t{6 * block}, std::size_t{6 * block + 100}}) {
    const std::string path = dir.file("f");
    const std::string bytes = file_bytes(first);
    const std::string more = file_bytes(3 * block + 5, 99);
    write_file(path, bytes);
    OpenFd fd(path, O_RDONLY);
    end_found = false;
    ReadAhead ahead(block, overread, 16, 3, &noting_the_end);
    ASSERT_TRUE(ahead.start(fd.get()));
    Taken taken = take(ahead, 1);
    // The readers have read ahead to the end of the file as it is now.
    ASSERT_TRUE(test_waits::wait_until([] { return end_found.load(); })) << first;
    append_file(path, more);
    taken.bytes += take(ahead).bytes;
    EXPECT_TRUE(taken.bytes == bytes + more) << first << ": " << taken.bytes.size();
  }
}

// A file cut short while it is read: the bytes given are the file's as they were, at least up to
// where it was cut, then the end.
TEST(ReadAhead, AFileThatShrinks) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(80 * block);
  for (const std::size_t cut : {std::size_t{0}, std::size_t{5 * block + 100}, 40 * block}) {
    write_file(path, bytes);
    OpenFd fd(path, O_RDONLY);
    ReadAhead ahead(block, overread, 8, 3);
    ASSERT_TRUE(ahead.start(fd.get()));
    Taken taken = take(ahead, 2);
    ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
    taken.bytes += take(ahead).bytes;
    EXPECT_GE(taken.bytes.size(), std::max<std::size_t>(cut, 2 * block)) << cut;
    EXPECT_LT(taken.bytes.size(), bytes.size()) << cut;
    EXPECT_TRUE(bytes.compare(0, taken.bytes.size(), taken.bytes) == 0) << cut;
    EXPECT_EQ(ahead.error(), 0) << cut;
  }
}

// A read that fails ends the bytes, with its errno.
TEST(ReadAhead, AReadErrorEndsTheBytes) {
  TempDir dir;
  const std::string path = dir.file("f");
  write_file(path, file_bytes(10 * block));
  struct Case {
    std::string path;
    int flags, error;
  } const cases[] = {{path, O_WRONLY, EBADF}, {dir.path(), O_RDONLY | O_DIRECTORY, EISDIR}};
  for (const Case& c : cases) {
    OpenFd fd(c.path, c.flags);
    ASSERT_GE(fd.get(), 0) << c.path;
    ReadAhead ahead(block, overread, 4, 2);
    ASSERT_TRUE(ahead.start(fd.get()));
    EXPECT_EQ(take(ahead).bytes.size(), 0u) << c.path;
    EXPECT_EQ(ahead.error(), c.error) << c.path;
  }
}

// True when every thread of this process but the calling one sleeps (state S in
// /proc/self/task/ID/stat): none is on a processor or waiting for one.
bool other_threads_asleep() {
  const std::string own = std::to_string(test_waits::this_thread_id());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    const std::string id = task.path().filename().string();
    if (id == own) continue;
    const std::string stat = read_file_if_there(task.path().string() + "/stat");
    const std::size_t name_end = stat.rfind(')');  // the state follows the name in parentheses
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) continue;  // ended
    if (stat[name_end + 2] != 'S') return false;
  }
  return true;
}

// A stop signal ends the readers' work at once: they take no further block, and the bytes
// still come in order (read by the taker alone), as without readers.
TEST(ReadAhead, AStopSignalEndsTheReaders) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(40 * block + 3);
  write_file(path, bytes);
  OpenFd fd(path, O_RDONLY);
  ReadAhead ahead(block, overread, 4, 3);
  ASSERT_TRUE(ahead.start(fd.get()));
  Taken taken = take(ahead, 1);
  // The ring is full: the block taken, two read ahead, and one left free for the taker.
  ASSERT_TRUE(test_waits::wait_until([&] { return ahead.read_ahead_to() >= 3 * block; }));
  const std::uint64_t read_ahead = ahead.read_ahead_to();
  EXPECT_EQ(read_ahead, 3 * block);
  note_stop_signal(SIGINT);
  Taken after = take(ahead, 10);
  // Once every reader sleeps again, any reader that was awake while the taker freed blocks
  // has had its chance to take one: what it took by then shows.
  ASSERT_TRUE(test_waits::wait_until(other_threads_asleep));
  EXPECT_EQ(ahead.read_ahead_to(), read_ahead);
  after.bytes += take(ahead).bytes;
  clear_stop_signal();
  EXPECT_TRUE(taken.bytes + after.bytes == bytes);
}

}  // namespace
}  // namespace quarl::platform_test
