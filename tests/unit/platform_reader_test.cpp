// DosTextReader: CRs dropped everywhere, Ctrl-Z ends the input, pieces of capacity - 1 bytes,
// lines across the block boundary, the size limit and the files it refuses.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform/terminal_identity.h"
#include "platform_test_util.h"

namespace quarl::platform_test {
namespace {

using Pieces = std::vector<std::string>;
constexpr std::size_t block = DosTextReader::block_size;
constexpr std::size_t line_capacity = 512;

// What the reader should give for raw file bytes, worked out one byte at a time.
Pieces expected_pieces(std::string_view raw, std::size_t capacity) {
  std::string clean;
  for (const char c : raw) {
    if (c == 26) break;
    if (c == '\r') continue;
    clean.push_back(c);
  }
  Pieces pieces;
  std::size_t i = 0;
  while (i < clean.size() && capacity >= 2) {
    std::string piece;
    while (piece.size() < capacity - 1 && i < clean.size()) {
      const char c = clean[i++];
      piece.push_back(c);
      if (c == '\n') break;
    }
    pieces.push_back(piece);
  }
  return pieces;
}

// Reads every piece from an open reader, checking that the NUL follows each piece and that
// nothing is stored past the capacity.
Pieces read_pieces(DosTextReader& reader, std::size_t capacity, std::size_t most = 1u << 22) {
  constexpr char canary = '\x5A';
  std::vector<char> buf(capacity + 16, canary);
  Pieces pieces;
  for (std::size_t count = 0; count < most; ++count) {
    const std::size_t n = reader.read_line(buf.data(), capacity);
    EXPECT_LT(n, capacity);
    if (n >= capacity) break;
    EXPECT_EQ(buf[n], '\0');
    for (std::size_t i = capacity; i < buf.size(); ++i) {
      EXPECT_EQ(buf[i], canary) << "written past the capacity at " << i;
    }
    if (n == 0) break;
    pieces.emplace_back(buf.data(), n);
  }
  return pieces;
}

Pieces read_file_pieces(const std::string& path, std::size_t capacity) {
  DosTextReader reader;
  EXPECT_TRUE(reader.open(path.c_str())) << path;
  return read_pieces(reader, capacity);
}

void expect_pieces(const Pieces& got, const Pieces& want, const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (std::size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i], want[i]) << what << ": piece " << i << ": got " << escaped(got[i]) << " want "
                               << escaped(want[i]);
  }
}

struct Case {
  const char* name;
  std::string raw;
  std::size_t capacity;
  Pieces want;
};

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  out.reserve(unit.size() * times);
  for (std::size_t i = 0; i < times; ++i)
    out.append(unit);
  return out;
}

const std::string x511(511, 'x');

std::vector<Case> cases() {
  using namespace std::string_literals;
  return {
      {"empty file", "", 512, {}},
      {"one line", "abc\n", 512, {"abc\n"}},
      {"no final LF", "abc\ndef", 512, {"abc\n", "def"}},
      {"CRLF lines", "a\r\nb\r\n", 512, {"a\n", "b\n"}},
      {"CR at the start", "\rabc\n", 512, {"abc\n"}},
      {"CR in the middle", "ab\rc\n", 512, {"abc\n"}},
      {"CR before LF", "abc\r\n", 512, {"abc\n"}},
      {"CRs before LF", "abc\r\r\r\n", 512, {"abc\n"}},
      {"CR after LF", "abc\n\rdef\n", 512, {"abc\n", "def\n"}},
      {"CR at the end", "abc\r", 512, {"abc"}},
      {"only CRs", "\r\r\r\r", 512, {}},
      {"CR LF only", "\r\n", 512, {"\n"}},
      {"empty lines", "\n\n\r\n", 512, {"\n", "\n", "\n"}},
      {"Ctrl-Z first byte",
       "\x1a"
       "abc\n",
       512,
       {}},
      {"Ctrl-Z mid-line",
       "abc\x1a"
       "def\nghi\n",
       512,
       {"abc"}},
      {"Ctrl-Z after a line",
       "abc\n\x1a"
       "def\n",
       512,
       {"abc\n"}},
      {"Ctrl-Z after CR", "abc\r\x1a\n", 512, {"abc"}},
      {"Ctrl-Z at the end", "abc\n\x1a", 512, {"abc\n"}},
      {"NUL bytes kept", "a\0b\n\0\n"s, 512, {"a\0b\n"s, "\0\n"s}},
      {"bytes 128-255 kept", "\x80\xC4\xFF\n", 512, {"\x80\xC4\xFF\n"}},
      {"510 bytes and LF", std::string(510, 'x') + "\n", 512, {std::string(510, 'x') + "\n"}},
      {"511 bytes and LF", x511 + "\n", 512, {x511, "\n"}},
      {"511 bytes, CR, LF", x511 + "\r\n", 512, {x511, "\n"}},
      {"511 bytes, no LF", x511, 512, {x511}},
      {"512 bytes and LF", x511 + "y\n", 512, {x511, "y\n"}},
      {"1100 bytes",
       std::string(1100, 'z') + "\n",
       512,
       {std::string(511, 'z'), std::string(511, 'z'), std::string(78, 'z') + "\n"}},
      {"511 counted after CRs", repeat("x\r", 511) + "\n", 512, {x511, "\n"}},
      {"510 counted after CRs", repeat("x\r", 510) + "\r\n", 512, {std::string(510, 'x') + "\n"}},
      {"CR run mid-line",
       std::string(300, 'x') + std::string(50, '\r') + std::string(300, 'x') + "\r\n",
       512,
       {x511, std::string(89, 'x') + "\n"}},
      {"capacity 4", "ab\r\rcd\r\n", 4, {"abc", "d\n"}},
      {"capacity 4, exact", "abc\r\nd\n", 4, {"abc", "\n", "d\n"}},
      {"capacity 2", "ab\n", 2, {"a", "b", "\n"}},
      {"capacity 1 stores nothing", "ab\n", 1, {}},
  };
}

class DosTextReaderTest : public ::testing::Test {
 protected:
  TempDir dir_;
};

TEST_F(DosTextReaderTest, TableOfFiles) {
  int index = 0;
  for (const Case& c : cases()) {
    const std::string path = dir_.file("case" + std::to_string(index++));
    write_file(path, c.raw);
    expect_pieces(read_file_pieces(path, c.capacity), c.want, c.name);
    // The model agrees with the table, so the block tests below can lean on it.
    expect_pieces(expected_pieces(c.raw, c.capacity), c.want, std::string("model: ") + c.name);
  }
}

TEST_F(DosTextReaderTest, NoFurtherLineOnceEnded) {
  const std::string path = dir_.file("f");
  write_file(path,
             "a\n\x1a"
             "b\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  char buf[16];
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 2u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
    EXPECT_EQ(buf[0], '\0');
  }
}

TEST_F(DosTextReaderTest, CapacityZeroTouchesNothing) {
  const std::string path = dir_.file("f");
  write_file(path, "abc\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  char buf[4] = {'q', 'q', 'q', 'q'};
  EXPECT_EQ(reader.read_line(buf, 0), 0u);
  EXPECT_EQ(buf[0], 'q');
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "abc");
}

// Files larger than a block, with the byte that matters placed at each offset around the
// boundary between the first and second blocks (and the second and third).
TEST_F(DosTextReaderTest, BlockBoundary) {
  struct Special {
    const char* name;
    std::string bytes;
  };
  const std::vector<Special> specials = {
      {"LF", "\n"},
      {"CR", "\r"},
      {"CR LF", "\r\n"},
      {"Ctrl-Z", "\x1a"},
      {"CR Ctrl-Z", "\r\x1a"},
      {"CR CR", "\r\r"},
      {"LF CR", "\n\r"},
      {"NUL", std::string(1, '\0')},
  };
  const std::vector<std::size_t> capacities = {512, 4096, 65536, 2 * block};
  int index = 0;
  for (const std::size_t boundary : {block, 2 * block}) {
    for (const Special& special : specials) {
      for (int shift = -3; shift <= 3; ++shift) {
        // Lines of 100 bytes with CR LF, so that some line runs across the boundary anyway.
        std::string raw;
        while (raw.size() < boundary + 5000)
          raw += std::string(98, 'a' + (raw.size() / 100) % 26) + "\r\n";
        const std::size_t at = boundary + static_cast<std::size_t>(shift);
        raw.replace(at, special.bytes.size(), special.bytes);
        const std::string path = dir_.file("block" + std::to_string(index++));
        write_file(path, raw);
        for (const std::size_t capacity : capacities) {
          expect_pieces(read_file_pieces(path, capacity), expected_pieces(raw, capacity),
                        std::string(special.name) + " at boundary " + std::to_string(boundary) +
                            (shift < 0 ? " - " : " + ") + std::to_string(std::abs(shift)) +
                            ", capacity " + std::to_string(capacity));
        }
      }
    }
  }
}

TEST_F(DosTextReaderTest, OneLineAcrossSeveralBlocks) {
  std::string raw = "head\r\n" + std::string(3 * block + 17, 'L') + "\r\ntail\r\n";
  const std::string path = dir_.file("long");
  write_file(path, raw);
  for (const std::size_t capacity : {std::size_t{512}, block, block + 1, 4 * block}) {
    expect_pieces(read_file_pieces(path, capacity), expected_pieces(raw, capacity),
                  "capacity " + std::to_string(capacity));
  }
}

// Dense CRs, LFs and NULs with a rare Ctrl-Z, over several blocks, against the model.
TEST_F(DosTextReaderTest, RandomFilesAgainstModel) {
  Random random(20240229);
  for (int round = 0; round < 12; ++round) {
    const std::size_t size = random.below(3 * block) + 1;
    std::string raw(size, '\0');
    for (char& c : raw) {
      const std::size_t r = random.below(100);
      c = r < 10 ? '\r' : r < 18 ? '\n' : r < 20 ? '\0' : static_cast<char>(32 + random.below(224));
    }
    if (round % 3 == 0) raw[random.below(size)] = 26;
    const std::string path = dir_.file("random" + std::to_string(round));
    write_file(path, raw);
    for (const std::size_t capacity :
         {std::size_t{2}, std::size_t{3}, std::size_t{17}, std::size_t{512}, std::size_t{100000}}) {
      expect_pieces(read_file_pieces(path, capacity), expected_pieces(raw, capacity),
                    "round " + std::to_string(round) + ", capacity " + std::to_string(capacity));
    }
  }
}

// Bulk reading mixed with line reading: what buffered_lines hands out are the raw bytes at the
// reader's position, up to an LF, never past a Ctrl-Z or the size limit; skipping part of them
// and reading lines after gives, CRs dropped, the bytes that line reading alone gives.
TEST_F(DosTextReaderTest, BufferedLinesMixedWithLineReads) {
  Random random(20261223);
  for (int round = 0; round < 24; ++round) {
    const std::size_t size = random.below(3 * block) + 1;
    std::string raw(size, 'x');
    for (char& c : raw) {
      const std::size_t r = random.below(200);
      c = r < 8 ? '\r' : r < 16 ? '\n' : r < 17 ? '\0' : static_cast<char>(32 + random.below(90));
    }
    if (round % 4 == 0) raw[random.below(size)] = 26;
    if (round % 5 == 0) raw.replace(random.below(size), 3000, std::string(3000, 'L'));
    const std::uint64_t limit = round % 3 == 0 ? random.below(raw.size() + 1) : raw.size();
    const std::string path = dir_.file("mixed" + std::to_string(round));
    write_file(path, raw);

    std::string_view input(raw);
    input = input.substr(0, std::min<std::size_t>(limit, input.find('\x1a')));
    std::string clean_input;
    for (const char c : input)
      if (c != '\r') clean_input += c;

    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    reader.limit_to(limit);
    std::string got;
    char buf[line_capacity];
    for (;;) {
      const std::string what =
          "round " + std::to_string(round) + " at " + std::to_string(reader.position());
      if (random.below(2) == 0) {
        const std::uint64_t at = reader.position();
        const std::string_view lines = reader.buffered_lines();
        // Up to a Ctrl-Z in it, the view is input; the lines up to the one that holds it
        // may be skipped.
        const std::size_t whole = lines.substr(0, lines.find('\x1a')).rfind('\n') + 1;
        if (whole > 0) {
          ASSERT_EQ(lines.back(), '\n') << what;
          ASSERT_LE(reader.position() + whole, input.size()) << what;
          ASSERT_EQ(lines.substr(0, whole), input.substr(reader.position(), whole)) << what;
          ASSERT_GE(reader.position(), at) << what;
          // Skip up to a random one of its LFs, or all of them.
          std::size_t cut = whole;
          if (random.below(2) == 0) cut = lines.find('\n', random.below(whole)) + 1;
          for (const char c : lines.substr(0, cut))
            if (c != '\r') got += c;
          reader.skip_buffered(cut);
          continue;
        }
      }
      const std::size_t n = reader.read_line(buf, sizeof buf);
      if (n == 0) break;
      got.append(buf, n);
    }
    ASSERT_EQ(got.size(), clean_input.size()) << "round " << round;
    ASSERT_TRUE(got == clean_input) << "round " << round;
  }
}

// What read_line gives after the whole lines that were skipped: the next line, its part before
// the end or a Ctrl-Z, or nothing.
TEST_F(DosTextReaderTest, ReadsOnAfterSkippedLines) {
  struct FollowCase {
    const char* name;
    std::string raw;
    std::string next;
  };
  const FollowCase cases[] = {
      {"nothing after", "ab\r\n", ""},
      {"a line after", "ab\r\ncd\r\n", "cd\n"},
      {"part of a line after", "ab\r\ncd", "cd"},
      {"an empty line after", "ab\r\n\n", "\n"},
      {"a Ctrl-Z after",
       "ab\r\n\x1a"
       "cd\r\n",
       ""},
      {"CRs, then a Ctrl-Z",
       "ab\r\n\r\r\x1a"
       "cd\r\n",
       ""},
      {"CRs, then the end", "ab\r\n\r\r", ""},
      {"CRs, then a line", "ab\r\n\r\rc\r\n", "c\n"},
      {"CRs, then part of a line", "ab\r\n\r\rc", "c"},
      {"a line cut by a Ctrl-Z", "ab\r\nc\x1a\r\n", "c"},
  };
  for (const FollowCase& c : cases) {
    const std::string path = dir_.file("follow");
    write_file(path, c.raw);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    ASSERT_EQ(reader.buffered_lines().substr(0, 4), "ab\r\n") << c.name;
    reader.skip_buffered(4);
    char buf[line_capacity];
    const std::size_t n = reader.read_line(buf, sizeof buf);
    EXPECT_EQ(std::string(buf, n), c.next) << c.name;
  }
}

// A file that is one line longer than the buffer: no whole line is buffered until its end.
// The first block whole, whatever its lines: the bytes after its last LF, a block without one,
// a block cut inside a line; and nothing once the input has ended.
TEST_F(DosTextReaderTest, BufferedIsTheWholeBlock) {
  const struct {
    const char* name;
    std::string raw;
    std::string first;
  } cases[] = {
      {"after the last LF", "ab\r\ncd", "ab\r\ncd"},
      {"no LF at all", "abc\xc3", "abc\xc3"},
      {"a Ctrl-Z among them", "ab\x1a\xff", "ab\x1a\xff"},
      {"a long line", std::string(block + 5, 'L'), std::string(block, 'L')},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    const std::string path = dir_.file("block");
    write_file(path, c.raw);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str())) << c.name;
    EXPECT_EQ(reader.buffered(), c.first) << c.name;
    EXPECT_EQ(reader.buffered(), c.first) << c.name << ": read again, the same";
  }
}

TEST_F(DosTextReaderTest, NoBufferedLinesInsideALongLine) {
  const std::string path = dir_.file("long");
  write_file(path, std::string(block + 100, 'L') + "\r\nnext\r\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_TRUE(reader.buffered_lines().empty());
  char buf[line_capacity];
  // The pieces that end inside the first block.
  for (std::size_t piece = 1; piece * (line_capacity - 1) < block; ++piece) {
    ASSERT_GT(reader.read_line(buf, sizeof buf), 0u);
    EXPECT_TRUE(reader.buffered_lines().empty()) << "after piece " << piece;
  }
  // Past the block the rest of the long line and the next line are buffered whole.
  while (reader.buffered_lines().empty())
    ASSERT_GT(reader.read_line(buf, sizeof buf), 0u);
  EXPECT_EQ(reader.buffered_lines(), "next\r\n");
  reader.skip_buffered(6);
  EXPECT_EQ(reader.position(), block + 108);
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
}

TEST_F(DosTextReaderTest, VaryingCapacitiesOnOneReader) {
  const std::string raw = "alpha\r\nbeta\r\ngamma delta\r\n";
  const std::string path = dir_.file("f");
  write_file(path, raw);
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  char buf[64];
  EXPECT_EQ(reader.read_line(buf, 3), 2u);
  EXPECT_STREQ(buf, "al");
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 4u);
  EXPECT_STREQ(buf, "pha\n");
  EXPECT_EQ(reader.read_line(buf, 6), 5u);
  EXPECT_STREQ(buf, "beta\n");
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 12u);
  EXPECT_STREQ(buf, "gamma delta\n");
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
}

TEST_F(DosTextReaderTest, RefusesDirectoryAndMissing) {
  DosTextReader reader;
  EXPECT_FALSE(reader.open(dir_.path().c_str()));
  EXPECT_FALSE(reader.is_open());
  EXPECT_FALSE(reader.open(dir_.file("missing").c_str()));
  EXPECT_FALSE(reader.is_open());
  EXPECT_FALSE(reader.open(dir_.file("missing/below").c_str()));
  EXPECT_FALSE(reader.open(""));
  char buf[8] = "zz";
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
}

TEST_F(DosTextReaderTest, RefusesUnreadable) {
  if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
  const std::string path = dir_.file("locked");
  write_file(path, "secret\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  DosTextReader reader;
  EXPECT_FALSE(reader.open(path.c_str()));
}

TEST_F(DosTextReaderTest, IdentityAndClose) {
  const std::string path = dir_.file("f");
  write_file(path, "a\nb\n");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_TRUE(reader.is_open());
  EXPECT_EQ(reader.device(), st.st_dev);
  EXPECT_EQ(reader.inode(), st.st_ino);
  char buf[8];
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 2u);
  reader.close();
  EXPECT_FALSE(reader.is_open());
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
  reader.close();  // a second close does nothing
}

TEST_F(DosTextReaderTest, ReopenStartsAfresh) {
  const std::string first = dir_.file("first");
  const std::string second = dir_.file("second");
  write_file(first, "one\ntwo\n\x1a");
  write_file(second, "three\r\nfour");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(first.c_str()));
  char buf[16];
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 4u);
  reader.limit_to(5);
  ASSERT_TRUE(reader.open(second.c_str()));  // opening again closes the first file
  expect_pieces(read_pieces(reader, sizeof buf), {"three\n", "four"}, "second file");
  ASSERT_TRUE(reader.open(first.c_str()));
  expect_pieces(read_pieces(reader, sizeof buf), {"one\n", "two\n"}, "first file again");
}

// A log that grows while it is read is read as far as it reached when the reader gets there.
TEST_F(DosTextReaderTest, GrowingFileIsReadToItsEnd) {
  const std::string path = dir_.file("grows");
  write_file(path, "a\nb\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  append_file(path, "c\nd\n");
  expect_pieces(read_pieces(reader, 64), {"a\n", "b\n", "c\n", "d\n"}, "appended after open");
}

// The file this run writes is read only as far as it reached before the run wrote to it; any
// other file is not limited.
TEST_F(DosTextReaderTest, OwnOutputIsReadToItsSizeBeforeTheRun) {
  const std::string path = dir_.file("grows");
  const std::string other = dir_.file("other");
  std::string raw;
  while (raw.size() < block + 1000)
    raw += "0123456789abcde\n";
  write_file(path, raw);
  write_file(other, "x\n");
  struct stat own {};
  struct stat not_own {};
  ASSERT_EQ(::stat(path.c_str(), &own), 0);
  ASSERT_EQ(::stat(other.c_str(), &not_own), 0);
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  reader.limit_if_same_file(not_own.st_dev, not_own.st_ino, 3);
  reader.limit_if_same_file(own.st_dev, own.st_ino, raw.size());
  append_file(path, "appended\n");  // as if this run wrote to its own input
  expect_pieces(read_pieces(reader, 512), expected_pieces(raw, 512), "appended after open");
}

// A /proc file reports a size of 0 and is read whole all the same.
TEST_F(DosTextReaderTest, ProcFileIsReadWhole) {
  DosTextReader reader;
  ASSERT_TRUE(reader.open("/proc/self/status"));
  char buf[512];
  std::string text;
  while (const std::size_t got = reader.read_line(buf, sizeof buf))
    text.append(buf, got);
  EXPECT_NE(text.find("Name:"), std::string::npos) << text;
  EXPECT_EQ(reader.read_error(), 0);
}

TEST_F(DosTextReaderTest, LimitTo) {
  const std::string path = dir_.file("f");
  write_file(path, "a\r\nbb\r\nccc\r\n");
  struct LimitCase {
    std::uint64_t limit;
    Pieces want;
  };
  const std::vector<LimitCase> limits = {
      {0, {}},
      {1, {"a"}},
      {2, {"a"}},  // the CR is dropped
      {3, {"a\n"}},
      {5, {"a\n", "bb"}},
      {7, {"a\n", "bb\n"}},
      {12, {"a\n", "bb\n", "ccc\n"}},
      {1000, {"a\n", "bb\n", "ccc\n"}},  // above the size: no effect
  };
  for (const LimitCase& c : limits) {
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    reader.limit_to(c.limit);
    expect_pieces(read_pieces(reader, 64), c.want, "limit " + std::to_string(c.limit));
  }
}

TEST_F(DosTextReaderTest, LimitToOnlyLowers) {
  const std::string path = dir_.file("f");
  write_file(path, "abc\ndef\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  append_file(path, "ghi\n");
  reader.limit_to(6);
  reader.limit_to(12);  // a higher limit does not raise the one in force
  expect_pieces(read_pieces(reader, 64), {"abc\n", "de"}, "limit 6 then 12");
}

TEST_F(DosTextReaderTest, LimitToAfterReadingBegan) {
  const std::string path = dir_.file("f");
  write_file(path, "a\nb\nc\n");
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  char buf[16];
  ASSERT_EQ(reader.read_line(buf, sizeof buf), 2u);  // the whole file is in the buffer now
  reader.limit_to(3);
  expect_pieces(read_pieces(reader, sizeof buf), {"b"}, "limit 3 after one line");

  ASSERT_TRUE(reader.open(path.c_str()));
  ASSERT_EQ(reader.read_line(buf, sizeof buf), 2u);
  reader.limit_to(1);  // below what was already given: nothing more
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);
}

TEST_F(DosTextReaderTest, LimitToInTheSecondBlock) {
  const std::string path = dir_.file("f");
  std::string raw;
  while (raw.size() < 3 * block)
    raw += "line of text\r\n";
  write_file(path, raw);
  for (const std::uint64_t limit : {std::uint64_t{block - 1}, std::uint64_t{block},
                                    std::uint64_t{block + 1}, std::uint64_t{2 * block + 7}}) {
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    reader.limit_to(limit);
    expect_pieces(read_pieces(reader, 512),
                  expected_pieces(std::string_view(raw).substr(0, limit), 512),
                  "limit " + std::to_string(limit));
  }
}

TEST_F(DosTextReaderTest, FifoReadsToItsEnd) {
  const std::string path = dir_.file("fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::string raw;
  while (raw.size() < block + 12345)
    raw += "through the pipe\r\n";
  raw +=
      "last\x1a"
      "never";
  std::thread writer([&] {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return;
    std::size_t done = 0;
    while (done < raw.size()) {
      const ssize_t n = ::write(fd, raw.data() + done, raw.size() - done);
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  });
  DosTextReader reader;
  const bool opened = reader.open(path.c_str());  // waits for the writer to open its end
  EXPECT_TRUE(opened);
  Pieces got;
  if (opened) got = read_pieces(reader, 512);
  reader.close();
  writer.join();
  expect_pieces(got, expected_pieces(raw, 512), "fifo");
}

TEST_F(DosTextReaderTest, CharacterDevices) {
  DosTextReader reader;
  ASSERT_TRUE(reader.open("/dev/null"));
  char buf[8];
  EXPECT_EQ(reader.read_line(buf, sizeof buf), 0u);

  // /dev/zero has size 0 but is not a regular file: it is read on and on.
  ASSERT_TRUE(reader.open("/dev/zero"));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(reader.read_line(buf, sizeof buf), 7u);
    EXPECT_EQ(std::string(buf, 8), std::string(8, '\0'));
  }
}

// Standard input is read from where its file's offset stands, which an earlier program (a shell's
// read, head) may have moved on: small and big files alike (a big one from its start is read
// ahead). Positions are offsets in the file. Standard input stays open after the reader closes.
TEST_F(DosTextReaderTest, StandardInputIsReadFromItsOffset) {
  std::string big;
  while (big.size() < 3 * block)
    big += "a line of a big file\r\n";
  struct Case {
    const char* name;
    std::string text;
    off_t offset;
  };
  for (const Case& c :
       {Case{"small from the start", "one\r\ntwo\r\nthree", 0},
        Case{"small after its first line", "one\r\ntwo\r\nthree", 5},
        Case{"big from the start", big, 0}, Case{"big after its first lines", big, 66}}) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("in");
    write_file(path, c.text);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, c.offset, SEEK_SET), c.offset);
    StandardInputFrom standard(fd);
    DosTextReader reader;
    ASSERT_TRUE(reader.open_standard_input());
    EXPECT_EQ(reader.position(), static_cast<std::uint64_t>(c.offset));
    EXPECT_FALSE(reader.read_may_wait());
    expect_pieces(read_pieces(reader, 512), expected_pieces(c.text.substr(c.offset), 512), c.name);
    reader.close();
    EXPECT_GE(::fcntl(STDIN_FILENO, F_GETFD), 0) << "standard input stays open";
  }
}

// Standard input that is a regular file is left just past the last byte the reader handed out,
// as the next program of a shell group expects it, however far the reader itself read ahead (a
// big file is read ahead in blocks, on several processors by threads that leave its offset
// alone): after the lines read, after the lines skipped in bulk, past the Ctrl-Z that ended the
// input, where it started when nothing was read.
TEST_F(DosTextReaderTest, StandardInputIsLeftPastTheLastByteHandedOut) {
  std::string big;
  while (big.size() < 3 * block)
    big += "a line of a big file\r\n";  // 22 bytes
  const std::string long_line = std::string(600, 'x') + "\r\n";
  struct Case {
    const char* name;
    std::string text;
    off_t offset;        // where standard input stands when the reader opens it
    int lines;           // read_line calls; -1 for every line
    std::size_t skip;    // bytes skipped through buffered_lines first (whole lines)
    std::uint64_t left;  // where it stands after close
  };
  const std::string small = "one\r\ntwo\r\nthree";
  const Case cases[] = {
      {"small, a line", small, 0, 1, 0, 5},
      {"small from its second line, a line", small, 5, 1, 0, 10},
      {"small, every line", small, 0, -1, 0, small.size()},
      {"small, nothing read", small, 5, 0, 0, 5},
      {"a Ctrl-Z ends it", "one\r\n\x1atrailer\r\n", 0, -1, 0, 6},
      {"a Ctrl-Z not reached", "one\r\n\x1atrailer\r\n", 0, 1, 0, 5},
      {"a piece of a long line", long_line, 0, 1, 0, 511},
      {"big, some lines", big, 0, 10, 0, 220},
      {"big from its fourth line, some lines", big, 66, 3, 0, 132},
      {"big, lines skipped in bulk, then a line", big, 0, 1, 22 * 100, 22 * 101},
      {"big, every line", big, 0, -1, 0, big.size()},
      {"big, nothing read", big, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir_.file("in");
    write_file(path, c.text);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, c.offset, SEEK_SET), c.offset);
    StandardInputFrom standard(fd);
    DosTextReader reader;
    ASSERT_TRUE(reader.open_standard_input());
    if (c.skip > 0) {
      ASSERT_GE(reader.buffered_lines().size(), c.skip);
      reader.skip_buffered(c.skip);
    }
    char line[512];
    for (int i = 0; c.lines < 0 || i < c.lines; ++i) {
      if (reader.read_line(line, sizeof line) == 0) break;
    }
    reader.close();
    EXPECT_EQ(static_cast<std::uint64_t>(::lseek(STDIN_FILENO, 0, SEEK_CUR)), c.left);
  }
}

TEST_F(DosTextReaderTest, StandardInputFromAPipe) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ASSERT_EQ(::write(ends[1], "a\r\nb\r\n", 6), 6);
  ::close(ends[1]);
  StandardInputFrom standard(ends[0]);
  DosTextReader reader;
  ASSERT_TRUE(reader.open_standard_input());
  EXPECT_TRUE(reader.read_may_wait());
  expect_pieces(read_pieces(reader, 512), {"a\n", "b\n"}, "pipe");
}

// Standard input that cannot be read: open for writing only, or a directory.
TEST_F(DosTextReaderTest, StandardInputThatCannotBeReadIsRefused) {
  const std::string path = dir_.file("out");
  write_file(path, "x\r\n");
  for (const int fd : {::open(path.c_str(), O_WRONLY), ::open(dir_.path().c_str(), O_RDONLY)}) {
    ASSERT_GE(fd, 0);
    StandardInputFrom standard(fd);
    DosTextReader reader;
    EXPECT_FALSE(reader.open_standard_input());
    EXPECT_FALSE(reader.is_open());
  }
}

// The terminal the input is, by whatever name it was opened; none for a file.
TEST_F(DosTextReaderTest, TerminalIsToldWhateverItsName) {
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(::grantpt(master), 0);
  ASSERT_EQ(::unlockpt(master), 0);
  const std::string name = ::ptsname(master);
  DosTextReader reader;
  ASSERT_TRUE(reader.open(name.c_str()));
  const int other = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  EXPECT_NE(reader.terminal(), 0u);
  EXPECT_EQ(reader.terminal(), terminal_number(other));
  ::close(other);
  const std::string path = dir_.file("file");
  write_file(path, "x");
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_EQ(reader.terminal(), 0u);
  reader.close();
  EXPECT_EQ(reader.terminal(), 0u);
  ::close(master);
}

}  // namespace
}  // namespace quarl::platform_test
