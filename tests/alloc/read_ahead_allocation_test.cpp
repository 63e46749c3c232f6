// Reading a big regular file allocates nothing once the scan is under way, in any thread: the
// readers' threads, their buffers and the ring's slots are made before the first block they
// read, and the scan that takes the slots (and the readers that fill them, deciding the lines
// with their own copies of the search) then only read, decide and wait; so on one processor,
// where the scan reads the blocks ahead itself from mapped windows.

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "cmdline/parse_args.h"
#include "cmdline/toggles.h"
#include "frame/block_decider.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "platform_test_util.h"
#include "run_support.h"
#include "scan_watch.h"
#include "search/search.h"
#include "support/waits.h"

namespace quarl::alloc_test {
namespace {

std::string big_text() {
  std::string text;
  while (text.size() < 40 * DosTextReader::block_size)
    text += "a line of a big file, with some words on it, now and then a hayes\r\n";
  return text;
}

TEST(ReadAheadAllocations, NoneWhileABigFileIsReadByTheScanAlone) {
  platform_test::TempDir dir;
  const std::string path = dir.file("big");
  const std::string text = big_text();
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

void decide_a_big_file() {
  platform_test::TempDir dir;
  const std::string path = dir.file("big");
  const std::string text = big_text();
  platform_test::write_file(path, text);
  run_test::ArgumentVector vector({"/Shayes", "/Ibig"});
  StandardOutput out;
  const ParsedArgs parsed = parse_args(out, vector.argc(), vector.argv());
  ASSERT_FALSE(parsed.exit_code);
  const Search search(parsed.settings, false, false, ByteFrequencies());

  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  BlockDecider decider;
  const std::size_t readers = reader.start_readers();
  ASSERT_GT(readers, 0u);
  ASSERT_TRUE(decider.make_room_for(readers));
  decider.publish({search, false, &search});
  const long before = allocations_in_every_thread();
  reader.read_ahead_with(decider);
  // The readers have decided a block before the scan goes on, however busy the machine (the
  // scan reads a block itself that no reader has taken for a while): some lines come noted.
  // Waited for without allocating.
  const auto give_up = std::chrono::steady_clock::now() + test_waits::hang_timeout;
  while (reader.blocks_read_ahead() == 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::int64_t accepted = 0, noted = 0;
  char line[512];
  for (;;) {
    if (const std::optional<DosTextReader::NotedStep> step = reader.noted_step()) {
      reader.take_noted_lines(step->lines);
      noted += step->lines + step->accepted;
      if (step->accepted > 0) {
        accepted += step->accepted;
        reader.take_noted_accepted();
      }
      continue;
    }
    if (reader.read_line(line, sizeof line) == 0) break;
  }
  reader.stop_reading_ahead();
  const long after = allocations_in_every_thread();
  EXPECT_GT(noted, 0);
  EXPECT_GT(accepted, 0);
  EXPECT_EQ(after - before, 0);
}

// The readers' threads, or on one processor the scan itself reading the blocks ahead from mapped
// windows.
TEST(ReadAheadAllocations, NoneWhileTheReadersDecideABigFile) {
  {
    SCOPED_TRACE("every processor");
    decide_a_big_file();
  }
  SCOPED_TRACE("one processor");
  const platform_test::OnProcessors one(1);
  decide_a_big_file();
}

}  // namespace
}  // namespace quarl::alloc_test
