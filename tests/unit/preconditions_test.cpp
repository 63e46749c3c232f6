// The preconditions that the code states with QUARL_ASSERT are checked in the tests' build: a
// caller that breaks one ends the process with the check's message, where the program that
// ships would clamp, loop for ever or read past an end without a word.

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "cmdline/toggles.h"
#include "output/match_records.h"
#include "platform/assertion.h"
#include "platform/charset.h"
#include "platform/decompressor.h"
#include "platform/dos_text_reader.h"
#include "platform/library_memory.h"
#include "platform_test_util.h"
#include "search/match_sink.h"
#include "search/search_unit.h"

namespace quarl {
namespace {

using platform_test::TempDir;
using platform_test::write_file;

TEST(Preconditions, AreCheckedInTheTestsBuild) {
#ifndef QUARL_ASSERTIONS
  FAIL() << "the tests are built without QUARL_ASSERTIONS";
#endif
  int evaluated = 0;
  QUARL_ASSERT(++evaluated == 1, "the condition is evaluated once");
  EXPECT_EQ(evaluated, 1);
  EXPECT_DEATH(QUARL_ASSERT(evaluated == 2, "a broken rule"),
               "assertion failed: a broken rule \\(evaluated == 2\\)");
}

// Skips of the reader's buffered lines: the input's raw bytes, the bytes skipped after one look
// at buffered_lines(), and whether the skip keeps the rule (whole lines of the view, no Ctrl-Z).
struct SkipCase {
  const char* name;
  std::string raw;
  std::size_t skip;
  bool kept;
};

std::ostream& operator<<(std::ostream& os, const SkipCase& c) {
  return os << c.name;
}

class SkipBufferedTest : public ::testing::TestWithParam<SkipCase> {};

TEST_P(SkipBufferedTest, TakesWholeLinesOfTheViewOnly) {
  const SkipCase& c = GetParam();
  TempDir dir;
  const std::string path = dir.file("in");
  write_file(path, c.raw);
  const auto skip = [&] {
    DosTextReader reader;
    if (!reader.open(path.c_str())) return;
    (void)reader.buffered_lines();
    reader.skip_buffered(c.skip);
  };
  if (c.kept) {
    skip();
    return;
  }
  EXPECT_DEATH(skip(), "skip_buffered: the bytes skipped are to be whole lines");
}

INSTANTIATE_TEST_SUITE_P(
    Rule, SkipBufferedTest,
    ::testing::Values(SkipCase{"Nothing", "ab\r\ncd", 0, true},
                      SkipCase{"TheWholeView", "ab\r\ncd\r\nef", 8, true},
                      SkipCase{"TheFirstLine", "ab\r\ncd\r\nef", 4, true},
                      SkipCase{"IntoALine", "ab\r\ncd\r\nef", 6, false},
                      SkipCase{"BetweenTheCrAndTheLf", "ab\r\ncd\r\n", 3, false},
                      // The bytes after the view's last LF are for read_line.
                      SkipCase{"PastTheView", "ab\r\ncd", 6, false},
                      SkipCase{"PastTheInput", "ab\r\n", 5, false},
                      SkipCase{"NothingBuffered", "abc", 1, false},
                      // A Ctrl-Z ends the input: the line that holds it is read_line's.
                      SkipCase{"OverACtrlZ", "ab\r\nc\x1a\r\nd\r\n", 11, false},
                      SkipCase{"UpToACtrlZ", "ab\r\nc\x1a\r\nd\r\n", 4, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Preconditions, ARunOfLinesIsWholeLines) {
  LineRuns runs;
  EXPECT_DEATH(runs.add(1, 1, "no line end"), "LineRuns::add: lines are whole lines");
  EXPECT_DEATH(runs.add(1, 0, ""), "LineRuns::add: lines are whole lines");
  EXPECT_DEATH((void)runs.back(), "LineRuns::back: no run");
  EXPECT_DEATH((void)runs[0], "LineRuns: a run past the last");
}

// Runs that do not follow each other each take a run of their own, until there is no room.
TEST(Preconditions, NoRunPastTheCapacity) {
  static const std::string text(2 * LineRuns::capacity + 2, '\n');
  LineRuns runs;
  for (std::size_t i = 0; i < LineRuns::capacity; ++i)
    runs.add(static_cast<std::int64_t>(2 * i + 1), 1, std::string_view(text).substr(2 * i, 1));
  ASSERT_TRUE(runs.full());
  EXPECT_DEATH(runs.add(1000000, 1, std::string_view(text).substr(2 * LineRuns::capacity, 1)),
               "LineRuns::add: a new run when the runs are full");
}

// A run without its LF would give its records for ever: each record is one line of it.
TEST(Preconditions, ARawRunOfRecordsEndsWithAnLf) {
  WrittenFile file;
  MatchRecords records(file, true);
  Toggles toggles;
  toggles.line_numbers = true;
  records.write_raw_run(1, "one\r\ntwo\n", toggles);  // two lines, as the rule has them
  EXPECT_DEATH(records.write_raw_run(1, "one\r\ntwo", toggles),
               "a raw run of lines ends with an LF");
}

// The command line refuses a longer unit, so the unit's buffers never have to hold one.
TEST(Preconditions, AUnitFitsItsBuffers) {
  const std::string longest(unit_length_limit, 'u');
  EXPECT_EQ(SearchUnit(longest, false, SearchUnit::FormOrder::blank_first).length(),
            unit_length_limit);
  EXPECT_DEATH(SearchUnit(longest + "u", false, SearchUnit::FormOrder::blank_first),
               "a unit longer than parse_args lets through");
}

// A sequence is looked for where there is a byte: at the end of a text there is none to read.
TEST(Preconditions, Utf8IsDecodedFromAByte) {
  const char text[] = "\xc3\xa9";
  EXPECT_EQ(decode_utf8(text, 2).length, 2u);
  EXPECT_DEATH((void)decode_utf8(text + 2, 0), "decode_utf8: no text to decode");
}

TEST(Preconditions, ADecompressorIsGivenRoomAndTheInputEndsOnce) {
  for (const CompressedFormat format : {CompressedFormat::gzip, CompressedFormat::bzip2,
                                        CompressedFormat::xz, CompressedFormat::zstd}) {
    if (!decompresses(format)) continue;
    SCOPED_TRACE(std::string(format_name(format)));
    const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
    EXPECT_DEATH(decompressor->decompress("x", {}, false),
                 "Decompressor::decompress: the output is to have room");
    char output[8];
    EXPECT_DEATH(
        {
          decompressor->decompress("", output, true);
          decompressor->decompress("", output, false);
        },
        "Decompressor::decompress: the input ended in an earlier call");
  }
}

TEST(Preconditions, LibraryMemoryIsGivenBackWhole) {
  EXPECT_DEATH(
      {
        LibraryMemory memory;
        (void)memory.allocate(16);
      },
      "LibraryMemory: the library is to give back every block first");
  EXPECT_DEATH(
      {
        LibraryMemory memory;
        int block;
        memory.release(&block);
      },
      "LibraryMemory::release: a block that was not handed out");
}

}  // namespace
}  // namespace quarl
