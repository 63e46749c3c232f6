// The lines of a block that its reader notes (BlockNotes) against a model that walks the block
// a line at a time, the fast path's reading of those notes (NotedLines) against the kernel that
// sifts the same text, and the notes as the read-ahead ring hands them over with its blocks.

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "frame/noted_lines.h"
#include "kernel_test_util.h"
#include "platform/block_notes.h"
#include "platform/dos_text_reader.h"
#include "platform/read_ahead.h"
#include "platform/simd/line_kernels.h"
#include "platform_test_util.h"
#include "support/waits.h"

namespace quarl::platform_test {
namespace {

// The sieve of a unit "ab" in either case, or (when wide) "a_" with the underscore standing for
// a blank too, as a search would make it.
BlockSieve sieve_of(bool wide, bool copying, std::uint64_t number = 1) {
  BlockSieve sieve;
  for (int byte = 0; byte < 256; ++byte)
    sieve.forms.compared[byte] = static_cast<unsigned char>(byte);
  for (char c = 'a'; c <= 'z'; ++c)
    sieve.forms.compared[static_cast<unsigned char>(c)] = static_cast<unsigned char>(c - 32);
  sieve.forms.length = 2;
  if (wide) {
    sieve.forms.count = 2;
    std::memcpy(sieve.forms.form[0], "A_", 2);
    std::memcpy(sieve.forms.form[1], "A ", 2);
    sieve.sieve = {{0, 'a', 'A'}, {1, '_', ' '}, 2};
  } else {
    sieve.forms.count = 1;
    std::memcpy(sieve.forms.form[0], "AB", 2);
    sieve.sieve = {{1, 'b', 'B'}, {0, 'a', 'A'}, 2};
  }
  sieve.copying = copying;
  sieve.number = number;
  return sieve;
}

bool plain(const std::string& line, bool copying) {
  if (line.size() > 510) return false;
  const std::size_t cr = line.find('\r');
  if (cr != std::string::npos && cr != line.size() - 1) return false;
  if (line.find('\x1a') != std::string::npos) return false;
  return !copying || line.find('\0') == std::string::npos;
}

struct ModelNotes {
  std::vector<NotedLine> lines;
  std::size_t covered = 0;
  std::uint32_t lines_in_covered = 0;
};

// The lines of text to note, one line at a time from the start: every line that is not plain,
// and every plain one where the unit holds, with where it holds first.
ModelNotes model_notes(const std::string& text, const BlockSieve& sieve) {
  ModelNotes notes;
  std::size_t start = 0;
  std::uint32_t lines = 0;
  for (;;) {
    const std::size_t lf = text.find('\n', start);
    if (lf == std::string::npos || notes.lines.size() == BlockNotes::capacity) break;
    const std::string line = text.substr(start, lf - start);
    NotedLine noted{static_cast<std::uint32_t>(start), lines, NotedLine::not_plain, 0};
    if (plain(line, sieve.copying)) {
      for (std::size_t at = start; at <= lf && noted.hit == NotedLine::not_plain; ++at)
        if (forms_hold_at(text, at, sieve.forms))
          noted.hit = static_cast<std::uint16_t>(at - start);
      noted.length = static_cast<std::uint16_t>(lf + 1 - start);
    }
    if (!plain(line, sieve.copying) || noted.is_hit()) {
      if (!noted.is_hit()) noted.length = 0;
      notes.lines.push_back(noted);
    }
    ++lines;
    start = lf + 1;
  }
  notes.covered = start;
  notes.lines_in_covered = lines;
  return notes;
}

// A block of lines of many lengths, the unit in some of them, now and then a line that is not
// plain (too long, a CR, a Ctrl-Z, a bare LF or a NUL), and a last line without its LF.
std::string random_block(Random& random, std::size_t size) {
  static const char* const words[] = {"ab",  "AB", "a_", "a b", "xy", "Ab",       "b a",
                                      "zzz", "q",  "a",  "b",   "_",  "\xE9t\xE9"};
  std::string text;
  while (text.size() < size) {
    std::string line;
    const std::size_t count = random.below(30) == 0 ? 150 + random.below(100) : random.below(12);
    for (std::size_t i = 0; i < count; ++i)
      line += std::string(words[random.below(std::size(words))]) + " ";
    switch (random.below(30)) {
      case 0:
        line.insert(random.below(line.size() + 1), 1, '\r');
        break;
      case 1:
        line.insert(random.below(line.size() + 1), 1, '\0');
        break;
      case 2:
        line.insert(random.below(line.size() + 1), 1, '\x1a');
        break;
      default:
        break;
    }
    text += line + (random.below(10) == 0 ? "\n" : "\r\n");
  }
  text.resize(size);
  return text;
}

// The text where a ring's block holds it, with bytes after it that may be read.
std::string with_overread(const std::string& text) {
  return text + std::string(DosTextReader::overread, '\n');
}

void expect_notes(const BlockNotes& notes, const ModelNotes& model, const std::string& label) {
  ASSERT_EQ(notes.count(), model.lines.size()) << label;
  for (std::size_t i = 0; i < model.lines.size(); ++i) {
    const NotedLine& got = notes.line(i);
    const NotedLine& want = model.lines[i];
    ASSERT_EQ(got.start, want.start) << label << " line " << i;
    ASSERT_EQ(got.lines_before, want.lines_before) << label << " line " << i;
    ASSERT_EQ(got.hit, want.hit) << label << " line " << i;
    ASSERT_EQ(got.length, want.length) << label << " line " << i;
  }
  EXPECT_EQ(notes.covered(), model.covered) << label;
  EXPECT_EQ(notes.lines_in_covered(), model.lines_in_covered) << label;
}

TEST(BlockNotes, TheLinesOfABlockAsAModelFindsThem) {
  Random random(20270101);
  auto notes = std::make_unique<BlockNotes>();
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_block(random, 1 + random.below(20000));
    const BlockSieve sieve = sieve_of(random.below(2) == 0, random.below(3) == 0);
    const std::string bytes = with_overread(text);
    notes->make(bytes.data(), text.size(), sieve);
    EXPECT_EQ(notes->sieve_number(), sieve.number);
    EXPECT_EQ(notes->size(), text.size());
    expect_notes(*notes, model_notes(text, sieve), "round " + std::to_string(round));
    if (::testing::Test::HasFailure()) return;
  }
}

// A block with more such lines than the notes hold: they stand for the lines up to where they
// end, a line's start, and no further.
TEST(BlockNotes, AsManyLinesAsTheyHold) {
  std::string text;
  for (std::size_t i = 0; i < BlockNotes::capacity + 100; ++i)
    text += i % 3 == 0 ? "xy ab\r\n" : "ab\r\n";
  const BlockSieve sieve = sieve_of(false, false);
  const std::string bytes = with_overread(text);
  auto notes = std::make_unique<BlockNotes>();
  notes->make(bytes.data(), text.size(), sieve);
  const ModelNotes model = model_notes(text, sieve);
  ASSERT_EQ(model.lines.size(), BlockNotes::capacity);
  ASSERT_LT(model.covered, text.size());
  expect_notes(*notes, model, "full");
}

// What the fast path reads from the notes of a block, step by step from the block's start as it
// walks the lines (a hit line taken, a line that is not plain read past the way the per-line
// steps read it, a batch ended by the polls anywhere): from a line start, the answer the kernel
// gives for the same text, when the notes give one.
TEST(NotedLines, AnswerAsTheKernelDoes) {
  Random random(20270102);
  const LineKernels& kernels = line_kernels();
  auto notes = std::make_unique<BlockNotes>();
  int answers = 0;
  for (int round = 0; round < 300; ++round) {
    const std::string text = random_block(random, 1 + random.below(20000));
    const BlockSieve sieve = sieve_of(random.below(2) == 0, random.below(3) == 0, 7);
    const std::string bytes = with_overread(text);
    notes->make(bytes.data(), text.size(), sieve);
    // The buffered lines of the block: up to its last LF.
    const std::size_t lines_end = text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1;
    NotedLines noted;
    std::size_t at = random.below(3) == 0 ? random.below(lines_end + 1) : 0;  // the batch's start
    const std::string_view batch(bytes.data() + at, lines_end - at);
    noted.look_at({notes.get(), 0, at}, 7, batch);
    std::size_t from = 0;  // in the batch
    while (from < batch.size()) {
      const long polls = random.below(4) == 0 ? static_cast<long>(1 + random.below(40)) : 1L << 40;
      const SiftedLines want =
          kernels.sift_lines(batch.data() + from, batch.size() - from, sieve.sieve, &sieve.forms,
                             PlainLineRules{polls, sieve.copying});
      const std::optional<NotedLines::Answer> answer = noted.answer(from, polls);
      const std::string where = "round " + std::to_string(round) + " at " +
                                std::to_string(at + from) + " polls " + std::to_string(polls);
      SiftedLines got = want;
      if (answer) {
        ++answers;
        got = answer->found;
        // The notes cover the whole block: where they end, so does the text.
        if (answer->notes_end) {
          EXPECT_EQ(from + got.bytes, batch.size()) << where;
        }
      } else {
        noted.taken(from, want);
      }
      ASSERT_EQ(got.lines, want.lines) << where;
      ASSERT_EQ(got.bytes, want.bytes) << where;
      ASSERT_EQ(got.hit, want.hit) << where;
      ASSERT_EQ(got.hit_line_end, want.hit_line_end) << where;
      from += want.bytes;
      if (want.has_hit()) {
        from += want.hit_line_end - want.bytes;
      } else if (from < batch.size() && want.lines < polls) {
        // A line that is not plain: the per-line steps read it, in pieces of the reader's
        // length, the first of which may end the batch here.
        const std::size_t lf = batch.find('\n', from);
        from = random.below(4) == 0 ? std::min(from + 511, lf + 1) : lf + 1;
        if (random.below(6) == 0) break;
      }
    }
  }
  EXPECT_GT(answers, 1000) << "the notes gave few answers";
}

// Notes stand for the lines up to where they end, and then say so: the rest is for the kernel.
TEST(NotedLines, SayWhereTheyEnd) {
  std::string text;
  for (std::size_t i = 0; i < BlockNotes::capacity + 100; ++i)
    text += "ab\r\n";
  text += "xy\r\nxy\r\n";
  const BlockSieve sieve = sieve_of(false, false, 3);
  const std::string bytes = with_overread(text);
  auto notes = std::make_unique<BlockNotes>();
  notes->make(bytes.data(), text.size(), sieve);
  NotedLines noted;
  noted.look_at({notes.get(), 0, 0}, 3, std::string_view(bytes.data(), text.size()));
  const std::size_t covered = notes->covered();
  const std::optional<NotedLines::Answer> last = noted.answer(covered - 4, 1000);
  ASSERT_TRUE(last);
  EXPECT_TRUE(last->found.has_hit());
  const std::optional<NotedLines::Answer> end = noted.answer(covered, 1000);
  EXPECT_FALSE(end) << "past the notes";
  // A block noted with another sieve is not read at all, nor are notes from mid-line.
  noted.look_at({notes.get(), 0, 0}, 4, std::string_view(bytes.data(), text.size()));
  EXPECT_FALSE(noted.answer(0, 1000));
  noted.look_at({notes.get(), 0, 0}, 3, std::string_view(bytes.data(), text.size()));
  EXPECT_FALSE(noted.answer(1, 1000));
}

// The ring's readers note the blocks they read with the sieve given before the first block:
// each block that a reader read comes with the notes of exactly its bytes (also the last one
// before a limit), and a block cut by a limit lowered after it was read has none.
// Reads that take their time, as reads of a ring's real blocks do: the readers are at work before
// the taker has read everything itself. The reads the readers (every thread but the taker's)
// have made are counted.
std::atomic<std::thread::id> taker_thread;
std::atomic<int> reads_by_readers;

ssize_t slow_read(int fd, void* into, std::size_t bytes, off_t offset) {
  ::usleep(200);
  const ssize_t got = ::pread(fd, into, bytes, offset);
  if (std::this_thread::get_id() != taker_thread.load()) ++reads_by_readers;
  return got;
}

TEST(ReadAheadNotes, EveryBlockWithTheNotesOfItsBytes) {
  constexpr std::size_t block = 4096;
  TempDir dir;
  const std::string path = dir.file("f");
  Random random(20270103);
  const std::string text = random_block(random, 60 * block + 123);
  write_file(path, text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ReadAhead ahead(block, DosTextReader::overread, 8, 3, &slow_read);
  taker_thread = std::this_thread::get_id();
  auto model = std::make_unique<BlockNotes>();
  const std::uint64_t cut = 5 * block + 3;
  std::size_t noted_in_all = 0;
  for (const std::uint64_t limit : {ReadAhead::no_limit, std::uint64_t{20 * block + 7}, cut}) {
    ASSERT_TRUE(ahead.start(fd, limit == cut ? ReadAhead::no_limit : limit));
    ahead.sift_with(sieve_of(false, false, 5));
    reads_by_readers = 0;
    std::size_t offset = 0, noted = 0;
    for (ReadAhead::Block b = ahead.next(); b.size > 0; b = ahead.next()) {
      if (offset == 0) {
        // The readers, which start with the first block taken, read a few blocks ahead before
        // the taker goes on: however busy the machine, some blocks are theirs.
        ASSERT_TRUE(test_waits::wait_until([] { return reads_by_readers >= 2; }));
      }
      if (limit == cut && offset == block) {
        // Let the readers read past the limit before it comes.
        ASSERT_TRUE(test_waits::wait_until([&] { return ahead.read_ahead_to() >= 7 * block; }));
        ahead.limit_to(cut);
      }
      const std::string bytes = with_overread(text.substr(offset, b.size));
      if (b.notes != nullptr) {
        ++noted;
        EXPECT_EQ(b.notes->sieve_number(), 5u);
        model->make(bytes.data(), b.size, sieve_of(false, false, 5));
        ASSERT_EQ(b.notes->count(), model->count()) << offset;
        for (std::size_t i = 0; i < model->count(); ++i)
          ASSERT_EQ(b.notes->line(i).start, model->line(i).start) << offset;
        EXPECT_EQ(b.notes->lines_in_covered(), model->lines_in_covered()) << offset;
      }
      if (limit == cut && offset + b.size == cut) {
        EXPECT_EQ(b.notes, nullptr) << "cut by the limit";
      }
      offset += b.size;
    }
    EXPECT_EQ(offset, std::min<std::size_t>(text.size(), limit));
    noted_in_all += noted;
    ahead.finish();
  }
  // Those the taker read itself (the first, as the readers begin, and any a busy machine kept
  // the readers from) have none; the readers note the rest, among them those they read before
  // the taker went on from the first.
  EXPECT_GT(noted_in_all, 0u);
  ::close(fd);
}

}  // namespace
}  // namespace quarl::platform_test
