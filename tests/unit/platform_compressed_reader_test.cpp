// DosTextReader over compressed input: a file, a FIFO or standard input whose first bytes are a
// format's magic is read as the text it decompresses to, line by line as a plain file's text
// (CRs dropped, a Ctrl-Z ending it, pieces of 511 bytes); the first bytes of a pipe are awaited
// until they tell; a burst's lines come out before the reader waits for the next; a stream cut
// short, damaged or over a cap ends the input with a read error and the decompressor's account;
// a limit holds on the compressed bytes.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/dos_text_reader.h"
#include "platform/input_source.h"
#include "platform_test_util.h"
#include "support/compressors.h"

namespace quarl::platform_test {
namespace {

using compressors::built_formats;
using compressors::compress;
using compressors::compress_in_bursts;
using compressors::log_text;
using Pieces = std::vector<std::string>;

constexpr std::size_t block = DosTextReader::block_size;
constexpr char ctrl_z = 26;

std::string name_of(CompressedFormat format) {
  return std::string(format_name(format));
}

// The pieces a reader gives for text, worked out a byte at a time.
Pieces pieces_of(std::string_view text) {
  Pieces pieces;
  std::string piece;
  for (const char c : text) {
    if (c == ctrl_z) break;
    if (c == '\r') continue;
    piece.push_back(c);
    if (c == '\n' || piece.size() == 511) pieces.push_back(std::move(piece)), piece.clear();
  }
  if (!piece.empty()) pieces.push_back(piece);
  return pieces;
}

Pieces read_all(DosTextReader& reader) {
  Pieces pieces;
  char line[512];
  for (;;) {
    const std::size_t n = reader.read_line(line, sizeof line);
    if (n == 0) return pieces;
    pieces.emplace_back(line, n);
  }
}

// The got pieces are an exact beginning of the wanted: all but the last equal, the last the
// beginning of its own (a line cut where the good bytes ended).
::testing::AssertionResult is_beginning(const Pieces& got, const Pieces& want) {
  if (got.size() > want.size())
    return ::testing::AssertionFailure() << got.size() << " pieces, more than " << want.size();
  for (std::size_t i = 0; i < got.size(); ++i) {
    const bool last = i + 1 == got.size();
    if (got[i] == want[i] || (last && want[i].compare(0, got[i].size(), got[i]) == 0)) continue;
    return ::testing::AssertionFailure()
           << "piece " << i << ": got " << escaped(got[i]) << " want " << escaped(want[i]);
  }
  return ::testing::AssertionSuccess();
}

// Texts with what a DOS text holds: CR LF and bare LF lines, CRs inside, NULs, bytes 128-255,
// lines longer than a piece, no final line end, a Ctrl-Z after which nothing counts, and a text
// of several blocks.
std::vector<std::pair<const char*, std::string>> texts() {
  using namespace std::string_literals;
  std::string several_blocks = log_text(3 * block + 777, 5);
  several_blocks.insert(block - 3, std::string(1500, 'x'));  // a long line across a block's end
  several_blocks += "after the last block\x1a"s + "never read\r\n";
  return {
      {"empty", ""},
      {"one line", "one line\r\n"},
      {"mixed", "CR LF\r\nbare LF\nCR in\rside\r\n\0NUL first\r\n\x80\xC4\xFF\r\n"s +
                    std::string(1100, 'z') + "\r\nno final line end"},
      {"a Ctrl-Z mid-line", "before\r\nstop\x1ahere\r\nnever\r\n"},
      {"several blocks", several_blocks},
  };
}

void write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    ASSERT_GT(n, 0);
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

// A pipe whose writing end the reader's wait hook feeds, a piece at each wait, and closes after
// the last: each wait then comes where the pieces before it are all the reader has had.
class PipeFedAtEachWait {
 public:
  // The pipe holds a piece whole, so that the hook never waits for the reader.
  static constexpr std::size_t most = 1024 * 1024;
  explicit PipeFedAtEachWait(std::vector<std::string> pieces) : pieces_(std::move(pieces)) {
    EXPECT_EQ(::pipe2(ends_, O_CLOEXEC), 0);
    EXPECT_GE(::fcntl(ends_[1], F_SETPIPE_SZ, static_cast<int>(most)), static_cast<int>(most));
    for (const std::string& piece : pieces_)
      EXPECT_LE(piece.size(), most);
  }
  ~PipeFedAtEachWait() {
    for (const int fd : ends_)
      if (fd >= 0) ::close(fd);
  }
  PipeFedAtEachWait(const PipeFedAtEachWait&) = delete;
  PipeFedAtEachWait& operator=(const PipeFedAtEachWait&) = delete;

  // The reading end, which the reader takes as its standard input.
  int take_reading_end() {
    const int fd = ends_[0];
    ends_[0] = -1;
    return fd;
  }
  WaitHook hook() { return {feed_next, this}; }
  std::size_t waits() const { return waits_; }
  // What the reader had read at each wait.
  std::vector<Pieces> seen_at_waits;
  Pieces* read_so_far = nullptr;

 private:
  static WaitPlan feed_next(void* context) {
    auto& pipe = *static_cast<PipeFedAtEachWait*>(context);
    ++pipe.waits_;
    if (pipe.read_so_far) pipe.seen_at_waits.push_back(*pipe.read_so_far);
    if (pipe.next_ < pipe.pieces_.size()) {
      write_all(pipe.ends_[1], pipe.pieces_[pipe.next_++]);
    } else if (pipe.ends_[1] >= 0) {
      ::close(pipe.ends_[1]);
      pipe.ends_[1] = -1;
    }
    return {};
  }

  std::vector<std::string> pieces_;
  std::size_t next_ = 0;
  std::size_t waits_ = 0;
  int ends_[2] = {-1, -1};
};

class CompressedReaderTest : public ::testing::Test {
 protected:
  std::string write_compressed(CompressedFormat format, std::string_view text) {
    const std::string path = dir_.file("in");
    write_file(path, compress(format, text));
    return path;
  }
  TempDir dir_;
};

TEST_F(CompressedReaderTest, EachFormatReadsAsItsTextFromAFile) {
  for (const CompressedFormat format : built_formats()) {
    for (const auto& [name, text] : texts()) {
      SCOPED_TRACE(name_of(format) + ", " + name);
      DosTextReader reader;
      ASSERT_TRUE(reader.open(write_compressed(format, text).c_str()));
      EXPECT_EQ(reader.format(), format);
      EXPECT_EQ(reader.start_readers(), 0u) << "the text has no offsets in the file to read at";
      EXPECT_EQ(read_all(reader), pieces_of(text));
      EXPECT_EQ(reader.read_error(), 0) << reader.read_failure();
      EXPECT_EQ(reader.read_failure(), "");
    }
  }
}

// The bulk view of the lines buffered and the line reads take the same text.
TEST_F(CompressedReaderTest, BufferedLinesAreTheText) {
  const std::string text = log_text(2 * block + 99, 7);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    DosTextReader reader;
    ASSERT_TRUE(reader.open(write_compressed(format, text).c_str()));
    EXPECT_EQ(reader.buffered(), std::string_view(text).substr(0, block)) << "the first block";
    std::string taken;
    for (;;) {
      const std::string_view lines = reader.buffered_lines();
      if (lines.empty()) break;
      taken += lines;
      reader.skip_buffered(lines.size());
    }
    EXPECT_GT(taken.size(), block / 2);
    EXPECT_TRUE(taken == text.substr(0, taken.size())) << "CR LF kept in bulk";
    EXPECT_EQ(read_all(reader), pieces_of(text.substr(taken.size())));
  }
}

TEST_F(CompressedReaderTest, EachFormatReadsAsItsTextFromAFifoAndStandardInput) {
  for (const CompressedFormat format : built_formats()) {
    for (const auto& [name, text] : texts()) {
      SCOPED_TRACE(name_of(format) + ", " + name);
      const std::string compressed = compress(format, text);
      const std::string path = dir_.file("fifo");
      ::unlink(path.c_str());
      ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
      // The writer hands the bytes over in pieces of many sizes, a byte at first.
      std::thread writer([&] {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        Random random(compressed.size());
        for (std::size_t at = 0; at < compressed.size();) {
          const std::size_t piece = at < 12 ? 1 : 1 + random.below(20000);
          const std::size_t length = std::min(piece, compressed.size() - at);
          write_all(fd, std::string_view(compressed).substr(at, length));
          at += length;
        }
        ::close(fd);
      });
      DosTextReader fifo;
      const bool opened = fifo.open(path.c_str());
      EXPECT_TRUE(opened);
      if (opened) {
        EXPECT_EQ(read_all(fifo), pieces_of(text));
        EXPECT_EQ(fifo.format(), format);
        EXPECT_EQ(fifo.read_error(), 0) << fifo.read_failure();
      }
      fifo.close();
      writer.join();

      PipeFedAtEachWait pipe({compressed});
      StandardInputFrom standard(pipe.take_reading_end());
      DosTextReader input;
      input.set_before_wait(pipe.hook());
      ASSERT_TRUE(input.open_standard_input());
      EXPECT_EQ(read_all(input), pieces_of(text));
      EXPECT_EQ(input.read_error(), 0) << input.read_failure();
    }
  }
}

// A pipe's first bytes that begin a magic are awaited until they hold it whole or tell another
// text: whatever the pieces they come in, the input reads as it would have read whole, and every
// wait for them runs the hook, which the reader meanwhile keeps (keys are taken, the screen is
// drawn). Bytes that begin a magic, and no more, are plain text.
TEST_F(CompressedReaderTest, APipeThatBringsAByteAtATime) {
  struct Row {
    std::string name;
    std::string bytes;
    Pieces want;
    bool fails;
  };
  std::vector<Row> rows = {
      {"the first byte of gzip's magic",
       "\x1f"
       "abc\r\n",
       {"\x1f"
        "abc\n"},
       false},
      {"bzip2's first four bytes", "BZh9 is a name\r\n", {"BZh9 is a name\n"}, false},
      {"xz's first five bytes",
       "\xfd"
       "7zXZ and no NUL\r\n",
       {"\xfd"
        "7zXZ and no NUL\n"},
       false},
      {"a beginning of a magic and the input's end", "BZh", {"BZh"}, false},
      {"gzip's magic and the input's end", "\x1f\x8b", {}, true},
  };
  for (const CompressedFormat format : built_formats()) {
    const std::string text = "cat one\r\ncat two\r\n";
    rows.push_back({name_of(format), compress(format, text), pieces_of(text), false});
  }
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    std::vector<std::string> bytes;
    for (const char c : row.bytes)
      bytes.emplace_back(1, c);
    PipeFedAtEachWait pipe(bytes);
    StandardInputFrom standard(pipe.take_reading_end());
    DosTextReader reader;
    reader.set_before_wait(pipe.hook());
    ASSERT_TRUE(reader.open_standard_input());
    EXPECT_EQ(read_all(reader), row.want);
    EXPECT_EQ(pipe.waits(), row.bytes.size() + 1) << "a wait for each byte, and for the end";
    EXPECT_EQ(reader.read_error(), row.fails ? EIO : 0) << reader.read_failure();
  }
}

// A tool that writes into a pipe flushes its stream now and then: the lines of each burst are
// read before the reader waits for the next, so that their records are out by then. (bzip2's
// flush ends a block but keeps its last bits, less than a byte, for the next: a block, which is
// decoded whole, comes with the next burst.)
TEST_F(CompressedReaderTest, TheLinesOfABurstAreReadBeforeTheNextWait) {
  const std::vector<std::string> bursts = {"cat 1\r\ncat 2\r\n", "cat 3\r\nthe start of cat",
                                           " 4\r\n" + log_text(3 * block, 9) + "\r\n", "last\r\n"};
  std::vector<Pieces> read_by_burst;
  std::string so_far;
  for (const std::string& burst : bursts)
    read_by_burst.push_back(pieces_of(so_far += burst));
  read_by_burst[1].pop_back();  // a line without its end waits for the rest of it
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    PipeFedAtEachWait pipe(compress_in_bursts(format, bursts));
    StandardInputFrom standard(pipe.take_reading_end());
    DosTextReader reader;
    reader.set_before_wait(pipe.hook());
    Pieces read;
    pipe.read_so_far = &read;
    ASSERT_TRUE(reader.open_standard_input());
    char line[512];
    while (const std::size_t n = reader.read_line(line, sizeof line))
      read.emplace_back(line, n);
    EXPECT_TRUE(read == read_by_burst.back());
    ASSERT_EQ(pipe.seen_at_waits.size(), 5u) << "a wait for each burst, and for the end";
    EXPECT_EQ(pipe.seen_at_waits[0], Pieces{}) << "before the first burst";
    for (std::size_t burst = 0; burst < bursts.size(); ++burst) {
      SCOPED_TRACE("after burst " + std::to_string(burst));
      const Pieces& seen = pipe.seen_at_waits[burst + 1];
      if (format == CompressedFormat::bzip2 && burst + 1 < bursts.size()) {
        EXPECT_TRUE(is_beginning(seen, read_by_burst[burst]));
      } else {
        EXPECT_TRUE(seen == read_by_burst[burst]) << seen.size() << " pieces";
      }
    }
  }
}

// Cut at every 4 KiB: the input ends where the good bytes end, with a read error and the
// decompressor's account, and what was read is an exact beginning of the text.
TEST_F(CompressedReaderTest, AStreamCutShortEndsWhereItsGoodBytesEnd) {
  const std::string text = log_text(400 * 1024, 11, true);
  const Pieces whole = pieces_of(text);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    ASSERT_GT(compressed.size(), 4 * 4096u);
    for (std::size_t cut = 4096; cut < compressed.size(); cut += 4096) {
      SCOPED_TRACE(name_of(format) + " cut at " + std::to_string(cut));
      const std::string path = dir_.file("cut");
      write_file(path, compressed.substr(0, cut));
      DosTextReader reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      const Pieces got = read_all(reader);
      EXPECT_TRUE(is_beginning(got, whole));
      EXPECT_EQ(reader.read_error(), EIO);
      EXPECT_EQ(reader.read_failure(), reader.decompression_failure());
      EXPECT_NE(reader.read_failure().find("the input ends inside a stream"), std::string::npos)
          << reader.read_failure();
      reader.close();
      EXPECT_EQ(reader.read_error(), EIO) << "kept after close";
      EXPECT_NE(reader.decompression_failure(), "") << "kept after close";
      ASSERT_TRUE(reader.open(write_compressed(format, "fine\r\n").c_str()));
      EXPECT_EQ(reader.decompression_failure(), "") << "cleared by the next open";
    }
  }
}

// Damage in the header, the data or the check that closes a stream: a read error with the
// decompressor's account. Bytes before damage in the check are handed out, as the library gives
// them (libzstd holds back what it decoded in the call that finds its checksum wrong).
TEST_F(CompressedReaderTest, DamageEndsTheInputWithAReadError) {
  const std::string text = log_text(300 * 1024, 13, true);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    struct Row {
      const char* name;
      std::size_t at;
    };
    // gzip's method, bzip2's first block's CRC, xz's stream flags, zstd's frame header.
    const std::size_t header = format == CompressedFormat::gzip    ? 2
                               : format == CompressedFormat::bzip2 ? 10
                               : format == CompressedFormat::xz    ? 6
                                                                   : 4;
    const Row rows[] = {{"in the header", header},
                        {"in the data", compressed.size() / 2},
                        {"in the check at the end", compressed.size() - 2}};
    for (const Row& row : rows) {
      SCOPED_TRACE(name_of(format) + ", " + row.name);
      std::string damaged = compressed;
      damaged[row.at] = static_cast<char>(damaged[row.at] ^ 0x55);
      const std::string path = dir_.file("damaged");
      write_file(path, damaged);
      DosTextReader reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      const Pieces got = read_all(reader);
      // What the library decodes from damaged data until it finds the damage may hold a Ctrl-Z,
      // after which nothing is read.
      if (reader.taken_to() > reader.position()) {
        EXPECT_EQ(reader.read_error(), 0);
        continue;
      }
      EXPECT_EQ(reader.read_error(), EIO);
      EXPECT_NE(reader.decompression_failure().find(name_of(format) + ": "), std::string::npos)
          << reader.decompression_failure();
      if (row.at == compressed.size() - 2) {
        EXPECT_TRUE(is_beginning(got, pieces_of(text)));
      }
    }
  }
}

// The limit of a run that writes the file it reads (/A naming it) is on its compressed bytes:
// what the run appends is never read as the stream's trailing bytes.
TEST_F(CompressedReaderTest, TheLimitIsOnTheCompressedBytes) {
  const std::string text = log_text(2 * block, 17);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string compressed = compress(format, text);
    const std::string path = dir_.file("in");
    write_file(path, compressed + "\r\n** appended by the run **\r\n");
    DosTextReader unlimited;
    ASSERT_TRUE(unlimited.open(path.c_str()));
    EXPECT_EQ(read_all(unlimited), pieces_of(text));
    EXPECT_EQ(unlimited.read_error(), EIO) << "bytes after the end of a stream";

    DosTextReader limited;
    ASSERT_TRUE(limited.open(path.c_str()));
    limited.limit_to(compressed.size());
    EXPECT_EQ(read_all(limited), pieces_of(text));
    EXPECT_EQ(limited.read_error(), 0) << limited.read_failure();

    DosTextReader halved;
    ASSERT_TRUE(halved.open(path.c_str()));
    halved.limit_to(compressed.size() / 2);
    EXPECT_TRUE(is_beginning(read_all(halved), pieces_of(text)));
    EXPECT_EQ(halved.read_error(), EIO) << "cut short by the limit";
  }
}

// Standard input is read from where its offset stands, there a stream begins; the reader leaves
// it past the compressed bytes it consumed, for the next program of a shell group.
TEST_F(CompressedReaderTest, StandardInputFromItsOffsetIsLeftPastTheStream) {
  const std::string head = "a plain line read by another program\r\n";
  const std::string text = log_text(block + 5000, 19);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string compressed = compress(format, text);
    const std::string path = dir_.file("in");
    write_file(path, head + compressed);
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::lseek(fd, static_cast<off_t>(head.size()), SEEK_SET),
              static_cast<off_t>(head.size()));
    StandardInputFrom standard(fd);
    DosTextReader reader;
    ASSERT_TRUE(reader.open_standard_input());
    EXPECT_EQ(reader.format(), format);
    EXPECT_EQ(read_all(reader), pieces_of(text));
    reader.close();
    EXPECT_EQ(::lseek(STDIN_FILENO, 0, SEEK_CUR),
              static_cast<off_t>(head.size() + compressed.size()));
  }
}

#ifdef QUARL_READS_XZ
TEST_F(CompressedReaderTest, AnXzDictionaryAboveTheCapIsARefusedRead) {
  compressors::CompressOptions small_dictionary;
  small_dictionary.level = 1;
  const std::string xz = compress(CompressedFormat::xz, log_text(50000, 23), small_dictionary);
  const std::string path = dir_.file("big.xz");
  write_file(path, compressors::with_xz_dictionary(xz, 29));  // 96 MiB
  DosTextReader reader;
  ASSERT_TRUE(reader.open(path.c_str()));
  EXPECT_EQ(read_all(reader), Pieces{});
  EXPECT_EQ(reader.read_error(), EIO);
  EXPECT_NE(reader.read_failure().find("more than the limit of 65 MiB"), std::string::npos)
      << reader.read_failure();
}
#endif

// Streams in a row are one text (`cat a.gz b.gz`, logrotate), a format's tool's empty stream
// none at all.
TEST_F(CompressedReaderTest, StreamsInARowAreOneText) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string first = "first member's line\r\nand a line cut by the member's end",
                      second = " goes on in the second\r\n", third = log_text(block, 29);
    const std::string path = dir_.file("in");
    write_file(path, compress(format, first) + compress(format, "") + compress(format, second) +
                         compress(format, third));
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    EXPECT_EQ(read_all(reader), pieces_of(first + second + third));
    EXPECT_EQ(reader.read_error(), 0) << reader.read_failure();
  }
}

// The source of a compressed regular file, with the thread that decompresses ahead and without:
// the same text in reads of any size, the same end, and a cut stream's failure after all its
// good text.
TEST_F(CompressedReaderTest, TheThreadAheadGivesWhatTheReaderMakesItself) {
  const std::string text = log_text(9 * DecompressionAhead::block_size + 1234, 31, true);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    for (const bool cut : {false, true}) {
      const std::string path = dir_.file("in");
      write_file(path, cut ? compressed.substr(0, compressed.size() * 2 / 3) : compressed);
      std::string made[2];
      int errors[2] = {-1, -1};
      for (const bool ahead : {false, true}) {
        SCOPED_TRACE(name_of(format) + (cut ? ", cut" : "") + (ahead ? ", ahead" : ""));
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        struct stat info {};
        ASSERT_EQ(::fstat(fd, &info), 0);
        InputSource source;
        source.open(fd, info, 0, ahead);
        EXPECT_EQ(source.decompresses_ahead(), ahead);
        Random random(7);
        std::vector<char> room(block);
        for (;;) {
          const std::size_t want = random.below(3) == 0 ? block : 1 + random.below(70000);
          const ssize_t got = source.read(room.data(), want, false);
          if (got <= 0) {
            errors[ahead] = got < 0 ? errno : 0;
            break;
          }
          made[ahead].append(room.data(), static_cast<std::size_t>(got));
        }
        EXPECT_EQ(source.failure().empty(), !cut) << source.failure();
        source.close();
        ::close(fd);
      }
      EXPECT_TRUE(made[0] == made[1]) << made[0].size() << " and " << made[1].size();
      EXPECT_EQ(errors[0], errors[1]);
      EXPECT_EQ(errors[1], cut ? EIO : 0);
      EXPECT_TRUE(cut ? text.compare(0, made[1].size(), made[1]) == 0 : made[1] == text);
    }
  }
}

// A big compressed file is never read ahead by the readers that take blocks of the file's own
// bytes, whether threads (on two processors) or the scan itself from mapped windows (on one):
// they would give the compressed bytes as text.
TEST_F(CompressedReaderTest, ABigCompressedFileIsNotReadAheadAsBytes) {
  const std::string text = log_text(12 * block + 77, 41, true);
  for (const int processors : {1, 2}) {
    const OnProcessors on(processors);
    for (const CompressedFormat format : built_formats()) {
      SCOPED_TRACE(name_of(format) + " on " + std::to_string(processors));
      const std::string path = write_compressed(format, text);
      ASSERT_GT(std::filesystem::file_size(path), block)
          << "big enough to be read ahead were it plain";
      DosTextReader reader;
      ASSERT_TRUE(reader.open(path.c_str()));
      EXPECT_EQ(reader.start_readers(), 0u);
      EXPECT_EQ(read_all(reader), pieces_of(text));
      EXPECT_EQ(reader.blocks_read_ahead(), 0u);
      EXPECT_EQ(reader.read_error(), 0) << reader.read_failure();
    }
  }
}

}  // namespace
}  // namespace quarl::platform_test
