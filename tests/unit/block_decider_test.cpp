// The readers' decision of a block (decide_block) against a model that walks the block a line at
// a time with the per-line decision (the compare copy, find_units, whole words, exclusion), and
// the readers of a big file kept reading while the scan takes the notes (their reads counted).

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdline/parse_args.h"
#include "cmdline/toggles.h"
#include "frame/block_decider.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"
#include "platform_test_util.h"
#include "run_support.h"
#include "search/current_line.h"
#include "search/search.h"
#include "support/waits.h"

namespace quarl {
namespace {

using platform_test::Random;
using run_test::ArgumentVector;

// The search of a run made from switches as the main sequence makes it.
struct Made {
  explicit Made(std::vector<std::string> switches) : vector(with_input(std::move(switches))) {
    ParsedArgs parsed = parse_args(out, vector.argc(), vector.argv());
    if (parsed.exit_code) ADD_FAILURE() << "parse ended with " << *parsed.exit_code;
    settings = parsed.settings;
    toggles = starting_toggles(settings);
    searches.emplace(settings, toggles);
  }
  static std::vector<std::string> with_input(std::vector<std::string> switches) {
    switches.push_back("/Iinput");
    return switches;
  }
  const Search& search() const { return searches->in_force(); }
  PublishedSearch published() const {
    return {search(), search().units().kind == SearchKind::exclusion_only, &search()};
  }
  ArgumentVector vector;
  StandardOutput out;
  Settings settings;
  Toggles toggles;
  std::optional<RunSearches> searches;
};

bool plain(const std::string& line, bool copying) {
  if (line.size() > 511) return false;
  const std::size_t cr = line.find('\r');
  if (cr != std::string::npos && cr != line.size() - 2) return false;
  if (line.find('\x1a') != std::string::npos) return false;
  return !copying || line.find('\0') == std::string::npos;
}

// An accepted line as the notes give it: its index among the notes' lines and its record.
struct Accepted {
  std::uint32_t index;
  std::string record;
  bool operator==(const Accepted&) const = default;
};

struct Decided {
  bool noted = false;
  std::size_t first = 0, end = 0;
  std::uint32_t lines = 0;
  std::vector<Accepted> accepted;
  std::vector<std::uint32_t> left;  // the lines left to the scan
};

// The model: the lines from the first line start to the end of the one that crosses into the
// next block (or, when its LF is not among the bytes read, to the block's last LF), each plain
// one decided by the per-line decision, the others left to the scan.
Decided model(const Made& made, const std::string& bytes, std::size_t size, bool after_lf) {
  Decided d;
  const bool exclusion_only = made.search().units().kind == SearchKind::exclusion_only;
  std::size_t at = 0;
  if (!after_lf) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string::npos || lf >= size) return d;
    at = lf + 1;
  }
  if (at >= size) return d;
  d.noted = true;
  d.first = at;
  const std::size_t crossing_lf = bytes.find('\n', size - 1);
  const std::size_t end =
      crossing_lf != std::string::npos ? crossing_lf + 1 : bytes.rfind('\n', size - 1) + 1;
  while (at < end) {
    const std::size_t lf = bytes.find('\n', at);
    const std::string line = bytes.substr(at, lf + 1 - at);
    if (!plain(line, exclusion_only)) {
      d.left.push_back(d.lines++);
      at = lf + 1;
      continue;
    }
    std::string text =
        line.substr(0, line.size() - (line.size() >= 2 && line[line.size() - 2] == '\r' ? 2 : 1));
    CurrentLine current;
    std::memcpy(current.text, text.data(), text.size());
    current.length = text.size();
    current.make_compare_copy(made.search().compare_bytes());
    if (made.search().accepts(current.compared())) d.accepted.push_back({d.lines, text + "\r\n"});
    ++d.lines;
    at = lf + 1;
  }
  d.end = at;
  return d;
}

Decided decided(const Made& made, const std::string& bytes, std::size_t size, bool after_lf) {
  std::vector<char> buffer(1 + bytes.size() + 256, '\0');
  buffer[0] = after_lf ? '\n' : 'x';
  std::memcpy(buffer.data() + 1, bytes.data(), bytes.size());
  ReadBlock block;
  block.index = 1;
  block.bytes = buffer.data() + 1;
  block.size = size;
  block.following = bytes.size() - size;
  block.after_line_end = after_lf;
  std::vector<NotedLines> lines(4096);  // room for every line: EndsWhereTheNotesAreFull
  std::vector<char> records(1 << 20);
  BlockNotes notes(lines.data(), lines.size(), records.data(), records.size());
  decide_block(made.published(), block, notes);
  Decided d;
  d.noted = notes.decided_with() != nullptr;
  if (!d.noted) return d;
  EXPECT_EQ(notes.decided_with(), &made.search());  // the notes name the search they were made with
  d.first = notes.first();
  d.end = notes.end();
  d.lines = notes.lines();
  for (std::size_t i = 0; i < notes.count(); ++i) {
    const NotedLines& noted = notes.line(i);
    if (noted.left_to_scan) {
      for (std::uint32_t k = 0; k < noted.count; ++k)
        d.left.push_back(noted.lines_before + k);
      continue;
    }
    std::string_view records_of = notes.records(noted);
    for (std::uint32_t k = 0; k < noted.count; ++k) {
      const std::size_t end = records_of.find('\n') + 1;
      d.accepted.push_back({noted.lines_before + k, std::string(records_of.substr(0, end))});
      records_of.remove_prefix(end);
    }
  }
  return d;
}

std::string random_line(Random& random) {
  static const char* const words[] = {"hayes", "HAYES", "hay", "velk_spar",  "velk spar", "9600",
                                      "x",     "ab",    ",",   "Hayesville", "\xE9t\xE9", "a_b"};
  std::string text;
  const std::size_t kind = random.below(30);
  const std::size_t count = kind == 0 ? 80 + random.below(60) : random.below(8);
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) text += random.below(3) == 0 ? "," : " ";
    text += words[random.below(std::size(words))];
  }
  if (kind == 1) text.insert(random.below(text.size() + 1), 1, '\r');
  if (kind == 2) text.insert(random.below(text.size() + 1), 1, '\x1a');
  return text + (random.below(3) == 0 ? "\n" : "\r\n");
}

TEST(BlockDecider, DecidesABlockAsTheLinesOneByOne) {
  const std::vector<std::vector<std::string>> switch_sets = {
      {"/Shayes"},        {"/Shayes", "/W"},    {"/SHAYES", "/C"}, {"/Svelk_spar"},
      {"/S9600", "/Sab"}, {"/Shay", "/Nville"}, {"/Nhayes"},       {"/Sa_b", "/Sx", "/W"}};
  Random random(2024);
  for (const auto& switches : switch_sets) {
    const Made made(switches);
    for (int round = 0; round < 150; ++round) {
      std::string bytes;
      const std::size_t size = 200 + random.below(3000);
      while (bytes.size() < size + 600)
        bytes += random_line(random);
      // What the reader read of the next block: up to a plain line's longest, or less.
      const std::size_t following = random.below(3) == 0 ? random.below(600) : 512;
      bytes.resize(size + std::min<std::size_t>(following, 512));
      const bool after_lf = random.below(3) == 0;
      const Decided expected = model(made, bytes, size, after_lf);
      const Decided got = decided(made, bytes, size, after_lf);
      const std::string what = switches[0] + " round " + std::to_string(round);
      ASSERT_EQ(got.noted, expected.noted) << what;
      if (!got.noted) continue;
      EXPECT_EQ(got.first, expected.first) << what;
      EXPECT_EQ(got.end, expected.end) << what;
      EXPECT_EQ(got.lines, expected.lines) << what;
      EXPECT_TRUE(got.accepted == expected.accepted) << what;
      EXPECT_EQ(got.left, expected.left) << what;
    }
  }
}

// The notes end where they have no room for more records: the lines after it are the scan's.
TEST(BlockDecider, EndsWhereTheNotesAreFull) {
  const Made made({"/Nzzz"});
  std::string bytes;
  for (int i = 0; i < 400; ++i)
    bytes += "every line is accepted\r\n";
  std::vector<char> buffer(1 + bytes.size() + 256, '\0');
  buffer[0] = '\n';
  std::memcpy(buffer.data() + 1, bytes.data(), bytes.size());
  ReadBlock block{1, buffer.data() + 1, bytes.size(), 0, true};
  std::vector<NotedLines> lines(8);
  std::vector<char> records(1000);
  BlockNotes notes(lines.data(), lines.size(), records.data(), records.size());
  decide_block(made.published(), block, notes);
  ASSERT_EQ(notes.decided_with(), &made.search());
  // As many whole lines as the records' room takes (24 bytes each, 41 of them in 1000 bytes):
  // the scan reads on from there.
  EXPECT_EQ(notes.lines(), 41u);
  EXPECT_EQ(notes.end(), 41u * 24);
}

// With the display on, the reader tells whether the records hold a bell: only when asked, and
// only when none of the accepted lines holds one (a bell in a line not accepted does not count).
TEST(BlockDecider, TellsWhetherTheRecordsHoldBells) {
  struct Case {
    const char* name;
    std::string bytes;
    bool wanted;
    bool without_bells;
  };
  const std::vector<Case> cases = {
      {"no bell, asked", "a 9600 line\r\nno\r\n9600 again\n", true, true},
      {"no bell, not asked", "a 9600 line\r\nno\r\n9600 again\n", false, false},
      {"a bell in an accepted line", "a 9600 line\r\nno\r\n9600\a again\n", true, false},
      {"a bell in a line not accepted", "a 9600 line\r\nno\a\r\n9600 again\n", true, true},
      {"a bell, not asked", "\a9600\r\n", false, false},
      {"nothing accepted", "no\r\nnone\n", true, true},
  };
  const Made made({"/S9600"});
  for (const Case& c : cases) {
    std::vector<char> buffer(1 + c.bytes.size() + 256, '\0');
    buffer[0] = '\n';
    std::memcpy(buffer.data() + 1, c.bytes.data(), c.bytes.size());
    const ReadBlock block{1, buffer.data() + 1, c.bytes.size(), 0, true};
    std::vector<NotedLines> lines(16);
    std::vector<char> records(1000);
    BlockNotes notes(lines.data(), lines.size(), records.data(), records.size());
    PublishedSearch published = made.published();
    published.bells_wanted = c.wanted;
    decide_block(published, block, notes);
    ASSERT_EQ(notes.decided_with(), &made.search()) << c.name;
    EXPECT_EQ(notes.records_without_bells(), c.without_bells) << c.name;
  }
}

// A big file read as the fast path reads it, its readers deciding with a search that accepts
// every line (exclusion only, of a unit no line holds): the notes' records and the lines read raw
// together give the file's text, its CRs dropped and each line ending in LF.
struct ReadAll {
  std::string text;
  std::int64_t noted_lines = 0;
};

ReadAll read_as_the_scan_does(DosTextReader& reader, BlockDecider& decider,
                              const PublishedSearch& published,
                              const std::function<void(std::int64_t)>& at_line = {}) {
  ReadAll all;
  std::int64_t lines = 0;
  if (reader.start_readers() > 0 && decider.make_room_for(reader.readers())) {
    decider.publish(published);
    reader.read_ahead_with(decider);
  }
  char line[512];
  for (;;) {
    if (at_line) at_line(lines);
    if (const std::optional<DosTextReader::NotedStep> step = reader.noted_step()) {
      // Every line is accepted: no plain lines stand between the accepted ones.
      EXPECT_EQ(step->lines, 0);
      if (step->accepted == 0) continue;
      for (const char c : step->records)
        if (c != '\r') all.text += c;
      lines += step->accepted;
      all.noted_lines += step->accepted;
      reader.take_noted_accepted();
      continue;
    }
    const std::size_t n = reader.read_line(line, sizeof line);
    if (n == 0) break;
    all.text.append(line, n);
    ++lines;
  }
  reader.stop_reading_ahead();
  return all;
}

std::string without_crs(const std::string& text) {
  std::string out;
  for (const char c : text)
    if (c != '\r') out += c;
  return out;
}

std::string numbered_lines(std::size_t size, const char* end) {
  std::string text;
  for (int i = 0; text.size() < size; ++i)
    text += "line " + std::to_string(i) + " of the file, with some words" + end;
  return text;
}

// The readers' notes and the scan's own reading give the file's lines, whole and in order, on
// every road: a file that grows after the readers found its end, one cut short while it is read,
// a stop signal part way (the scan reads on alone), and lines the readers leave to the scan.
// On one processor the scan reads the blocks ahead itself, from mapped windows of the file.
void give_the_file_as_it_is() {
  platform_test::TempDir dir;
  const Made made({"/Nzzzz", "/Q"});
  constexpr std::size_t block = 256 * 1024;
  {
    SCOPED_TRACE("a file read whole, DOS and LF lines, long ones among them");
    std::string text = numbered_lines(29 * block + 77, "\r\n");
    for (std::size_t at = 3000; at < text.size(); at += 100000)
      text.insert(text.find('\n', at) + 1, std::string(700, 'L') + "\n");
    text += numbered_lines(block, "\n");
    const std::string path = dir.file("whole");
    platform_test::write_file(path, text);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    BlockDecider decider;
    // Reader threads keep ahead of the scan, however busy the machine: a block of theirs is done
    // before the scan begins, and the block after the one the scan reads is theirs (read, or
    // being read) before the scan goes on; the scan reads a block itself that no reader has
    // taken for a while, and a reader left behind so may never read it. (The scan that reads
    // ahead itself reads each block as it takes it: there is nothing to wait for.)
    const ReadAll all = read_as_the_scan_does(reader, decider, made.published(), [&](std::int64_t) {
      if (!reader.threads_read_ahead()) return;
      const std::uint64_t next = std::min<std::uint64_t>(reader.position() / block + 1, 29);
      EXPECT_TRUE(test_waits::wait_until([&] { return reader.blocks_read_ahead() >= next; }));
    });
    // A long line comes in pieces: its record pieces have no LF of their own.
    EXPECT_TRUE(all.text == without_crs(text));
    if (reader.readers() > 0) {
      EXPECT_GT(all.noted_lines, 0);
      // The readers read every block after the first (the scan may read some itself, should a
      // reader be slow with one): a slot left in its reading state would stop them.
      EXPECT_GE(reader.blocks_read_ahead(), 29u);
    }
  }
  {
    SCOPED_TRACE("a file that grows after the readers found its end");
    const std::string first = numbered_lines(6 * block + 100, "\r\n");
    const std::string more = numbered_lines(3 * block + 5, "\r\n");
    const std::string path = dir.file("grows");
    platform_test::write_file(path, first);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    BlockDecider decider;
    bool appended = false;
    const ReadAll all =
        read_as_the_scan_does(reader, decider, made.published(), [&](std::int64_t lines) {
          if (appended || lines < 1000) return;
          // Reader threads have found the end by now.
          if (reader.threads_read_ahead()) {
            EXPECT_TRUE(test_waits::wait_until([&] { return reader.blocks_read_ahead() >= 6; }));
          }
          platform_test::append_file(path, more);
          appended = true;
        });
    EXPECT_TRUE(all.text == without_crs(first + more)) << all.text.size();
  }
  // Cut at the first block's lines, or after the next block's (when the window it is read from
  // on one processor has been mapped with the file as it was).
  struct Cut {
    std::size_t to;
    std::int64_t after_lines;
  };
  for (const Cut c : {Cut{5 * block + 100, 100}, Cut{2 * block, 100}, Cut{2 * block, 9000},
                      Cut{3 * block + 5000, 9000}}) {
    const std::size_t cut = c.to;
    SCOPED_TRACE("a file cut short to " + std::to_string(cut) + " after " +
                 std::to_string(c.after_lines) + " lines");
    const std::string text = numbered_lines(20 * block, "\r\n");
    const std::string path = dir.file("cut");
    platform_test::write_file(path, text);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    BlockDecider decider;
    bool cut_done = false;
    const ReadAll all =
        read_as_the_scan_does(reader, decider, made.published(), [&](std::int64_t lines) {
          if (cut_done || lines < c.after_lines) return;
          ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(cut)), 0);
          cut_done = true;
        });
    // The lines as they were, at least up to the cut (the readers may have read past it
    // before), then the end.
    const std::string whole = without_crs(text);
    EXPECT_GE(all.text.size(), without_crs(text.substr(0, cut)).size() - 200);
    EXPECT_LT(all.text.size(), whole.size());
    EXPECT_TRUE(whole.compare(0, all.text.size(), all.text) == 0);
  }
  {
    SCOPED_TRACE("a stop signal part way: the scan reads on alone");
    const std::string text = numbered_lines(12 * block, "\r\n");
    const std::string path = dir.file("stop");
    platform_test::write_file(path, text);
    DosTextReader reader;
    ASSERT_TRUE(reader.open(path.c_str()));
    BlockDecider decider;
    bool stopped = false;
    const ReadAll all =
        read_as_the_scan_does(reader, decider, made.published(), [&](std::int64_t lines) {
          if (stopped || lines < 20000) return;
          note_stop_signal(SIGINT);
          stopped = true;
        });
    clear_stop_signal();
    EXPECT_TRUE(all.text == without_crs(text));
  }
}

TEST(BlockDecider, TheNotesAndTheScanGiveTheFileAsItIs) {
  {
    SCOPED_TRACE("every processor");
    give_the_file_as_it_is();
  }
  SCOPED_TRACE("one processor");
  const platform_test::OnProcessors one(1);
  give_the_file_as_it_is();
}

}  // namespace
}  // namespace quarl
