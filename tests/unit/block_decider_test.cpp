// The readers' decision of a block (decide_block) against a model that walks the block a line at
// a time with the per-line decision (the compare copy, find_units, whole words, exclusion), and
// the readers of a big file kept reading while the scan takes the notes (their reads counted).

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cmdline/parse_args.h"
#include "cmdline/toggles.h"
#include "frame/block_decider.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "platform_test_util.h"
#include "run_support.h"
#include "search/current_line.h"
#include "search/search.h"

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
    search.emplace(settings, toggles.case_sensitive);
  }
  static std::vector<std::string> with_input(std::vector<std::string> switches) {
    switches.push_back("/Iinput");
    return switches;
  }
  PublishedSearch published() const {
    return {search->lines(), toggles.whole_words,
            search->units().kind == SearchKind::exclusion_only, 7};
  }
  ArgumentVector vector;
  StandardOutput out;
  Settings settings;
  Toggles toggles;
  std::optional<Search> search;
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
  const bool exclusion_only = made.search->units().kind == SearchKind::exclusion_only;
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
    current.make_compare_copy(made.search->compare_bytes());
    if (made.search->accepts(current.compared(), made.toggles.whole_words))
      d.accepted.push_back({d.lines, text + "\r\n"});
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
  d.noted = notes.edition() != 0;
  if (!d.noted) return d;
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
  ASSERT_NE(notes.edition(), 0u);
  EXPECT_EQ(notes.end(), 0u);  // the first run of lines did not fit: none noted
  EXPECT_EQ(notes.lines(), 0u);
}

}  // namespace
}  // namespace quarl
