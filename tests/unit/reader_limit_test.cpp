// DosTextReader's read position never passes the buffer's end: a limit set while whole lines
// are buffered and about to be skipped (a scan that took them in bulk, while a key opened the
// capture file that is the input) ends the input where the position stands, and a skip past
// the end goes no further than the end.

#include <string>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

// Four lines; the limit comes after the first two were seen in the buffer but before they
// were skipped.
TEST(ReaderLimit, ALimitBeforeASkipEndsTheInputAtTheSkip) {
  struct Case {
    const char* name;
    std::uint64_t limit;
    std::size_t skip;  // bytes of the buffered lines skipped after the limit
    std::string rest;  // what read_line gives afterwards, one piece after another
  };
  const std::string raw = "one\r\ntwo\r\nthree\r\nfour\r\n";
  const Case cases[] = {
      {"limit at the start, two lines skipped", 0, 10, ""},
      {"limit in the first line, two lines skipped", 2, 10, ""},
      {"limit in the first line, none skipped", 2, 0, "on"},
      {"limit after the first line, one skipped", 5, 5, ""},
      {"limit in the third line, two skipped", 12, 10, "th"},
      {"limit past the end, two skipped", 100, 10, "three\nfour\n"},
      {"skip past every line, limit at the start", 0, 23, ""},
  };
  TempDir dir;
  const std::string path = dir.file("in");
  write_file(path, raw);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_EQ(reader.buffered_lines(), raw);
    reader.limit_to(c.limit);
    reader.skip_buffered(c.skip);
    EXPECT_LE(reader.position(), std::max<std::uint64_t>(c.limit, std::min(c.skip, raw.size())));
    std::string rest;
    char buf[512];
    for (std::size_t n; (n = reader.read_line(buf, sizeof buf)) > 0;)
      rest.append(buf, n);
    EXPECT_EQ(rest, c.rest);
    EXPECT_TRUE(reader.buffered_lines().empty());
  }
}

}  // namespace
}  // namespace quarl::platform_test
