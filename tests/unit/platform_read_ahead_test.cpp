// ReadAhead: the life of a block's slot as a table, the pairs that cannot happen marked; the
// notes of every block in order, each made of the block's own bytes (and the byte before it and
// the next block's first bytes); the readers kept reading (their reads counted); a limit, a block
// that came short, a read error, a slow reader and a stop signal.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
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

constexpr std::size_t block = 4096;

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

ReadAhead::Shape shape_of(std::size_t slots, std::size_t readers) {
  ReadAhead::Shape shape;
  shape.block_size = block;
  shape.slots = slots;
  shape.readers = readers;
  shape.noted_lines = 4;
  shape.record_bytes = 1 + block + ReadAhead::following;
  return shape;
}

// A work that copies what it was given into the notes' records: the byte before the block
// (or '^' at the file's start), its own bytes and the following ones; the identity of what made
// them is the block's own (identity_of), the notes' first the block's size and `end` its following
// bytes. A reader may be in work() until its ring is finished: a test declares its work before
// its ring, which then ends first, whatever way the test leaves.
class CopyingWork : public BlockWork {
 public:
  static constexpr std::uint64_t most_blocks = 4096;

  // mapped: the blocks are read from a mapped window, where the bytes past what was read are
  // the file's (zeros only past its end).
  explicit CopyingWork(bool mapped = false) : mapped_(mapped) {}
  void work(std::size_t reader, const ReadBlock& b, BlockNotes& notes) override {
    const InWork in(in_work_);
    ++calls_[reader % 16];
    notes.begin(identity_of(b.index), b.size);
    char* const into = notes.record_space();
    into[0] = b.index == 0 ? '^' : b.bytes[-1];
    std::memcpy(into + 1, b.bytes, b.size + b.following);
    notes.add(0, 0, 0, 1, 1 + b.size + b.following);
    notes.end_at(b.following, 0);
    // The bytes past what was read may be read, and are zeros.
    const char past = b.bytes[b.size + b.following + ReadAhead::overread - 1];
    if (!mapped_) {
      EXPECT_EQ(past, '\0');
    }
  }
  const void* identity_of(std::uint64_t index) const {
    EXPECT_LT(index, most_blocks);
    return &identities_[index % most_blocks];
  }
  long calls() const {
    long all = 0;
    for (const auto& c : calls_)
      all += c;
    return all;
  }
  // The readers in work() now.
  int in_work() const { return in_work_; }

 private:
  class InWork {
   public:
    explicit InWork(std::atomic<int>& count) : count_(count) { ++count_; }
    ~InWork() { --count_; }
    InWork(const InWork&) = delete;
    InWork& operator=(const InWork&) = delete;

   private:
    std::atomic<int>& count_;
  };

  const bool mapped_;
  std::atomic<long> calls_[16] = {};
  char identities_[most_blocks] = {};
  std::atomic<int> in_work_ = 0;
};

// Waits until block index's notes wait in its slot: a reader without a processor for a while
// (a busy machine) would leave its block to the scan otherwise.
bool notes_ready(ReadAhead& ahead, std::uint64_t index) {
  return test_waits::wait_until([&] { return ahead.ready(index); });
}

// True when every thread of this process but the calling one sleeps (state S in
// /proc/self/task/ID/stat): none is on a processor or waiting for one, so none is in a read.
bool other_threads_asleep() {
  const std::string own = std::to_string(test_waits::this_thread_id());
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    if (task.path().filename().string() == own) continue;
    const std::string stat = read_file_if_there(task.path().string() + "/stat");
    const std::size_t name_end = stat.rfind(')');  // the state follows the name in parentheses
    if (name_end == std::string::npos || name_end + 2 >= stat.size()) continue;  // ended
    if (stat[name_end + 2] != 'S') return false;
  }
  return true;
}

// What the notes of block index should be for the file's bytes.
std::string expected_copy(const std::string& bytes, std::uint64_t index, std::uint64_t limit) {
  const std::size_t end = std::min<std::size_t>(bytes.size(), limit);
  const std::size_t from = index * block;
  std::string copy(1, index == 0 ? '^' : bytes[from - 1]);
  copy += bytes.substr(from, std::min(end, from + block + ReadAhead::following) - from);
  return copy;
}

std::string copy_in(const ReadAhead::Taken& taken) {
  return std::string(taken.notes->records(taken.notes->line(0)));
}

// Every pair of a state and an event: a slot goes free -> reading -> ready -> held -> free, one
// whose notes are unwanted is free at once when ready, or once its reader is done when reading;
// the rest cannot happen but for an unwanted slot that stays as it was.
TEST(ReadAhead, TheLifeOfASlot) {
  using State = ReadAhead::BlockState;
  using Event = ReadAhead::BlockEvent;
  constexpr State no = static_cast<State>(99);  // the pair cannot happen
  struct Row {
    State state;
    State on_claimed, on_read_returned, on_taken, on_given_back, on_unwanted;
  } const rows[] = {
      {State::free, State::reading, no, no, no, State::free},
      {State::reading, no, State::ready, no, no, State::discarded},
      {State::discarded, no, State::free, no, no, State::discarded},
      {State::ready, no, no, State::held, no, State::free},
      {State::held, no, no, no, State::free, State::held},
  };
  const Event events[] = {Event::claimed, Event::read_returned, Event::taken, Event::given_back,
                          Event::unwanted};
  for (const Row& row : rows) {
    const State expected[] = {row.on_claimed, row.on_read_returned, row.on_taken, row.on_given_back,
                              row.on_unwanted};
    for (int e = 0; e < 5; ++e) {
      const bool possible = expected[e] != no;
      EXPECT_EQ(ReadAhead::can_happen(row.state, events[e]), possible)
          << static_cast<int>(row.state) << " on " << e;
      if (possible) {
        EXPECT_EQ(ReadAhead::after(row.state, events[e]), expected[e])
            << static_cast<int>(row.state) << " on " << e;
      }
    }
  }
}

// Where the checks are on (the tests' library), an event that cannot happen stops the program.
TEST(ReadAheadDeathTest, AnEventThatCannotHappenIsCaught) {
  EXPECT_DEATH((void)ReadAhead::after(ReadAhead::BlockState::reading, ReadAhead::BlockEvent::taken),
               "cannot happen");
  EXPECT_DEATH(
      (void)ReadAhead::after(ReadAhead::BlockState::free, ReadAhead::BlockEvent::given_back),
      "cannot happen");
}

struct Shape {
  std::size_t slots, readers;
};
const Shape shapes[] = {{3, 1}, {6, 4}, {8, 3}, {16, 2}};

// The notes of every block from the first asked for to the last, in order, each made of its own
// bytes; every block read once, by the readers, who keep reading while the taker takes.
TEST(ReadAhead, TheNotesOfEveryBlockInOrder) {
  TempDir dir;
  const std::size_t sizes[] = {2 * block, 2 * block + 1, 3 * block, 200 * block + 17, 333 * block};
  for (const Shape shape : shapes) {
    for (const std::size_t size : sizes) {
      const std::string what = std::to_string(shape.slots) + " slots, " +
                               std::to_string(shape.readers) + " readers, " + std::to_string(size) +
                               " bytes";
      const std::string path = dir.file(std::to_string(size));
      const std::string bytes = file_bytes(size, size + 1);
      write_file(path, bytes);
      OpenFd fd(path, O_RDONLY);
      CopyingWork work;
      ReadAhead ahead(shape_of(shape.slots, shape.readers), 4);
      ASSERT_TRUE(ahead.had());
      ASSERT_TRUE(ahead.start(fd.get()));
      ahead.read_from(1, work);
      const std::uint64_t blocks = (size + block - 1) / block;
      std::uint64_t index = 1;
      std::uint64_t noted = 0;
      for (; index < blocks; ++index) {
        // Taken once its reader is done with it, so that every block is the readers' (a reader
        // without a processor for a while leaves its block to the scan, and the notes it
        // makes later are dropped; then the block does not come here).
        ASSERT_TRUE(notes_ready(ahead, index)) << what << ", block " << index;
        const ReadAhead::Taken taken = ahead.take(index);
        if (taken.notes == nullptr) continue;
        ++noted;
        EXPECT_EQ(taken.notes->decided_with(), work.identity_of(index)) << what;
        EXPECT_EQ(taken.came_short, index * block + block > size) << what;
        EXPECT_TRUE(copy_in(taken) == expected_copy(bytes, index, UINT64_MAX))
            << what << ", block " << index;
        if (taken.came_short) break;
      }
      EXPECT_GT(noted, 0u) << what;
      // After the last block (short, or ending at a block's edge) there are no notes.
      if (index == blocks) {
        const ReadAhead::Taken after = ahead.take(blocks);
        EXPECT_TRUE(after.notes == nullptr || after.notes->decided_with() == nullptr) << what;
      }
      ahead.finish();
      // Each block read once: a reader that stopped reading would leave the taker waiting for
      // it, and the count would come short.
      EXPECT_EQ(work.calls(), static_cast<long>(blocks - 1)) << what;
      EXPECT_GE(ahead.blocks_read(), blocks - 1) << what;
    }
  }
}

// A limit: no block is read past it, and a block it cuts comes short, read to the limit. A limit
// lowered after a block was read makes its notes unfit.
TEST(ReadAhead, ALimit) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(50 * block + 9);
  write_file(path, bytes);
  for (const std::uint64_t limit :
       {std::uint64_t{2 * block}, std::uint64_t{2 * block + 1}, std::uint64_t{7 * block - 1}}) {
    OpenFd fd(path, O_RDONLY);
    CopyingWork work;
    ReadAhead ahead(shape_of(8, 3), 4);
    ASSERT_TRUE(ahead.start(fd.get(), limit));
    ahead.read_from(1, work);
    const std::uint64_t past_the_limit = (limit + block - 1) / block;
    std::uint64_t index = 1;
    for (;; ++index) {
      if (index < past_the_limit) {
        ASSERT_TRUE(notes_ready(ahead, index)) << limit;
      }
      const ReadAhead::Taken taken = ahead.take(index);
      if (taken.notes == nullptr) break;
      EXPECT_TRUE(copy_in(taken) == expected_copy(bytes, index, limit)) << limit;
    }
    EXPECT_EQ(index, past_the_limit) << limit;
  }
  OpenFd fd(path, O_RDONLY);
  CopyingWork work;
  ReadAhead ahead(shape_of(8, 3), 4);
  ASSERT_TRUE(ahead.start(fd.get()));
  ahead.read_from(1, work);
  ASSERT_TRUE(notes_ready(ahead, 1));
  ASSERT_NE(ahead.take(1).notes, nullptr);
  // Blocks 2 to 4 read before the limit comes.
  ASSERT_TRUE(test_waits::wait_until([&] {
    return ahead.blocks_read() >= 4 && ahead.ready(2) && ahead.ready(3) && ahead.ready(4);
  }));
  ahead.limit_to(3 * block + 600);
  ahead.limit_to(9 * block);                // a limit is only ever lowered
  EXPECT_NE(ahead.take(2).notes, nullptr);  // read to 3 * block + 512: within it
  EXPECT_EQ(ahead.take(3).notes, nullptr);  // read past it
  EXPECT_EQ(ahead.take(4).notes, nullptr);  // not to be read at all
}

// A read that fails leaves no notes; the scan reads the block itself and finds what is wrong.
TEST(ReadAhead, AReadThatFailsLeavesNoNotes) {
  TempDir dir;
  OpenFd fd(dir.path(), O_RDONLY | O_DIRECTORY);
  CopyingWork work;
  ReadAhead ahead(shape_of(4, 2), 4);
  ASSERT_TRUE(ahead.start(fd.get()));
  ahead.read_from(1, work);
  ASSERT_TRUE(notes_ready(ahead, 1));
  const ReadAhead::Taken taken = ahead.take(1);
  ASSERT_NE(taken.notes, nullptr);
  EXPECT_EQ(taken.notes->decided_with(), nullptr);
  EXPECT_EQ(work.calls(), 0);
}

// A reader that is slow with its block (on a busy machine it may wait long for a processor): the
// taker does not wait for it, and the notes it makes later are dropped. The reader is slow
// until the test lets it go, or for a minute: a taker that waited for it would take that long,
// against a fraction of a second, and would get its notes.
std::atomic<bool> slow_read_let_go;
ssize_t slow_block_three(int fd, void* into, std::size_t bytes, off_t offset) {
  if (offset / static_cast<off_t>(block) == 2)  // the read of block 3 starts a byte before it
    test_waits::wait_until([] { return slow_read_let_go.load(); });
  return ::pread(fd, into, bytes, offset);
}

TEST(ReadAhead, TheTakerDoesNotWaitForASlowReader) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string bytes = file_bytes(20 * block);
  write_file(path, bytes);
  OpenFd fd(path, O_RDONLY);
  slow_read_let_go = false;
  CopyingWork work;
  ReadAhead ahead(shape_of(8, 3), 4, &slow_block_three);
  ASSERT_TRUE(ahead.start(fd.get()));
  ahead.read_from(1, work);
  ASSERT_TRUE(notes_ready(ahead, 2));
  ASSERT_NE(ahead.take(2).notes, nullptr);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(ahead.take(3).notes, nullptr);
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(30));
  ASSERT_TRUE(notes_ready(ahead, 4));
  const ReadAhead::Taken four = ahead.take(4);
  ASSERT_NE(four.notes, nullptr);
  EXPECT_TRUE(copy_in(four) == expected_copy(bytes, 4, UINT64_MAX));
  slow_read_let_go = true;
  ahead.finish();
}

// A stop signal ends the readers' work at once: they take no further block.
TEST(ReadAhead, AStopSignalEndsTheReaders) {
  TempDir dir;
  const std::string path = dir.file("f");
  write_file(path, file_bytes(400 * block));
  OpenFd fd(path, O_RDONLY);
  CopyingWork work;
  ReadAhead ahead(shape_of(6, 3), 4);
  ASSERT_TRUE(ahead.start(fd.get()));
  ahead.read_from(1, work);
  ASSERT_TRUE(notes_ready(ahead, 1));
  ASSERT_NE(ahead.take(1).notes, nullptr);
  note_stop_signal(SIGINT);
  const std::uint64_t read_at_the_stop = ahead.blocks_read();
  std::uint64_t index = 2;
  while (ahead.take(index).notes != nullptr)
    ++index;
  // Once every reader sleeps, the reads they were in at the stop have ended and are counted:
  // each reader was in one at most, and took none after it (which the slots the scan has
  // given back since would have let it).
  ASSERT_TRUE(test_waits::wait_until(other_threads_asleep));
  const std::uint64_t read = ahead.blocks_read();
  EXPECT_LE(read, read_at_the_stop + ahead.readers());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ahead.blocks_read(), read);
  EXPECT_LT(index, 20u);
  clear_stop_signal();
}

// stop_reading returns once no reader is in the work: the work may go away then.
TEST(ReadAhead, StopReadingWaitsForTheWork) {
  TempDir dir;
  const std::string path = dir.file("f");
  write_file(path, file_bytes(400 * block));
  OpenFd fd(path, O_RDONLY);
  ReadAhead ahead(shape_of(10, 4), 4);
  ASSERT_TRUE(ahead.start(fd.get()));
  {
    CopyingWork work;
    ahead.read_from(1, work);
    ASSERT_TRUE(notes_ready(ahead, 1));
    ASSERT_NE(ahead.take(1).notes, nullptr);
    ahead.stop_reading();
    EXPECT_EQ(work.in_work(), 0) << "a reader still in the work";
    const long calls = work.calls();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(work.calls(), calls);
  }
  ahead.finish();
}

// Without reader threads, the taker reads each block itself from a mapped window: the notes of
// every block in order, over many windows (of 2 MiB), as far as a limit, past where the file was
// when a window was mapped (it grew), and none of a block whose file was cut under the window.
ReadAhead::Shape mapped_shape() {
  ReadAhead::Shape shape = shape_of(3, 1);
  shape.mapped = true;
  return shape;
}

TEST(ReadAheadMapped, TheNotesOfEveryBlockInOrder) {
  TempDir dir;
  const std::size_t window = MappedWindow::window_bytes;
  const std::size_t sizes[] = {2 * block + 1, 333 * block, 2 * window, 5 * window + 3 * block + 17};
  for (const std::size_t size : sizes) {
    for (const std::uint64_t limit : {std::uint64_t{UINT64_MAX}, std::uint64_t{window + 100}}) {
      const std::string what = std::to_string(size) + " bytes, limit " + std::to_string(limit);
      const std::string path = dir.file(std::to_string(size));
      const std::string bytes = file_bytes(size, size + 3);
      write_file(path, bytes);
      OpenFd fd(path, O_RDONLY);
      CopyingWork work(true);
      ReadAhead ahead(mapped_shape(), 1);
      ASSERT_TRUE(ahead.had());
      ASSERT_TRUE(ahead.start(fd.get(), limit));
      EXPECT_EQ(ahead.readers(), 1u);
      ahead.read_from(1, work);
      const std::uint64_t end = std::min<std::uint64_t>(size, limit);
      const std::uint64_t blocks = (end + block - 1) / block;
      std::uint64_t index = 1;
      for (; index < blocks; ++index) {
        const ReadAhead::Taken taken = ahead.take(index);
        ASSERT_NE(taken.notes, nullptr) << what << ", block " << index;
        EXPECT_EQ(taken.notes->decided_with(), work.identity_of(index)) << what;
        EXPECT_EQ(taken.came_short, index * block + block > end) << what;
        ASSERT_TRUE(copy_in(taken) == expected_copy(bytes, index, limit))
            << what << ", block " << index;
        if (taken.came_short) break;
      }
      // After the last block (short, or ending at a block's edge) there are no notes.
      const ReadAhead::Taken after = ahead.take(blocks + 1);
      EXPECT_TRUE(after.notes == nullptr || after.notes->decided_with() == nullptr) << what;
      ahead.finish();
      EXPECT_EQ(work.calls(), static_cast<long>(blocks - 1)) << what;
    }
  }
}

TEST(ReadAheadMapped, AFileThatGrowsIsReadAsItIsNow) {
  TempDir dir;
  const std::string path = dir.file("f");
  const std::string first = file_bytes(10 * block, 1), more = file_bytes(30 * block, 2);
  write_file(path, first);
  OpenFd fd(path, O_RDONLY);
  CopyingWork work(true);
  ReadAhead ahead(mapped_shape(), 1);
  ASSERT_TRUE(ahead.start(fd.get()));
  ahead.read_from(1, work);
  ASSERT_NE(ahead.take(1).notes, nullptr);  // the window is mapped with the file of 10 blocks
  append_file(path, more);
  for (std::uint64_t index = 2; index < 40; ++index) {
    const ReadAhead::Taken taken = ahead.take(index);
    ASSERT_NE(taken.notes, nullptr) << index;
    ASSERT_TRUE(copy_in(taken) == expected_copy(first + more, index, UINT64_MAX)) << index;
  }
}

// A work that cuts the file short before it reads the block's bytes, as another program may at
// any moment, then reads them all.
class CuttingWork : public BlockWork {
 public:
  CuttingWork(std::string path, std::uint64_t at_block, off_t to)
      : path_(std::move(path)), at_block_(at_block), to_(to) {}
  void work(std::size_t, const ReadBlock& b, BlockNotes& notes) override {
    if (b.index == at_block_) {
      EXPECT_EQ(::truncate(path_.c_str(), to_), 0);
    }
    notes.begin(this, 0);
    unsigned sum = 0;
    for (std::size_t i = 0; i < b.size + b.following + ReadAhead::overread; ++i)
      sum += static_cast<unsigned char>(b.bytes[i]);
    sum_ += sum;
  }

 private:
  std::string path_;
  std::uint64_t at_block_;
  off_t to_;
  unsigned sum_ = 0;
};

TEST(ReadAheadMapped, AFileCutUnderTheWindowLeavesNoNotesAndNoSignal) {
  TempDir dir;
  const std::size_t window = MappedWindow::window_bytes;
  for (const off_t to : {off_t{0}, off_t{5 * block}, off_t{8 * block + 100}}) {
    const std::string path = dir.file("cut" + std::to_string(to));
    write_file(path, file_bytes(window + 40 * block));
    OpenFd fd(path, O_RDONLY);
    ReadAhead ahead(mapped_shape(), 1);
    ASSERT_TRUE(ahead.start(fd.get()));
    CuttingWork work(path, 8, to);
    ahead.read_from(1, work);
    for (std::uint64_t index = 1; index < 8; ++index)
      ASSERT_NE(ahead.take(index).notes, nullptr) << index;
    EXPECT_FALSE(ahead.found_cut());
    const ReadAhead::Taken cut = ahead.take(8);  // the work touches pages past the file's end
    EXPECT_EQ(cut.notes, nullptr);
    EXPECT_FALSE(cut.readers_on);
    EXPECT_TRUE(ahead.found_cut()) << to;
    EXPECT_EQ(ahead.take(9).notes, nullptr);  // the scan reads on alone
  }
}

}  // namespace
}  // namespace quarl::platform_test
