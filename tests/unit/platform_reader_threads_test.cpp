// DosTextReader and its read-ahead threads: made when a big regular file is opened (before the
// first read, so that the scan makes none), never for a small file, a FIFO, or a process that may
// run on one processor only (asked when the reader is made: the scan then reads ahead itself),
// and ended when the file is closed.

#include <dirent.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform_test_util.h"
#include "support/waits.h"

namespace quarl::platform_test {
namespace {

constexpr std::size_t block = DosTextReader::block_size;

int threads_of_this_process() {
  int count = 0;
  DIR* dir = ::opendir("/proc/self/task");
  if (dir == nullptr) return -1;
  while (const dirent* entry = ::readdir(dir))
    if (entry->d_name[0] != '.') ++count;
  ::closedir(dir);
  return count;
}

// The threads of this process once those that were ended have left (a joined thread may stay
// listed for a moment while the kernel finishes it).
int threads_once_settled(int expected) {
  int count = threads_of_this_process();
  test_waits::wait_until([&] { return (count = threads_of_this_process()) == expected; });
  return count;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

std::string lines(std::size_t size) {
  std::string text;
  while (text.size() < size)
    text += "a line of the file, " + std::to_string(text.size()) + "\r\n";
  return text;
}

TEST(DosTextReaderThreads, MadeForABigRegularFileOnly) {
  if (usable_processors() < 2) GTEST_SKIP() << "one processor";
  TempDir dir;
  const std::string big = dir.file("big"), small = dir.file("small"), fifo = dir.file("fifo");
  const std::string big_text = lines(3 * block + 5);
  write_file(big, big_text);
  write_file(small, lines(block - 100));  // no more than a block
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int alone = threads_of_this_process();
  ASSERT_GT(alone, 0);

  DosTextReader reader;
  ASSERT_TRUE(reader.open(big.c_str()));
  EXPECT_EQ(threads_of_this_process(), alone) << "reader threads before they are asked for";
  EXPECT_GT(reader.start_readers(), 0u);
  const int reading = threads_of_this_process();
  EXPECT_GT(reading, alone) << "no reader threads for a big file";
  std::string read;
  char line[512];
  while (const std::size_t n = reader.read_line(line, sizeof line))
    read.append(line, n);
  EXPECT_EQ(threads_of_this_process(), reading);  // reading makes none
  std::string expected;
  for (const char c : big_text)
    if (c != '\r') expected += c;
  EXPECT_TRUE(read == expected);
  reader.close();
  EXPECT_EQ(threads_once_settled(alone), alone) << "the reader threads outlive the file";

  ASSERT_TRUE(reader.open(small.c_str()));
  EXPECT_EQ(reader.start_readers(), 0u);
  EXPECT_EQ(threads_of_this_process(), alone) << "reader threads for a file of one block";
  reader.close();

  const int writer = ::open(fifo.c_str(), O_RDWR);  // so that opening for reading does not wait
  ASSERT_GE(writer, 0);
  ASSERT_TRUE(reader.open(fifo.c_str()));
  EXPECT_EQ(reader.start_readers(), 0u);
  EXPECT_EQ(threads_of_this_process(), alone) << "reader threads for a FIFO";
  reader.close();
  ::close(writer);

  {
    // The processors are asked once, when the reader is made.
    const OnProcessors one(1);
    ASSERT_EQ(usable_processors(), 1);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(big.c_str()));
    EXPECT_EQ(reader.start_readers(), 1u) << "the scan reads ahead itself, from mapped windows";
    EXPECT_EQ(threads_of_this_process(), alone) << "reader threads on one processor";
    std::string on_one;
    while (const std::size_t n = reader.read_line(line, sizeof line))
      on_one.append(line, n);
    EXPECT_TRUE(on_one == expected);
    reader.close();
  }

  // Opening another file ends the readers of the one before.
  ASSERT_TRUE(reader.open(big.c_str()));
  EXPECT_GT(reader.start_readers(), 0u);
  ASSERT_TRUE(reader.open(big.c_str()));
  EXPECT_EQ(threads_once_settled(alone), alone);
}

}  // namespace
}  // namespace quarl::platform_test
