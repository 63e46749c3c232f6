// PlainLine: a line's text told from its end, for lines as read, raw plain lines and records.

#include "platform/plain_line.h"

#include <gtest/gtest.h>

namespace quarl {
namespace {

TEST(PlainLine, TellsTheTextFromTheEnd) {
  struct Row {
    std::string_view line, text, end;
  } const rows[] = {
      {"abc\r\n", "abc", "\r\n"},  // DOS text's raw bytes, or a record
      {"abc\n", "abc", "\n"},      // a line as read, or today's text
      {"abc", "abc", ""},          // a piece, or a last line without LF
      {"\r\n", "", "\r\n"},        // an empty line
      {"\n", "", "\n"},
      {"", "", ""},
      {"a\r\rb\n", "a\r\rb", "\n"},  // only the CR just before the LF is the end's
      {"ab\r", "ab\r", ""},          // a CR without its LF: text
  };
  for (const Row& row : rows) {
    const PlainLine line = PlainLine::of(row.line);
    EXPECT_EQ(line.text, row.text) << row.line;
    EXPECT_EQ(line.end, row.end) << row.line;
    EXPECT_EQ(line.ends_with_lf(), !row.end.empty()) << row.line;
    EXPECT_EQ(line.ends_with_cr_lf(), row.end == "\r\n") << row.line;
  }
}

}  // namespace
}  // namespace quarl
