// The console that holds back what scrolls away, held against one that draws every write at
// once: the same writes, windows, moves, clears and reads go to both, and whatever can be read
// of the screen (the grid, cells, row texts, the cursor, the colour, the console's use, the
// bells, the screens at every key read and at the end) must be the same after every step. Once
// with random console operations, once through the result pane, as the scan shows its lines.
// And the console operations the laziness relies on: where a write takes the cursor, and the
// scroll by many rows.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <string>
#include <vector>

#include "cmdline/toggles.h"
#include "console/console.h"
#include "display/result_pane.h"
#include "display/screen_layout.h"
#include "display/status_area.h"
#include "platform_test_util.h"
#include "search/match_sink.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using platform_test::escaped;
using platform_test::Random;

// One console with a pane, drawing as told.
struct PaneSide {
  explicit PaneSide(Console::Drawing drawing, CharsetChoice charset = CharsetChoice::cp437)
      : con(device, charset, drawing), pane(con, toggles) {
    con.take_screen();
    select_status_area(con);
  }

  ScriptedDevice device;
  Console con;
  // Shows a line as the scan's sink does: at the pager's prompt the key waiting there is taken,
  // and ends the wait.
  void show(std::int64_t line_number, std::string_view line) {
    if (pane.show_match(line_number, line) == ResultPane::Shown::line) return;
    con.read_key();
    pane.next_page(line_number, line);
  }
  // The same for a failure of a run over several files.
  void show_failure(std::string_view name, std::string_view reason) {
    if (pane.show_failure(name, reason) == ResultPane::Shown::line) return;
    con.read_key();
    pane.next_page_with_failure(name, reason);
  }

  Toggles toggles;
  ResultPane pane;
};

// The glyphs a line is made of: text mostly, now and then a glyph below 14 or above 127.
char random_glyph(Random& random) {
  const std::size_t pick = random.below(30);
  if (pick == 0) return '\t';
  if (pick == 1) return static_cast<char>(0x80 + random.below(128));
  if (pick == 2) return '\x0e';
  return static_cast<char>('a' + random.below(26));
}

// What UTF-8 text is made of, besides the bytes of random_glyph: characters of two, three and
// four bytes, wide ones among them, marks, format characters and cut sequences.
const char* const utf8_pieces[] = {"\u00e9", "\u4e2d",   "\U0001F600", "\u0301",
                                   "\u200b", "\xE4\xB8", "\xFF",       "\u0416"};

// A line as the scan gives it, or worse: any length up to 511 bytes, or exactly 79, 80 or 160
// glyphs; a LF at its end or none (a piece, the input's last line, one cut at a NUL); now and
// then a BEL, BS or CR inside; for UTF-8 text, characters among the glyphs, as the bytes of a
// line hold them (so a piece may end in the middle of one).
std::string random_line(Random& random, bool utf8 = false) {
  std::size_t length;
  switch (random.below(8)) {
    case 0:
      length = 79;
      break;
    case 1:
      length = 80;
      break;
    case 2:
      length = 160;
      break;
    case 3:
      length = random.below(4);
      break;
    default:
      length = random.below(511);
      break;
  }
  std::string line;
  while (line.size() < length) {
    if (utf8 && random.below(6) == 0) {
      line += utf8_pieces[random.below(std::size(utf8_pieces))];
    } else {
      line.push_back(random_glyph(random));
    }
  }
  line.resize(length);
  const std::size_t controls = random.below(4) == 0 ? 1 + random.below(6) : 0;
  for (std::size_t i = 0; i < controls && !line.empty(); ++i)
    line[random.below(line.size())] = "\a\b\r"[random.below(3)];
  if (random.below(5) != 0 && line.size() < 511) line.push_back('\n');
  return line;
}

// Accepted plain lines in bulk, as the fast path hands them over: random lines without a CR
// but one just before the LF that each ends in, in one to three runs, numbered on from
// line_number with a gap between two runs.
struct BulkLines {
  BulkLines(Random& random, std::size_t count, std::int64_t& line_number, bool utf8) {
    const std::size_t run_count = 1 + random.below(3);
    for (std::size_t i = 0; i < count; ++i) {
      std::string line = random_line(random, utf8);
      std::erase(line, '\r');
      if (line.empty() || line.back() != '\n') line.push_back('\n');
      if (random.below(3) == 0) line.insert(line.size() - 1, "\r");
      texts[i * run_count / count] += line;
    }
    for (std::size_t run = 0; run < run_count; ++run) {
      const std::int64_t lines = std::count(texts[run].begin(), texts[run].end(), '\n');
      if (lines == 0) continue;
      line_number += 2;
      runs.add(line_number, lines, texts[run]);
      line_number += lines - 1;
    }
  }

  std::array<std::string, 3> texts;
  LineRuns runs;
};

// A trace of the steps so far, for the message when the two sides part.
class Steps {
 public:
  void add(const std::string& step) {
    text_ += step;
    text_ += "; ";
    if (text_.size() > 3000) text_.erase(0, text_.size() - 2000);
  }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::string grid_text(const Grid& grid) {
  std::string text;
  for (const auto& row : grid)
    for (const Cell& cell : row) {
      text += static_cast<char>(cell.glyph);
      text += static_cast<char>('A' + cell.colour);
    }
  return text;
}

void expect_same_screens(PaneSide& held, PaneSide& drawn, const Steps& steps) {
  ASSERT_EQ(grid_text(held.con.grid()), grid_text(drawn.con.grid())) << steps.text();
  const ScreenView a = held.con.view(), b = drawn.con.view();
  ASSERT_EQ(a.cursor_x, b.cursor_x) << steps.text();
  ASSERT_EQ(a.cursor_y, b.cursor_y) << steps.text();
  ASSERT_EQ(held.con.colour(), drawn.con.colour()) << steps.text();
}

struct PaneRunCase {
  const char* name;
  std::uint64_t seed;
  int steps;
  int reads_every;     // about one read of the screen in this many steps
  bool line_numbers;   // on at the start; flipped now and then in any case
  bool paging_at_all;  // the pager comes on now and then
  bool utf8 = false;   // the console's text is UTF-8
};

std::ostream& operator<<(std::ostream& os, const PaneRunCase& c) {
  return os << c.name;
}

class LazyPaneTest : public ::testing::TestWithParam<PaneRunCase> {};

TEST_P(LazyPaneTest, ShowsWhatDrawingEveryLineShows) {
  const PaneRunCase& c = GetParam();
  Random random(c.seed);
  const CharsetChoice charset = c.utf8 ? CharsetChoice::utf8 : CharsetChoice::cp437;
  PaneSide held(Console::Drawing::lazy, charset);
  PaneSide drawn(Console::Drawing::eager, charset);
  held.toggles.line_numbers = drawn.toggles.line_numbers = c.line_numbers;
  Steps steps;
  std::int64_t line_number = 0;
  std::string file_name;  // the file whose lines are shown, for both panes
  for (int step = 0; step < c.steps; ++step) {
    const std::size_t op = random.below(static_cast<std::size_t>(c.reads_every) + 8);
    if (op < 3) {
      // The status area, as the line counter and the indicators write it, in any colour.
      const int colour = static_cast<int>(random.below(16));
      const int column = 1 + static_cast<int>(random.below(70));
      const std::string digits = std::to_string(random.below(1000000));
      for (PaneSide* side : {&held, &drawn}) {
        select_status_area(side->con);
        side->con.set_colour(colour);
        side->con.move_cursor(column, 1 + static_cast<int>(column % 2));
        side->con.write(digits);
      }
      steps.add("status " + std::to_string(colour));
    } else if (op == 3 && random.below(8) == 0) {
      for (PaneSide* side : {&held, &drawn})
        side->toggles.line_numbers = !side->toggles.line_numbers;
      steps.add("L");
    } else if (op == 4 && c.paging_at_all && random.below(10) == 0) {
      for (PaneSide* side : {&held, &drawn})
        side->toggles.paging = !side->toggles.paging;
      steps.add("P");
    } else if (op == 5 && random.below(6) == 0) {
      // Writes over the pane's rows from outside it: the exit area, or the pane cleared.
      const bool exit_area = random.below(2) == 0;
      for (PaneSide* side : {&held, &drawn}) {
        if (exit_area) {
          clear_exit_area(side->con);
          side->con.write("\r\nbye");
        } else {
          select_result_pane(side->con);
          side->con.clear_window();
        }
        select_status_area(side->con);
      }
      steps.add(exit_area ? "exit area" : "pane cleared");
    } else if (op == 6 && random.below(4) == 0) {
      // In a run over several files: the next file's name to head its lines, or a failure.
      const std::string name =
          "dir/file" + std::to_string(random.below(100)) + (c.utf8 ? "\u4e2d" : "\x81");
      if (random.below(3) == 0) {
        for (PaneSide* side : {&held, &drawn}) {
          if (side->toggles.paging && side->device.keys_left() == 0)
            side->device.push_key(' ', LONG_MAX);
        }
        held.show_failure(name, "Permission denied");
        drawn.show_failure(name, "Permission denied");
        steps.add("failure");
      } else {
        file_name = name;  // the panes hold a view of it until the next heading
        held.pane.set_heading(file_name);
        drawn.pane.set_heading(file_name);
        steps.add("heading " + file_name);
      }
    } else if (op < 8 + static_cast<std::size_t>(c.reads_every) - 1) {
      // A line shown, or a run of them between two looks at the screen, one at a time or, with
      // the pager off, now and then in bulk.
      const std::size_t count = 1 + random.below(random.below(4) == 0 ? 400 : 20);
      if (!held.toggles.paging && random.below(3) == 0) {
        const BulkLines bulk(random, count, line_number, c.utf8);
        held.pane.show_matches(bulk.runs);
        drawn.pane.show_matches(bulk.runs);
        steps.add("bulk of " + std::to_string(count) + " to " + std::to_string(line_number));
        ASSERT_EQ(held.con.key_waiting(), drawn.con.key_waiting());
        ASSERT_EQ(held.device.bells(), drawn.device.bells()) << steps.text();
        continue;
      }
      for (std::size_t i = 0; i < count; ++i) {
        const std::string line = random_line(random, c.utf8);
        line_number += 1 + static_cast<std::int64_t>(random.below(3));
        for (PaneSide* side : {&held, &drawn}) {
          // A key for the pager's prompt, should one come; only a wait reads it.
          if (side->toggles.paging && side->device.keys_left() == 0)
            side->device.push_key(' ', LONG_MAX);
        }
        held.show(line_number, line);
        drawn.show(line_number, line);
        steps.add("show " + escaped(line));
      }
      // A poll between lines: the device may look, and here it does not.
      ASSERT_EQ(held.con.key_waiting(), drawn.con.key_waiting());
    } else {
      // A look at the screen, in one of the ways a device or test has.
      const std::size_t how = random.below(6);
      const int x = 1 + static_cast<int>(random.below(screen_columns));
      const int y = 1 + static_cast<int>(random.below(screen_rows));
      SCOPED_TRACE("step " + std::to_string(step) + " read " + std::to_string(how));
      switch (how) {
        case 0:
          ASSERT_EQ(held.con.cell(x, y), drawn.con.cell(x, y)) << steps.text();
          break;
        case 1:
          ASSERT_EQ(held.con.row_text(y), drawn.con.row_text(y)) << steps.text();
          break;
        case 2:
          ASSERT_EQ(held.con.used(), drawn.con.used()) << steps.text();
          break;
        case 3:
          ASSERT_TRUE(held.con.view().grid() == drawn.con.view().grid()) << steps.text();
          break;
        case 4:
          for (PaneSide* side : {&held, &drawn}) {
            side->device.push_key('a');
            side->con.read_key();
          }
          break;
        default:
          expect_same_screens(held, drawn, steps);
          break;
      }
      steps.add("read " + std::to_string(how));
    }
    ASSERT_EQ(held.device.bells(), drawn.device.bells()) << steps.text();
    if (::testing::Test::HasFatalFailure()) return;
  }
  const auto& a = held.device.screens_at_reads();
  const auto& b = drawn.device.screens_at_reads();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(grid_text(a[i].grid), grid_text(b[i].grid)) << "key read " << i;
    EXPECT_EQ(a[i].cursor_x, b[i].cursor_x) << "key read " << i;
    EXPECT_EQ(a[i].cursor_y, b[i].cursor_y) << "key read " << i;
  }
  expect_same_screens(held, drawn, steps);
  held.con.finish();
  drawn.con.finish();
  EXPECT_EQ(held.device.used_at_finish(), drawn.device.used_at_finish());
  EXPECT_EQ(held.device.bells(), drawn.device.bells());
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LazyPaneTest,
    ::testing::Values(PaneRunCase{"RareLooks", 1, 3000, 3, false, false},
                      PaneRunCase{"RareLooksNumbered", 2, 3000, 3, true, false},
                      PaneRunCase{"FrequentLooks", 3, 3000, 20, false, false},
                      PaneRunCase{"FrequentLooksNumbered", 4, 3000, 20, true, false},
                      PaneRunCase{"WithThePager", 5, 3000, 6, false, true},
                      PaneRunCase{"WithThePagerNumbered", 6, 3000, 6, true, true},
                      PaneRunCase{"Utf8RareLooks", 7, 3000, 3, false, false, true},
                      PaneRunCase{"Utf8FrequentLooksNumbered", 8, 3000, 20, true, false, true},
                      PaneRunCase{"Utf8WithThePager", 9, 3000, 6, false, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Lines that all scroll away between two looks: what stays is the last page's worth, drawn as
// every line would have left it; the line before those is gone, and its bell rang.
TEST(LazyPane, ManyLinesBetweenTwoLooksLeaveTheLastOnes) {
  for (const auto drawing : {Console::Drawing::lazy, Console::Drawing::eager}) {
    PaneSide side(drawing);
    for (int i = 1; i <= 1000; ++i) {
      const std::string line = "line " + std::to_string(i) + (i == 500 ? "\a\n" : "\n");
      ASSERT_EQ(side.pane.show_match(i, line), ResultPane::Shown::line);
    }
    EXPECT_EQ(side.device.bells(), 1);
    const Grid& grid = side.con.grid();
    for (int y = pane_top; y < pane_bottom; ++y) {
      const std::string expected = "line " + std::to_string(1000 - (pane_bottom - 1 - y));
      std::string text;
      for (const Cell& cell : grid[y - 1])
        text.push_back(static_cast<char>(cell.glyph));
      EXPECT_EQ(text.substr(0, text.find_last_not_of(' ') + 1), expected) << "row " << y;
    }
  }
}

// Lines that never leave their row (no LF, carriage returns inside) all stay on the pane, so
// the console's ring of held writes fills, by their count or by their bytes, and must make room
// without losing any.
struct FullRingCase {
  const char* name;
  std::size_t lines;
  std::size_t look_every;  // lines between two looks at the screen
  std::string (*line)(std::size_t i);
};

class FullRingTest : public ::testing::TestWithParam<FullRingCase> {};

TEST_P(FullRingTest, ShowsWhatDrawingEveryLineShows) {
  PaneSide held(Console::Drawing::lazy);
  PaneSide drawn(Console::Drawing::eager);
  for (std::size_t i = 0; i < GetParam().lines; ++i) {
    const std::string line = GetParam().line(i);
    ASSERT_EQ(held.pane.show_match(static_cast<std::int64_t>(i + 1), line),
              ResultPane::Shown::line);
    ASSERT_EQ(drawn.pane.show_match(static_cast<std::int64_t>(i + 1), line),
              ResultPane::Shown::line);
    if (i % GetParam().look_every == GetParam().look_every - 1) {
      ASSERT_EQ(grid_text(held.con.grid()), grid_text(drawn.con.grid())) << i;
    }
  }
  Steps steps;
  expect_same_screens(held, drawn, steps);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FullRingTest,
    ::testing::Values(
        // Short lines over one another: more lines than the ring holds.
        FullRingCase{"ManyShortLines", 500, 97,
                     [](std::size_t i) { return std::string(1 + i % 70, 'a' + i % 26); }},
        // Long lines folded onto one row by carriage returns: more bytes than it holds.
        FullRingCase{"LongLinesOnOneRow", 300, 97,
                     [](std::size_t i) {
                       std::string line;
                       while (line.size() < 500)
                         line += std::string(1 + (i + line.size()) % 60, 'A' + i % 26) + "\r";
                       return line;
                     }},
        // Long lines that scroll on: the bytes of the lines gone make room.
        FullRingCase{
            "LongLinesScrolling", 600, 43,
            [](std::size_t i) { return std::string(300 + i * 37 % 211, 'a' + i % 26) + "\n"; }},
        // Both, among lines that do move on.
        FullRingCase{"MixedWithLineFeeds", 3000, 97,
                     [](std::size_t i) {
                       if (i % 10 == 0) return std::string("moved on\n");
                       std::string line(i % 7 == 0 ? 500 : 1 + i % 40, 'a' + i % 26);
                       for (std::size_t at = 30; at < line.size(); at += 31)
                         line[at] = '\r';
                       return line;
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// trace_write against write itself: from any column, over any bytes, the rows moved, the
// column reached and the bells, for code page 437 text and UTF-8 text.
TEST(TraceWrite, TellsWhereWriteTakesTheCursor) {
  Random random(77);
  for (int round = 0; round < 20000; ++round) {
    const bool utf8 = round % 2 == 1;
    ScriptedDevice device;
    Console con(device, utf8 ? CharsetChoice::utf8 : CharsetChoice::cp437);
    const int width = random.below(3) == 0 ? 1 + static_cast<int>(random.below(80)) : 80;
    con.set_window(1, 1, width, screen_rows);
    const int column = 1 + static_cast<int>(random.below(static_cast<std::size_t>(width)));
    con.move_cursor(column, 1);
    std::string bytes(random.below(600), ' ');
    if (random.below(2) == 0) {
      // Glyphs only, as most lines are, up to a last byte of any kind.
      for (char& b : bytes)
        b = static_cast<char>(14 + random.below(242));
      if (!bytes.empty()) bytes.back() = "\n\r\b\ax\t"[random.below(6)];
      // Now and then one more among the last 17 bytes, where the last 16 are looked at.
      if (bytes.size() >= 2 && random.below(3) == 0) {
        const std::size_t back = 2 + random.below(std::min<std::size_t>(bytes.size() - 1, 17));
        if (back <= bytes.size()) bytes[bytes.size() - back] = "\n\r\b\a"[random.below(4)];
      }
    } else {
      for (char& b : bytes) {
        const std::size_t pick = random.below(40);
        b = pick == 0   ? '\n'
            : pick == 1 ? '\r'
            : pick == 2 ? '\b'
            : pick == 3 ? '\a'
                        : static_cast<char>(random.next());
      }
    }
    if (utf8) {  // characters put in at random places, so that some are cut
      for (std::size_t i = random.below(20); i > 0 && !bytes.empty(); --i) {
        const std::string piece = utf8_pieces[random.below(std::size(utf8_pieces))];
        bytes.replace(random.below(bytes.size()), 1, piece);
      }
    }
    const WriteTrace trace =
        trace_write(bytes, column, width, utf8 ? Charset::utf8 : Charset::cp437);
    con.write(bytes);
    SCOPED_TRACE((utf8 ? "utf-8, width " : "cp437, width ") + std::to_string(width) + ", column " +
                 std::to_string(column) + ": " + escaped(bytes));
    if (trace.rows < screen_rows) {
      ASSERT_EQ(con.cursor_row(), 1 + trace.rows);
    }
    ASSERT_EQ(con.cursor_column(), trace.column);
    ASSERT_EQ(device.bells(), trace.bells);
  }
}

struct TraceCase {
  const char* name;
  std::string bytes;
  int column;
  WriteTrace trace;
  Charset charset = Charset::cp437;
};

class TraceWriteCaseTest : public ::testing::TestWithParam<TraceCase> {};

std::string repeated(const std::string& text, int times) {
  std::string all;
  for (int i = 0; i < times; ++i)
    all += text;
  return all;
}

TEST_P(TraceWriteCaseTest, CountsRowsAsTheCursorMoves) {
  const TraceCase& c = GetParam();
  const WriteTrace trace = trace_write(c.bytes, c.column, screen_columns, c.charset);
  EXPECT_EQ(trace.rows, c.trace.rows);
  EXPECT_EQ(trace.column, c.trace.column);
  EXPECT_EQ(trace.bells, c.trace.bells);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TraceWriteCaseTest,
    ::testing::Values(
        TraceCase{"Empty", "", 5, {0, 5, 0}},
        TraceCase{"LineFeedKeepsColumn", "ab\n", 1, {1, 3, 0}},
        TraceCase{"SeventyNine", std::string(79, 'x') + "\n", 1, {1, 80, 0}},
        TraceCase{"EightyWrapsAtOnce", std::string(80, 'x'), 1, {1, 1, 0}},
        TraceCase{"EightyAndLineFeed", std::string(80, 'x') + "\n", 1, {2, 1, 0}},
        TraceCase{"OneSixty", std::string(160, 'x') + "\n", 1, {3, 1, 0}},
        TraceCase{"Piece", std::string(511, 'x'), 1, {6, 32, 0}},
        TraceCase{"CarriageReturnsStayOnTheRow", "abc\rdef\rg\n", 1, {1, 2, 0}},
        TraceCase{"BackspaceAfterWrapStays", std::string(80, 'x') + "\b", 1, {1, 1, 0}},
        TraceCase{"Bells", "\aa\a\n\a", 1, {1, 2, 3}},
        TraceCase{"FromLastColumn", "x", 80, {1, 1, 0}},
        TraceCase{"TabIsOneGlyphInCp437", "a\tb\n", 1, {1, 4, 0}},
        TraceCase{"TabToColumnNine", "a\tb\n", 1, {1, 10, 0}, Charset::utf8},
        TraceCase{"WideMovesOnFromTheLastColumn", "\u4e2d", 80, {1, 3, 0}, Charset::utf8},
        TraceCase{
            "FortyWideFillTheRow", repeated("\u4e2d", 40) + "\n", 1, {2, 1, 0}, Charset::utf8},
        TraceCase{"MarksTakeNoColumn", "e\u0301\u0323\n", 1, {1, 2, 0}, Charset::utf8},
        TraceCase{"CutSequenceTakesAColumnAByte", "ab\xE4\xB8", 1, {0, 5, 0}, Charset::utf8},
        TraceCase{"Cp437ByteForByte", "\u4e2d\u0301", 1, {0, 6, 0}}),
    [](const auto& info) { return std::string(info.param.name); });

// scroll_window(n) against n line feeds on the window's bottom row: the same cells, colours and
// blanks, the cursor where it was, the console used.
struct ScrollCase {
  const char* name;
  int left, top, right, bottom;
  int rows;
};

class ScrollWindowTest : public ::testing::TestWithParam<ScrollCase> {};

void fill_letters(Console& con) {
  con.set_window(1, 1, screen_columns, screen_rows);
  for (int y = 1; y <= screen_rows; ++y) {
    con.set_colour(y % 16);
    con.move_cursor(1, y);
    for (int x = 1; x <= (y == screen_rows ? 79 : 80); ++x)
      con.write(std::string(1, static_cast<char>('A' + (x + y) % 58)));
  }
}

TEST_P(ScrollWindowTest, ScrollsAsThatManyLineFeedsOnTheBottomRow) {
  const ScrollCase& c = GetParam();
  ScriptedDevice scrolled_device, fed_device;
  Console scrolled(scrolled_device), fed(fed_device);
  for (Console* con : {&scrolled, &fed}) {
    fill_letters(*con);
    // Scrolled before, so that the row map of a full-width window is turned already.
    con->set_window(c.left, c.top, c.right, c.bottom);
    con->move_cursor(1, c.bottom - c.top + 1);
    con->write("\n\n\nx");
    con->move_cursor(2, 1);
    con->set_colour(12);
  }
  scrolled.scroll_window(c.rows);
  fed.move_cursor(2, c.bottom - c.top + 1);
  for (int i = 0; i < c.rows; ++i)
    fed.write("\n");
  fed.move_cursor(2, 1);
  EXPECT_TRUE(scrolled.grid() == fed.grid());
  for (int y = 1; y <= screen_rows; ++y)
    EXPECT_EQ(scrolled.row_text(y), fed.row_text(y)) << "row " << y;
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x)
      ASSERT_EQ(scrolled.cell(x, y), fed.cell(x, y)) << x << "," << y;
  EXPECT_EQ(scrolled.cursor_column(), 2);
  EXPECT_EQ(scrolled.cursor_row(), 1);
  // And on from there: later writes land where they would.
  scrolled.write("after\nmore\n");
  fed.write("after\nmore\n");
  EXPECT_TRUE(scrolled.grid() == fed.grid());
}

INSTANTIATE_TEST_SUITE_P(Windows, ScrollWindowTest,
                         ::testing::Values(ScrollCase{"PaneNone", 1, 6, 80, 24, 0},
                                           ScrollCase{"PaneOne", 1, 6, 80, 24, 1},
                                           ScrollCase{"PaneSeven", 1, 6, 80, 24, 7},
                                           ScrollCase{"PaneAllButOne", 1, 6, 80, 24, 18},
                                           ScrollCase{"PaneHeight", 1, 6, 80, 24, 19},
                                           ScrollCase{"PaneMore", 1, 6, 80, 24, 45},
                                           ScrollCase{"WholeScreenTwo", 1, 1, 80, 25, 2},
                                           ScrollCase{"OneRowFullWidth", 1, 10, 80, 10, 3},
                                           ScrollCase{"NarrowOne", 11, 6, 20, 8, 1},
                                           ScrollCase{"NarrowTwo", 11, 6, 20, 8, 2},
                                           ScrollCase{"NarrowHeight", 11, 6, 20, 8, 3},
                                           ScrollCase{"NarrowMore", 11, 6, 20, 8, 10},
                                           ScrollCase{"AllButLastColumn", 1, 1, 79, 25, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ScrollWindow, IsUseOnlyWhenItScrolls) {
  ScriptedDevice device;
  Console con(device);
  con.scroll_window(0);
  EXPECT_FALSE(con.used());
  con.scroll_window(1);
  EXPECT_TRUE(con.used());
}

// A lazy console and an eager one, each on a device of its own, given the same operations.
struct Twins {
  explicit Twins(CharsetChoice charset = CharsetChoice::cp437)
      : lazy(lazy_device, charset, Console::Drawing::lazy),
        eager(eager_device, charset, Console::Drawing::eager) {}

  template <typename Operation>
  void both(Operation operation) {
    operation(lazy);
    operation(eager);
  }

  ScriptedDevice lazy_device;
  ScriptedDevice eager_device;
  Console lazy;
  Console eager;
};

// What can be seen of the two without reading the screen.
void expect_same_state(Twins& twins, const std::string& steps) {
  ASSERT_EQ(twins.lazy.cursor_column(), twins.eager.cursor_column()) << steps;
  ASSERT_EQ(twins.lazy.cursor_row(), twins.eager.cursor_row()) << steps;
  const ScreenView a = twins.lazy.view(), b = twins.eager.view();
  ASSERT_EQ(a.cursor_x, b.cursor_x) << steps;
  ASSERT_EQ(a.cursor_y, b.cursor_y) << steps;
  ASSERT_EQ(twins.lazy.colour(), twins.eager.colour()) << steps;
  ASSERT_EQ(twins.lazy.used(), twins.eager.used()) << steps;
  ASSERT_EQ(twins.lazy_device.bells(), twins.eager_device.bells()) << steps;
  ASSERT_EQ(twins.lazy_device.streamed(), twins.eager_device.streamed()) << steps;
}

// And the screen, which the lazy one draws what it holds for.
void expect_same_screen(Twins& twins, const std::string& steps) {
  expect_same_state(twins, steps);
  if (::testing::Test::HasFatalFailure()) return;
  ASSERT_EQ(grid_dump(twins.lazy.grid()), grid_dump(twins.eager.grid())) << steps;
  ASSERT_TRUE(twins.lazy.grid() == twins.eager.grid()) << steps;
}

// The result pane's window holds writes: nineteen line feeds from its top row scroll it once,
// then "drawn" and a bell go at its top-left in colour 3; the status area is active after, its
// cursor at (5, 2) in colour 9.
void hold_drawn_in_pane(Console& con) {
  select_result_pane(con);
  con.write(std::string(19, '\n'));
  con.move_cursor(1, 1);
  con.set_colour(3);
  con.write("drawn\a");
  select_status_area(con);
  con.move_cursor(5, 2);
  con.set_colour(9);
}

// What is held back is drawn before any read of the screen and before a write from another
// window that meets its rows, not before a write elsewhere, a move, a poll or a look at use;
// its bells rang when it was written. The console's window, cursor and colour stay as they were.
struct HeldDrawingCase {
  const char* name;
  void (*act)(Console& con);
  bool draws;
};

class HeldWritesTest : public ::testing::TestWithParam<HeldDrawingCase> {};

TEST_P(HeldWritesTest, AreDrawnBeforeTheScreenIsRead) {
  Twins twins;
  twins.both(hold_drawn_in_pane);
  ASSERT_TRUE(twins.lazy.holding_writes());
  EXPECT_EQ(twins.lazy_device.bells(), 1) << "held output rings when it is written";
  twins.both(GetParam().act);
  EXPECT_EQ(twins.lazy.holding_writes(), !GetParam().draws);
  EXPECT_EQ(twins.lazy_device.bells(), twins.eager_device.bells())
      << "held output rings when held, not when drawn";
  expect_same_screen(twins, GetParam().name);
  EXPECT_FALSE(twins.lazy.holding_writes());
  EXPECT_EQ(twins.lazy_device.bells(), twins.eager_device.bells());
}

INSTANTIATE_TEST_SUITE_P(
    Reads, HeldWritesTest,
    ::testing::Values(
        HeldDrawingCase{"WriteElsewhere", [](Console& c) { c.write("status"); }, false},
        HeldDrawingCase{"CursorAndColour",
                        [](Console& c) {
                          c.move_cursor(1, 1);
                          c.set_colour(2);
                          (void)c.view();
                        },
                        false},
        HeldDrawingCase{"Poll", [](Console& c) { (void)c.key_waiting(); }, false},
        HeldDrawingCase{"Grid", [](Console& c) { (void)c.grid(); }, true},
        HeldDrawingCase{"ViewGrid", [](Console& c) { (void)c.view().grid(); }, true},
        HeldDrawingCase{"Cell", [](Console& c) { (void)c.cell(1, 1); }, true},
        HeldDrawingCase{"RowText", [](Console& c) { (void)c.row_text(1); }, true},
        // Every write counts as use when it is given: use is known without drawing.
        HeldDrawingCase{"Used", [](Console& c) { (void)c.used(); }, false},
        // The device reads the final screen through its view, if at all (see ViewGrid).
        HeldDrawingCase{"Finish", [](Console& c) { c.finish(); }, false},
        HeldDrawingCase{"WriteIntoItsRows",
                        [](Console& c) {
                          c.set_window(1, 24, 80, 25);
                          c.write("x");
                        },
                        true},
        HeldDrawingCase{"ClearIntoItsRows",
                        [](Console& c) {
                          c.set_window(1, 1, 80, 25);
                          c.clear_window();
                        },
                        true},
        HeldDrawingCase{"WindowOnlySelected", [](Console& c) { c.set_window(1, 6, 80, 24); },
                        false},
        // Writes into the window held are held after what it holds.
        HeldDrawingCase{"WriteIntoTheWindowHeld",
                        [](Console& c) {
                          select_result_pane(c);
                          c.move_cursor(3, 19);
                          c.write("more\n\a");
                        },
                        false},
        HeldDrawingCase{"ScrollingWriteInANarrowWindow",
                        [](Console& c) {
                          c.set_window(1, 1, 79, 5);
                          c.write("\n\n\n\n\n\n");
                        },
                        false}),
    [](const auto& info) { return std::string(info.param.name); });

// Every writer's output stands over what was held where it writes: a write into the window held
// is held after what it holds, and any other writer there draws what is held first. Writing
// elsewhere leaves it held.
struct WriterCase {
  const char* name;
  void (*write)(Console& con);
  Cell top_left_of_pane;  // after the write into the pane
  bool holds_after;       // into the pane
};

std::ostream& operator<<(std::ostream& os, const WriterCase& c) {
  return os << c.name;
}

class WriterOverHeldTest : public ::testing::TestWithParam<WriterCase> {};

TEST_P(WriterOverHeldTest, WhereItWrites) {
  Twins twins;
  twins.both([](Console& con) {
    hold_drawn_in_pane(con);
    select_result_pane(con);
    con.set_colour(12);
  });
  twins.both(GetParam().write);
  EXPECT_EQ(twins.lazy.holding_writes(), GetParam().holds_after);
  EXPECT_EQ(twins.lazy.cell(1, 6), GetParam().top_left_of_pane) << "the write is on top";
  expect_same_screen(twins, GetParam().name);
}

TEST_P(WriterOverHeldTest, NotElsewhere) {
  Twins twins;
  twins.both(hold_drawn_in_pane);
  twins.both(GetParam().write);
  EXPECT_TRUE(twins.lazy.holding_writes());
  EXPECT_EQ(twins.lazy.cell(1, 6), (Cell{'d', 3})) << "drawn when the screen is read";
  expect_same_screen(twins, GetParam().name);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, WriterOverHeldTest,
    ::testing::Values(
        WriterCase{"Write", [](Console& c) { c.write("W"); }, Cell{'W', 12}, true},
        WriterCase{"WriteGlyphs", [](Console& c) { c.write_glyphs("W"); }, Cell{'W', 12}, true},
        WriterCase{"WriteLines", [](Console& c) { c.write_lines("W\n"); }, Cell{'W', 12}, true},
        WriterCase{"Print", [](Console& c) { c.print("%c", 'W'); }, Cell{'W', 12}, true},
        WriterCase{"PrintEchoing", [](Console& c) { c.print_echoing("%s!", "W"); }, Cell{'W', 12},
                   true},
        WriterCase{"ClearWindow", [](Console& c) { c.clear_window(); }, Cell{' ', 12}, false},
        WriterCase{"ClearToLineEnd", [](Console& c) { c.clear_to_line_end(); }, Cell{' ', 12},
                   false},
        // The held "drawn" scrolls off the pane's top row.
        WriterCase{"ScrollWindow", [](Console& c) { c.scroll_window(1); }, Cell{' ', 7}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HeldWrites, LeaveWindowCursorAndColourAsTheyWere) {
  ScriptedDevice device;
  Console con(device);
  hold_drawn_in_pane(con);
  (void)con.grid();
  EXPECT_FALSE(con.holding_writes());
  EXPECT_EQ(con.cursor_column(), 5);
  EXPECT_EQ(con.cursor_row(), 2);
  EXPECT_EQ(con.colour(), 9);
  con.write("z");
  EXPECT_EQ(con.cell(5, 4).glyph, 'z');
  EXPECT_EQ(con.cell(1, 6), (Cell{'d', 3}));
}

// The writes held were traced in the character set they came in: choosing another draws them.
TEST(HeldWrites, AreDrawnInTheirCharacterSetWhenItIsChosen) {
  Twins twins(CharsetChoice::by_text);
  twins.both([](Console& con) {
    select_result_pane(con);
    con.write(std::string(30, '\n') + "\u4e2d\u0301x\n");
  });
  ASSERT_TRUE(twins.lazy.holding_writes());
  twins.both([](Console& con) { con.choose_charset_by("\xff not UTF-8"); });
  EXPECT_FALSE(twins.lazy.holding_writes());
  ASSERT_EQ(twins.lazy.charset(), Charset::cp437);
  twins.both([](Console& con) { con.write("\u4e2d\n"); });
  expect_same_screen(twins, "charset chosen");
}

// ----- Random operations, the lazy console against the eager one -------------------------------

// The windows the operations choose among: the display's areas, which are as wide as the screen
// and meet in part, rows of one and of many, narrow ones, and a few that do not fit the screen.
constexpr Window operation_windows[] = {{1, 1, 80, 25},  {1, 6, 80, 24},  {1, 3, 80, 4},
                                        {1, 24, 80, 25}, {1, 10, 80, 10}, {1, 1, 80, 5},
                                        {1, 6, 80, 24},  {10, 6, 70, 24}, {1, 1, 79, 25},
                                        {5, 24, 40, 24}, {0, 6, 80, 24},  {1, 20, 80, 19}};

// Bytes of text: mostly letters and line feeds, so that full windows scroll often, with the
// other controls, glyphs above 127 and pieces of UTF-8 mixed in.
std::string random_text(Random& random, std::size_t length) {
  std::string text;
  while (text.size() < length) {
    const std::size_t pick = random.below(40);
    if (pick < 6) {
      text.push_back('\n');
    } else if (pick < 8) {
      text.push_back("\r\b\a\t"[random.below(4)]);
    } else if (pick < 10) {
      text.push_back(static_cast<char>(random.next()));
    } else if (pick < 13) {
      text += utf8_pieces[random.below(std::size(utf8_pieces))];
    } else {
      text.push_back(static_cast<char>('a' + random.below(26)));
    }
  }
  return text;
}

// Whole lines for write_lines: short ones, long ones that wrap, a CR before the LF now and then.
std::string random_lines(Random& random) {
  std::string lines;
  for (std::size_t count = random.below(4) == 0 ? random.below(200) : random.below(30); count > 0;
       --count) {
    std::string line = random_text(random, random.below(random.below(5) == 0 ? 300 : 60));
    std::erase(line, '\n');
    if (random.below(4) == 0) line.push_back('\r');
    lines += line + "\n";
  }
  return lines;
}

struct LazyRunCase {
  const char* name;
  CharsetChoice charset;
  std::uint64_t seed;
  int reads_every;  // about one read of the screen in this many steps
};

std::ostream& operator<<(std::ostream& os, const LazyRunCase& c) {
  return os << c.name;
}

class LazyConsoleTest : public ::testing::TestWithParam<LazyRunCase> {};

TEST_P(LazyConsoleTest, LeavesWhatDrawingEveryWriteLeaves) {
  const LazyRunCase& c = GetParam();
  Random random(c.seed);
  Twins twins(c.charset);
  std::string steps;
  int steps_holding = 0;
  for (int step = 0; step < 20000; ++step) {
    const std::size_t op = random.below(20 + static_cast<std::size_t>(c.reads_every));
    std::string done;
    if (op < 2) {
      const Window& w = operation_windows[random.below(std::size(operation_windows))];
      twins.both([&w](Console& con) { con.set_window(w.left, w.top, w.right, w.bottom); });
      done = "window " + std::to_string(w.top) + "-" + std::to_string(w.bottom);
    } else if (op < 4) {
      const int x = static_cast<int>(random.below(screen_columns + 2));
      const int y = static_cast<int>(random.below(screen_rows + 2));
      twins.both([x, y](Console& con) { con.move_cursor(x, y); });
      done = "move";
    } else if (op < 10) {
      const std::string text = random_text(random, random.below(random.below(8) == 0 ? 2000 : 120));
      twins.both([&text](Console& con) { con.write(text); });
      done = "write " + escaped(text);
    } else if (op < 11) {
      const std::string text = random_text(random, random.below(40));
      twins.both([&text](Console& con) { con.write_glyphs(text); });
      done = "glyphs " + escaped(text);
    } else if (op < 12) {
      const std::string lines = random_lines(random);
      twins.both([&lines](Console& con) { con.write_lines(lines); });
      done = "lines " + escaped(lines.substr(0, 200));
    } else if (op < 14) {
      // Blocks of lines numbered with gaps between them, under numbering or not; a heading of
      // its own now and then.
      std::array<std::string, 4> texts;
      std::array<LineBlock, 4> blocks;
      std::int64_t number = static_cast<std::int64_t>(random.below(100000));
      for (std::size_t i = 0; i < blocks.size(); ++i) {
        texts[i] = random.below(3) == 0 ? std::string() : random_lines(random);
        const auto count = std::count(texts[i].begin(), texts[i].end(), '\n');
        number += static_cast<std::int64_t>(random.below(5));
        // A block without a BEL may say so (its bells then go unlooked for).
        const bool without_bells = texts[i].find('\a') == std::string::npos && random.below(2) == 0;
        blocks[i] = {texts[i], number, number + count - 1, without_bells};
        number += count;
      }
      const LineNumbering numbering{
          random.below(4) == 0 ? "\a#" : "@line: ", random.below(4) == 0 ? "\t\n" : "\n\r",
          static_cast<int>(random.below(16)), static_cast<int>(random.below(16))};
      const std::size_t how = random.below(3);
      twins.both([&](Console& con) {
        if (how == 0) {
          con.write_number_line(numbering, number);
        } else {
          con.write_lines(blocks, how == 1 ? &numbering : nullptr);
        }
      });
      done = "blocks " + std::to_string(how);
    } else if (op < 15) {
      const std::string name = random_text(random, random.below(20));
      twins.both([&name](Console& con) { con.print_echoing("\r%s!\n", name); });
      done = "echo";
    } else if (op < 16) {
      twins.both([](Console& con) { con.clear_window(); });
      done = "clear";
    } else if (op < 17) {
      twins.both([](Console& con) { con.clear_to_line_end(); });
      done = "clear to line end";
    } else if (op < 18) {
      const int rows = static_cast<int>(random.below(30));
      twins.both([rows](Console& con) { con.scroll_window(rows); });
      done = "scroll " + std::to_string(rows);
    } else if (op < 19) {
      const int colour = static_cast<int>(random.below(32));
      twins.both([colour](Console& con) { con.set_colour(colour); });
      done = "colour";
    } else if (op < 20) {
      // The display takes the screen (writes stop going to the stream), or the character set
      // is chosen by a first text, either of them once.
      if (!twins.lazy.showing_display()) {
        twins.both([](Console& con) { con.take_screen(); });
      } else if (twins.lazy.charset_pending()) {
        const bool utf8 = random.below(2) == 0;
        twins.both([utf8](Console& con) { con.choose_charset_by(utf8 ? "text" : "\xff"); });
      }
      done = "display or charset";
    } else {
      // A read, in one of the ways a device or test has.
      const int x = 1 + static_cast<int>(random.below(screen_columns));
      const int y = 1 + static_cast<int>(random.below(screen_rows));
      switch (random.below(4)) {
        case 0:
          ASSERT_EQ(twins.lazy.cell(x, y), twins.eager.cell(x, y)) << steps;
          break;
        case 1:
          ASSERT_EQ(twins.lazy.row_text(y), twins.eager.row_text(y)) << steps;
          break;
        case 2:
          ASSERT_TRUE(twins.lazy.view().grid() == twins.eager.view().grid()) << steps;
          break;
        default:
          expect_same_screen(twins, steps);
          break;
      }
      done = "read";
    }
    steps += done + "; ";
    if (steps.size() > 4000) steps.erase(0, steps.size() - 3000);
    SCOPED_TRACE("step " + std::to_string(step));
    expect_same_state(twins, steps);
    if (::testing::Test::HasFatalFailure()) return;
    if (twins.lazy.holding_writes()) ++steps_holding;
  }
  expect_same_screen(twins, steps);
  EXPECT_GT(steps_holding, 20000 / 10) << "the lazy console held writes back";
}

INSTANTIATE_TEST_SUITE_P(
    Runs, LazyConsoleTest,
    ::testing::Values(LazyRunCase{"Cp437RareReads", CharsetChoice::cp437, 11, 1},
                      LazyRunCase{"Cp437FrequentReads", CharsetChoice::cp437, 12, 10},
                      LazyRunCase{"Utf8RareReads", CharsetChoice::utf8, 13, 1},
                      LazyRunCase{"Utf8FrequentReads", CharsetChoice::utf8, 14, 10},
                      LazyRunCase{"ChosenByText", CharsetChoice::by_text, 15, 2},
                      LazyRunCase{"ChosenByTextOtherSeed", CharsetChoice::by_text, 16, 2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarl
