// Reading a big regular file ahead allocates nothing once the file is open, in any thread: the
// reader threads and the ring's blocks are made when it is opened, and the scan that takes the
// blocks (and the readers that fill them) then only read and wait.

#include <string>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform/read_ahead.h"
#include "platform_test_util.h"
#include "scan_watch.h"

namespace quarl::alloc_test {
namespace {

TEST(ReadAheadAllocations, NoneWhileABigFileIsRead) {
  if (DosTextReader().readers() == 0 && false) GTEST_SKIP();
  platform_test::TempDir dir;
  const std::string path = dir.file("big");
  std::string text;
  while (text.size() < 40 * DosTextReader::block_size)
    text += "a line of a big file, with some words on it\r\n";
  platform_test::write_file(path, text);

  for (const bool in_bulk : {false, true}) {
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    const long before = allocations_in_every_thread();
    std::size_t bytes = 0;
    char line[512];
    for (;;) {
      if (in_bulk) {
        const std::string_view lines = reader.buffered_lines();
        bytes += lines.size();
        reader.skip_buffered(lines.size());
      }
      const std::size_t n = reader.read_line(line, sizeof line);
      if (n == 0) break;
      bytes += n + 1;  // its CR, dropped
    }
    const long after = allocations_in_every_thread();
    reader.close();
    EXPECT_EQ(bytes, text.size()) << in_bulk;
    EXPECT_EQ(after - before, 0) << (in_bulk ? "in bulk" : "line by line");
  }
}

}  // namespace
}  // namespace quarl::alloc_test
