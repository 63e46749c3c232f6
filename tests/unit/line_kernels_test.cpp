// The vector kernels of the fast path, each form this processor runs (SSE2, and AVX2 where it
// is there), against plain models that look at one byte at a time.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "kernel_test_util.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "platform_test_util.h"

namespace quarl {
namespace {

using platform_test::all_kernels;
using platform_test::escaped;
using platform_test::forms_hold_at;
using platform_test::Random;

bool sieve_passes_at(const std::string& text, std::size_t at, const UnitSieve& sieve) {
  const auto holds = [&](const BytePair& pair) {
    const auto byte = static_cast<unsigned char>(text[at + pair.offset]);
    const auto differ = static_cast<unsigned char>(pair.one ^ pair.other);
    return (byte | differ) == (pair.one | pair.other);
  };
  return at + sieve.span <= text.size() && holds(sieve.first) && holds(sieve.second);
}

// The plain lines at the start of text in which the sieve passes nowhere (or, with forms given,
// where none of them holds), one line at a time, and the hit line after them.
SiftedLines model_sift_lines(const std::string& text, const UnitSieve& sieve,
                             const UnitForms* forms, const PlainLineRules& rules) {
  SiftedLines found;
  while (found.lines < rules.most_lines) {
    const std::size_t lf = text.find('\n', found.bytes);
    if (lf == std::string::npos) break;
    const std::string line = text.substr(found.bytes, lf - found.bytes);
    if (line.size() > 510) break;
    const std::size_t cr = line.find('\r');
    if (cr != std::string::npos && cr != line.size() - 1) break;
    if (line.find('\x1a') != std::string::npos) break;
    if (rules.copying && line.find('\0') != std::string::npos) break;
    for (std::size_t at = found.bytes; at <= lf; ++at) {
      if (sieve_passes_at(text, at, sieve) &&
          (forms == nullptr || forms_hold_at(text, at, *forms))) {
        found.hit = at;
        found.hit_line_end = lf + 1;
        return found;
      }
    }
    ++found.lines;
    found.bytes = lf + 1;
  }
  return found;
}

// The same going on past each hit line, as far as room hits: the lines taken, where they end,
// and the hit lines noted.
struct ModelHits {
  std::int64_t lines = 0;
  std::size_t bytes = 0;
  std::vector<SiftedHit> hits;
};
ModelHits model_sift_hits(const std::string& text, const UnitSieve& sieve, const UnitForms* forms,
                          const PlainLineRules& rules, std::size_t room) {
  ModelHits taken;
  while (taken.hits.size() < room && taken.lines < rules.most_lines) {
    const std::string rest = text.substr(taken.bytes);
    const PlainLineRules left{rules.most_lines - taken.lines, rules.copying};
    const SiftedLines found = model_sift_lines(rest, sieve, forms, left);
    const std::int64_t lines_before = taken.lines + found.lines;
    taken.lines = lines_before;
    taken.bytes += found.bytes;
    if (!found.has_hit()) break;
    const std::size_t at = taken.bytes;
    taken.hits.push_back(
        {at, at + found.hit - found.bytes, at + found.hit_line_end - found.bytes, lines_before});
    ++taken.lines;
    taken.bytes = at + found.hit_line_end - found.bytes;
  }
  return taken;
}

std::size_t model_sift(const std::string& text, const UnitSieve& sieve) {
  for (std::size_t i = 0; i + sieve.span <= text.size(); ++i)
    if (sieve_passes_at(text, i, sieve)) return i;
  return text.size();
}

// The text where a reader's buffer would hold it: at a given distance from an aligned start,
// with bytes after it that must not count (LFs, so that a kernel looking too far would see
// line ends that are not there).
class Placed {
 public:
  Placed(const std::string& text, std::size_t shift)
      : storage_(shift + text.size() + DosTextReader::overread, '\n') {
    storage_.replace(shift, text.size(), text);
    data_ = storage_.data() + shift;
  }
  const char* data() const { return data_; }

 private:
  std::string storage_;
  const char* data_;
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i)
    out += text;
  return out;
}

std::string line_of(std::size_t length, const std::string& end = "\r\n") {
  return std::string(length, 'x') + end;
}

// The texts of plain lines and of lines that are not, with a sieve that passes nowhere.
TEST(SiftLines, PlainLinesUpToOneThatIsNot) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    PlainLineRules rules;
    std::int64_t lines;
    std::size_t bytes;
  };
  const PlainLineRules any{1000, false};
  const PlainLineRules copying{1000, true};
  const Case cases[] = {
      {"empty", "", any, 0, 0},
      {"no LF", "abc", any, 0, 0},
      {"CR LF lines", "ab\r\ncd\r\n", any, 2, 8},
      {"bare LFs", "ab\ncd\n", any, 2, 6},
      {"bare LF when copying", "ab\r\ncd\nef\r\n", copying, 3, 11},
      {"empty bare line when copying", "\n", copying, 1, 1},
      {"empty CR LF line when copying", "\r\n", copying, 1, 2},
      {"partial last line", "ab\r\ncd", any, 1, 4},
      {"NUL", "ab\r\nc\0d\r\nef\r\n"s, any, 3, 13},
      {"NUL when copying", "ab\r\nc\0d\r\nef\r\n"s, copying, 1, 4},
      {"NUL just before the LF when copying", "ab\r\ncd\0\r\nef\r\n"s, copying, 1, 4},
      {"CR inside", "ab\r\nc\rd\r\nef\r\n", any, 1, 4},
      {"two CRs", "ab\r\ncd\r\r\n", any, 1, 4},
      {"CR after LF", "ab\r\n\rcd\r\n", any, 1, 4},
      {"CR at the end", "ab\r\ncd\r", any, 1, 4},
      {"Ctrl-Z", "ab\r\nc\x1a\r\nef\r\n", any, 1, 4},
      {"at most two lines", "a\nb\nc\nd\n", {2, false}, 2, 4},
      {"at most none", "a\nb\n", {0, false}, 0, 0},
      // 64 lines of 4 bytes fill a block of 256.
      {"at most a block's lines", repeated("ab\r\n", 128), {64, false}, 64, 256},
      {"one line less", repeated("ab\r\n", 128), {63, false}, 63, 252},
      {"one line more", repeated("ab\r\n", 128), {65, false}, 65, 260},
      {"510 bytes before the LF", line_of(509) + "ab\r\n", any, 2, 515},
      {"511 bytes before the LF", line_of(510) + "ab\r\n", any, 0, 0},
      {"510 bytes, bare LF", line_of(510, "\n") + "ab\n", any, 2, 514},
      {"511 bytes, bare LF", line_of(511, "\n") + "ab\n", any, 0, 0},
      {"long line after short ones", "ab\r\n" + line_of(600) + "cd\r\n", any, 1, 4},
      {"long line without LF", "ab\r\n" + std::string(700, 'y'), any, 1, 4},
      {"long line after blocks", repeated("ab\r\n", 200) + line_of(600) + "cd\r\n", any, 200, 800},
      {"blocks after a line of two blocks", line_of(508) + repeated("ab\r\n", 200), any, 201, 1310},
      {"a line too long after blocks and a line",
       repeated("ab\r\n", 100) + line_of(300) + line_of(511) + repeated("ab\r\n", 100), any, 101,
       702},
      // A line that starts a block or more before the block of its LF is measured there.
      {"blocks after a line of a block and more", line_of(300) + repeated("ab\r\n", 200), any, 201,
       1102},
      {"a line of 510 bytes over blocks", line_of(509) + repeated("ab\r\n", 200), any, 201, 1311},
      {"a line of 511 bytes over blocks", repeated("ab\r\n", 100) + line_of(510) + "ab\r\n", any,
       100, 400},
      {"a line of 510 bytes from blocks on", repeated("ab\r\n", 100) + line_of(509) + "ab\r\n", any,
       102, 915},
      {"a line of 511 bytes, bare LF, over blocks",
       repeated("ab\n", 90) + line_of(511, "\n") + repeated("ab\n", 90), any, 90, 270},
      {"two lines over blocks", line_of(400) + line_of(450) + repeated("ab\r\n", 100), any, 102,
       1254},
  };
  const UnitSieve nowhere{{0, '\x01', '\x01'}, {0, '\x01', '\x01'}, 1};
  for (const LineKernels* kernels : all_kernels()) {
    for (const Case& c : cases) {
      const SiftedLines model = model_sift_lines(c.text, nowhere, nullptr, c.rules);
      EXPECT_EQ(model.lines, c.lines) << "model: " << c.name;
      EXPECT_EQ(model.bytes, c.bytes) << "model: " << c.name;
      for (std::size_t shift = 0; shift < 64; shift += 7) {
        const Placed placed(c.text, shift);
        const SiftedLines got =
            kernels->sift_lines(placed.data(), c.text.size(), nowhere, nullptr, c.rules);
        const std::string where =
            std::string(kernels->name) + ": " + c.name + ", shift " + std::to_string(shift);
        EXPECT_EQ(got.lines, c.lines) << where;
        EXPECT_EQ(got.bytes, c.bytes) << where;
        EXPECT_FALSE(got.has_hit()) << where;
      }
    }
  }
}

// Where the sieve passes: the lines before its line are taken, and its line too when it is
// plain and the rules leave room for it.
TEST(SiftLines, TheHitLine) {
  using namespace std::string_literals;
  struct Case {
    const char* name;
    std::string text;
    PlainLineRules rules;
    SiftedLines want;
  };
  const PlainLineRules any{1000, false};
  const PlainLineRules copying{1000, true};
  const std::size_t none = SiftedLines::no_hit;
  // "Q" then "z" two bytes on: the sieve of a unit "Q?z".
  const Case cases[] = {
      {"first line", "aQbz\r\ncd\r\n", any, {0, 0, 1, 6}},
      {"after two lines", "ab\r\ncd\r\nxQyz\r\nef\r\n", any, {2, 8, 9, 14}},
      {"first of two in a line", "aQbzQbz\r\n", any, {0, 0, 1, 9}},
      {"both bytes needed", "Qaaz\r\nQ z\r\n", any, {1, 6, 6, 11}},
      {"unit across the LF still passes", "abQ\nz\n", any, {0, 0, 2, 4}},
      {"no room for it", "ab\r\nQ z\r\n", {1, false}, {1, 4, none, 0}},
      {"room for it alone", "Q z\r\n", {1, false}, {0, 0, 0, 5}},
      {"its line not ended", "ab\r\nQ z", any, {1, 4, none, 0}},
      {"a CR after it", "ab\r\nQ z\rc\r\n", any, {1, 4, none, 0}},
      {"a Ctrl-Z after it", "ab\r\nQ z\x1a\r\n", any, {1, 4, none, 0}},
      {"a NUL after it", "ab\r\nQ z\0\r\n"s, any, {1, 4, 4, 10}},
      {"a NUL after it when copying", "ab\r\nQ z\0\r\n"s, copying, {1, 4, none, 0}},
      {"a bare LF after it when copying", "ab\r\nQ z\n", copying, {1, 4, 4, 8}},
      {"a CR before it", "ab\r\nc\rQ z\r\n", any, {1, 4, none, 0}},
      {"its line too long", "ab\r\n" + std::string(508, 'x') + "Q z\r\n", any, {1, 4, none, 0}},
      {"its line just short enough",
       "ab\r\n" + std::string(506, 'x') + "Q z\r\n",
       any,
       {1, 4, 510, 515}},
      {"after blocks of lines", repeated("ab\r\n", 100) + "Q z\r\n", any, {100, 400, 400, 405}},
      {"its line over chunks",
       "ab\r\n" + std::string(70, 'x') + "Q z" + std::string(130, 'y') + "\r\n",
       any,
       {1, 4, 74, 209}},
      {"the unit would run past the text", "ab\r\nxQy", any, {1, 4, none, 0}},
  };
  const UnitSieve q_z{{0, 'Q', 'Q'}, {2, 'z', 'z'}, 3};
  for (const LineKernels* kernels : all_kernels()) {
    for (const Case& c : cases) {
      const SiftedLines model = model_sift_lines(c.text, q_z, nullptr, c.rules);
      EXPECT_EQ(model.lines, c.want.lines) << "model: " << c.name;
      EXPECT_EQ(model.bytes, c.want.bytes) << "model: " << c.name;
      EXPECT_EQ(model.hit, c.want.hit) << "model: " << c.name;
      EXPECT_EQ(model.hit_line_end, c.want.hit_line_end) << "model: " << c.name;
      for (std::size_t shift = 0; shift < 64; shift += 9) {
        const Placed placed(c.text, shift);
        const SiftedLines got =
            kernels->sift_lines(placed.data(), c.text.size(), q_z, nullptr, c.rules);
        const std::string where =
            std::string(kernels->name) + ": " + c.name + ", shift " + std::to_string(shift);
        EXPECT_EQ(got.lines, c.want.lines) << where;
        EXPECT_EQ(got.bytes, c.want.bytes) << where;
        EXPECT_EQ(got.hit, c.want.hit) << where;
        EXPECT_EQ(got.hit_line_end, c.want.hit_line_end) << where;
      }
    }
  }
}

// Lines of many lengths around the chunk and block sizes, with a byte that needs care placed
// now and then and sieve bytes now and then, under rules that stop the run at any line.
TEST(SiftLines, RandomTextsAgainstTheModel) {
  Random random(20261224);
  for (const LineKernels* kernels : all_kernels()) {
    for (int round = 0; round < 4000; ++round) {
      std::string text;
      const std::size_t lines = random.below(40);
      const bool long_lines = random.below(4) == 0;
      const bool some_long = random.below(3) == 0;  // now and then one of a block or two
      const std::size_t sieve_bytes = random.below(3) == 0 ? 0 : 1 + random.below(300);
      for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t length = long_lines                          ? 500 + random.below(20)
                                   : some_long && random.below(6) == 0 ? 240 + random.below(300)
                                                                       : random.below(130);
        std::string line(length, 'a');
        for (char& c : line) {
          c = static_cast<char>('a' + random.below(26));
          if (sieve_bytes != 0 && random.below(sieve_bytes) == 0) c = "QzZ"[random.below(3)];
        }
        line += random.below(8) == 0 ? "\n" : "\r\n";
        text += line;
      }
      if (random.below(3) == 0 && !text.empty()) {
        static const char care[] = {'\0', '\r', '\n', '\r', '\x1a'};
        text[random.below(text.size())] = care[random.below(5)];
      }
      if (random.below(4) == 0) text += "tail";
      const PlainLineRules rules{
          static_cast<std::int64_t>(random.below(3) == 0 ? random.below(lines + 2) : 1000000),
          random.below(2) == 0};
      // Q and z (either case) a few bytes apart, or Q alone.
      const std::size_t apart = random.below(4);
      const UnitSieve sieve = random.below(4) == 0
                                  ? UnitSieve{{0, 'Q', 'Q'}, {0, 'Q', 'Q'}, 1 + apart}
                                  : UnitSieve{{0, 'Q', 'Q'}, {apart, 'z', 'Z'}, apart + 1};
      // Now and then the forms of a unit Q...Z (or Q... alone), every letter between them but q
      // and z standing for a, and z for Z.
      UnitForms forms;
      for (int byte = 0; byte < 256; ++byte)
        forms.compared[byte] = static_cast<unsigned char>(byte);
      for (char c = 'a'; c <= 'z'; ++c)
        forms.compared[static_cast<unsigned char>(c)] = 'a';
      forms.compared[static_cast<unsigned char>('q')] = 'q';
      forms.compared[static_cast<unsigned char>('z')] = 'Z';
      forms.count = 1;
      forms.length = sieve.span;
      for (std::size_t i = 0; i < sieve.span; ++i)
        forms.form[0][i] = 'a';
      forms.form[0][0] = 'Q';
      if (sieve.second.offset > 0) forms.form[0][sieve.second.offset] = 'Z';
      const UnitForms* checked = random.below(2) == 0 ? &forms : nullptr;
      const SiftedLines want = model_sift_lines(text, sieve, checked, rules);
      const Placed placed(text, random.below(64));
      const SiftedLines got =
          kernels->sift_lines(placed.data(), text.size(), sieve, checked, rules);
      const std::string where =
          std::string(kernels->name) + " round " + std::to_string(round) + ": " + escaped(text);
      ASSERT_EQ(got.lines, want.lines) << where;
      ASSERT_EQ(got.bytes, want.bytes) << where;
      ASSERT_EQ(got.hit, want.hit) << where;
      ASSERT_EQ(got.hit_line_end, want.hit_line_end) << where;

      // Going on past the hit lines, with room for a few of them or for many.
      const std::size_t room = random.below(2) == 0 ? 1 + random.below(3) : 64;
      const ModelHits want_hits = model_sift_hits(text, sieve, checked, rules, room);
      SiftedHit hits[64];
      const SiftedHits got_hits =
          kernels->sift_hits(placed.data(), text.size(), sieve, checked, rules, hits, room);
      const std::string with_room = where + ", room " + std::to_string(room);
      ASSERT_EQ(got_hits.lines, want_hits.lines) << with_room;
      ASSERT_EQ(got_hits.bytes, want_hits.bytes) << with_room;
      ASSERT_EQ(got_hits.count, want_hits.hits.size()) << with_room;
      for (std::size_t i = 0; i < got_hits.count; ++i) {
        const SiftedHit& hit = hits[i];
        const SiftedHit& wanted = want_hits.hits[i];
        ASSERT_EQ(hit.line, wanted.line) << with_room << ", hit " << i;
        ASSERT_EQ(hit.hit, wanted.hit) << with_room << ", hit " << i;
        ASSERT_EQ(hit.line_end, wanted.line_end) << with_room << ", hit " << i;
        ASSERT_EQ(hit.lines_before, wanted.lines_before) << with_room << ", hit " << i;
      }
    }
  }
}

// Going on past hit lines: several in a chunk, one over chunks, then the lines after them, up to
// a line that is not plain, the rules' most lines or the room for hits.
TEST(SiftHits, TheHitLinesInTurn) {
  struct Case {
    const char* name;
    std::string text;
    PlainLineRules rules;
    std::size_t room;
    std::int64_t lines;
    std::size_t bytes;
    std::vector<SiftedHit> hits;
  };
  const PlainLineRules any{1000, false};
  const std::string blocks = repeated("ab\r\n", 100);
  const Case cases[] = {
      {"none", "ab\r\ncd\r\n", any, 8, 2, 8, {}},
      {"three in a chunk",
       "Q z\r\nab\r\nQ z\r\nQ z\r\ncd\r\n",
       any,
       8,
       5,
       23,
       {{0, 0, 5, 0}, {9, 9, 14, 2}, {14, 14, 19, 3}}},
      {"room for two",
       "Q z\r\nab\r\nQ z\r\nQ z\r\ncd\r\n",
       any,
       2,
       3,
       14,
       {{0, 0, 5, 0}, {9, 9, 14, 2}}},
      {"one over chunks, then blocks",
       "ab\r\nx" + std::string(90, 'y') + "Q z\r\n" + blocks + "Q z\r\n",
       any,
       8,
       103,
       505,
       {{4, 95, 100, 1}, {500, 500, 505, 102}}},
      {"the rules' last line a hit line",
       "ab\r\nQ z\r\nQ z\r\n",
       {2, false},
       8,
       2,
       9,
       {{4, 4, 9, 1}}},
      {"a hit line that is not plain after one",
       "Q z\r\nab\r\nQ z\rc\r\nQ z\r\n",
       any,
       8,
       2,
       9,
       {{0, 0, 5, 0}}},
      {"a long line between",
       "Q z\r\n" + line_of(400) + blocks + "Q z\r\n",
       any,
       8,
       103,
       812,
       {{0, 0, 5, 0}, {807, 807, 812, 102}}},
  };
  const UnitSieve q_z{{0, 'Q', 'Q'}, {2, 'z', 'z'}, 3};
  for (const LineKernels* kernels : all_kernels()) {
    for (const Case& c : cases) {
      const ModelHits model = model_sift_hits(c.text, q_z, nullptr, c.rules, c.room);
      EXPECT_EQ(model.lines, c.lines) << "model: " << c.name;
      EXPECT_EQ(model.bytes, c.bytes) << "model: " << c.name;
      ASSERT_EQ(model.hits.size(), c.hits.size()) << "model: " << c.name;
      for (std::size_t shift = 0; shift < 64; shift += 9) {
        const Placed placed(c.text, shift);
        SiftedHit hits[8];
        const SiftedHits got =
            kernels->sift_hits(placed.data(), c.text.size(), q_z, nullptr, c.rules, hits, c.room);
        const std::string where =
            std::string(kernels->name) + ": " + c.name + ", shift " + std::to_string(shift);
        EXPECT_EQ(got.lines, c.lines) << where;
        EXPECT_EQ(got.bytes, c.bytes) << where;
        ASSERT_EQ(got.count, c.hits.size()) << where;
        for (std::size_t i = 0; i < got.count; ++i) {
          EXPECT_EQ(hits[i].line, c.hits[i].line) << where << ", hit " << i;
          EXPECT_EQ(hits[i].hit, c.hits[i].hit) << where << ", hit " << i;
          EXPECT_EQ(hits[i].line_end, c.hits[i].line_end) << where << ", hit " << i;
          EXPECT_EQ(hits[i].lines_before, c.hits[i].lines_before) << where << ", hit " << i;
          EXPECT_EQ(model.hits[i].line, c.hits[i].line) << "model: " << c.name << ", hit " << i;
        }
      }
    }
  }
}

TEST(Sift, TableOfSieves) {
  struct Case {
    const char* name;
    std::string text;
    UnitSieve sieve;
    std::size_t want;
  };
  const UnitSieve hayes{{2, 'Y', 'y'}, {0, 'H', 'h'}, 5};
  const Case cases[] = {
      {"empty text", "", hayes, 0},
      {"shorter than the unit", "hay", hayes, 3},
      {"at the start", "hayes", hayes, 0},
      {"other case", "xxHAyES", hayes, 2},
      {"unit would run past the end", "xxxxhay", hayes, 7},
      {"both bytes needed", "h_x_y_hxy..", hayes, 6},
      {"one byte twice", "abcdQ", {{0, 'Q', 'Q'}, {0, 'Q', 'Q'}, 1}, 4},
      {"blank or underscore", "ab_cd", {{1, ' ', '_'}, {0, 'b', 'b'}, 3}, 1},
      // A blank and an underscore differ in seven bits: the sieve passes every byte below 128.
      {"wide pair",
       "\xE9"
       "a",
       {{0, ' ', '_'}, {0, ' ', '_'}, 1},
       1},
      {"no wide pass above 127", "\xE9\xC4", {{0, ' ', '_'}, {0, ' ', '_'}, 1}, 2},
      {"past the first chunk", std::string(100, '.') + "hayes", hayes, 100},
      {"at the last place of a chunk", std::string(63, '.') + "hayes", hayes, 63},
      {"beyond the text (bytes after it are not looked at)", std::string(61, '.') + "hay", hayes,
       64},
  };
  for (const LineKernels* kernels : all_kernels()) {
    for (const Case& c : cases) {
      EXPECT_EQ(model_sift(c.text, c.sieve), c.want) << "model: " << c.name;
      for (std::size_t shift = 0; shift < 64; shift += 9) {
        std::string storage(shift, '.');
        storage += c.text;
        storage += "hayes" + std::string(DosTextReader::overread, 'h');  // must not count
        EXPECT_EQ(kernels->sift(storage.data() + shift, c.text.size(), c.sieve, nullptr), c.want)
            << kernels->name << ": " << c.name << ", shift " << shift;
      }
    }
  }
}

TEST(Sift, RandomTextsAgainstTheModel) {
  Random random(20261225);
  for (const LineKernels* kernels : all_kernels()) {
    for (int round = 0; round < 3000; ++round) {
      std::string text(random.below(300), ' ');
      for (char& c : text)
        c = "abAB_ \n"[random.below(7)];
      UnitSieve sieve;
      sieve.span = 1 + random.below(6);
      const auto pair = [&] {
        return BytePair{random.below(sieve.span),
                        static_cast<unsigned char>("abAB_ "[random.below(6)]),
                        static_cast<unsigned char>("abAB_ "[random.below(6)])};
      };
      sieve.first = pair();
      sieve.second = pair();
      const Placed placed(text, random.below(64));
      ASSERT_EQ(kernels->sift(placed.data(), text.size(), sieve, nullptr), model_sift(text, sieve))
          << kernels->name << " round " << round << ": " << escaped(text);
      std::size_t passes = 0;
      for (std::size_t at = 0; at < text.size(); ++at)
        passes += sieve_passes_at(text, at, sieve) ? 1 : 0;
      ASSERT_EQ(kernels->count_passes(placed.data(), text.size(), sieve), passes)
          << kernels->name << " round " << round << ": " << escaped(text);
    }
  }
}

// sift with forms: the first place where the sieve passes and a form holds, the forms and sieve
// taken from a place of the text (so that they are found there, and where the text repeats it).
TEST(Sift, WithFormsRandomTextsAgainstTheModel) {
  Random random(20261226);
  for (const LineKernels* kernels : all_kernels()) {
    for (int round = 0; round < 3000; ++round) {
      std::string text(random.below(300), ' ');
      for (char& c : text)
        c = "abAB_"[random.below(random.below(2) == 0 ? 2 : 5)];
      UnitForms forms;
      for (int byte = 0; byte < 256; ++byte)
        forms.compared[byte] = static_cast<unsigned char>(byte);
      forms.compared[static_cast<unsigned char>('A')] = 'a';  // a letter in either case
      forms.compared[static_cast<unsigned char>('B')] = 'b';
      forms.length = 1 + random.below(6);
      forms.count = 1 + static_cast<int>(random.below(2));
      for (int which = 0; which < forms.count; ++which) {
        const std::size_t from =
            text.size() > forms.length ? random.below(text.size() - forms.length) : 0;
        for (std::size_t i = 0; i < forms.length; ++i) {
          const char c = from + i < text.size() ? text[from + i] : 'a';
          forms.form[which][i] = static_cast<char>(forms.compared[static_cast<unsigned char>(c)]);
        }
      }
      // Every other round, one form compared in words (each of its places a byte in either case,
      // or an underscore).
      if (round % 2 == 0) {
        compare_in_words(forms);
        ASSERT_EQ(forms.in_words, forms.count == 1) << round;
      }
      // The sieve of the first form: two of its bytes, either case.
      const auto pair = [&](std::size_t offset) {
        const auto byte = static_cast<unsigned char>(forms.form[0][offset]);
        return BytePair{offset, byte, static_cast<unsigned char>(byte == '_' ? '_' : byte - 32)};
      };
      const UnitSieve sieve{pair(random.below(forms.length)), pair(random.below(forms.length)),
                            forms.length};
      std::size_t want = text.size();
      for (std::size_t at = 0; at < text.size() && want == text.size(); ++at)
        if (sieve_passes_at(text, at, sieve) && forms_hold_at(text, at, forms)) want = at;
      const Placed placed(text, random.below(64));
      ASSERT_EQ(kernels->sift(placed.data(), text.size(), sieve, &forms), want)
          << kernels->name << " round " << round << ": " << escaped(text);
    }
  }
}

// Forms compared in words: one form whose every place is held by one byte, or by two that
// differ in one bit; not two forms, nor a place held by a blank and an underscore.
TEST(CompareInWords, OnlyWhereEachPlaceIsAValueWithABitSet) {
  struct Case {
    const char* name;
    const char* form;
    bool fold_letters;
    bool blank_underscores;
    int count;
    bool in_words;
  };
  const Case cases[] = {
      {"digits", "9600", false, false, 1, true},
      {"letters either case", "MODEM", true, false, 1, true},
      {"letters as typed", "Modem", false, false, 1, true},
      {"longer than a word", "BULLETIN BOARD SYSTEMS", true, false, 1, true},
      {"an underscore as typed", "A_B", true, false, 1, true},
      {"a blank for a blank or an underscore", "A B", true, true, 1, false},
      {"two forms", "A_B", true, false, 2, false},
  };
  for (const Case& c : cases) {
    UnitForms forms;
    for (int byte = 0; byte < 256; ++byte) {
      unsigned char to = static_cast<unsigned char>(byte);
      if (c.fold_letters && byte >= 'a' && byte <= 'z') to = static_cast<unsigned char>(byte - 32);
      if (c.blank_underscores && byte == '_') to = ' ';
      forms.compared[byte] = to;
    }
    forms.length = std::strlen(c.form);
    forms.count = c.count;
    for (int which = 0; which < c.count; ++which)
      std::memcpy(forms.form[which], c.form, forms.length);
    compare_in_words(forms);
    EXPECT_EQ(forms.in_words, c.in_words) << c.name;
    if (!forms.in_words) continue;
    // Where the form stands in the text, and one byte changed anywhere in it.
    const std::string text = std::string("xx") + c.form + "yy";
    const auto byte_of = [&](char b) {
      return static_cast<unsigned char>(c.fold_letters ? b | 0x20 : b);
    };
    const UnitSieve sieve{{0, static_cast<unsigned char>(c.form[0]), byte_of(c.form[0])},
                          {0, static_cast<unsigned char>(c.form[0]), byte_of(c.form[0])},
                          forms.length};
    for (const LineKernels* kernels : all_kernels()) {
      const Placed placed(text, 3);
      EXPECT_EQ(kernels->sift(placed.data(), text.size(), sieve, &forms), 2u) << c.name;
      for (std::size_t i = 1; i < forms.length; ++i) {
        std::string changed = text;
        changed[2 + i] = '#';
        const Placed placed_changed(changed, 3);
        EXPECT_EQ(kernels->sift(placed_changed.data(), changed.size(), sieve, &forms),
                  changed.size())
            << c.name << " " << i;
      }
    }
  }
}

}  // namespace
}  // namespace quarl
