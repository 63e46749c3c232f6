// Costs of the console on a terminal during a scan: key_waiting once per line (headless, a
// quiet run on a terminal, the display on with its grid changing every line), the key decoder,
// a line shown in the full result pane and the painting of a refresh.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/headless_device.h"
#include "console/key_decoder.h"
#include "console/screen_painter.h"
#include "console/terminal_device.h"
#include "display/result_pane.h"
#include "display/screen_layout.h"
#include "platform/cp437.h"
#include "platform/standard_output.h"
#include "platform/terminal_charset.h"

namespace {

// A pseudo-terminal whose output is read away all along, so that painting never waits.
class DrainedPty {
 public:
  DrainedPty() {
    master_ = posix_openpt(O_RDWR | O_NOCTTY);
    grantpt(master_);
    unlockpt(master_);
    slave_ = open(ptsname(master_), O_RDWR | O_NOCTTY);
    struct winsize size {};
    size.ws_col = 80;
    size.ws_row = 25;
    ioctl(master_, TIOCSWINSZ, &size);
    reader_ = std::thread([this] {
      char buffer[4096];
      while (!stop_) {
        struct pollfd p = {master_, POLLIN, 0};
        if (poll(&p, 1, 10) > 0 && read(master_, buffer, sizeof buffer) <= 0) break;
      }
    });
  }
  ~DrainedPty() {
    stop_ = true;
    reader_.join();
    close(slave_);
    close(master_);
  }
  int slave() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> stop_{false};
  std::thread reader_;
};

void BM_KeyWaitingHeadless(benchmark::State& state) {
  quarl::StandardOutput out;
  quarl::HeadlessDevice device(out);
  quarl::Console con(device);
  for (auto _ : state)
    benchmark::DoNotOptimize(con.key_waiting());
}
BENCHMARK(BM_KeyWaitingHeadless);

void BM_KeyWaitingQuietTerminal(benchmark::State& state) {
  DrainedPty pty;
  quarl::TerminalDevice device(pty.slave());
  quarl::Console con(device);
  for (auto _ : state)
    benchmark::DoNotOptimize(con.key_waiting());
  state.counters["looks"] = static_cast<double>(device.looks());
  con.finish();
}
BENCHMARK(BM_KeyWaitingQuietTerminal);

// A line counter on the screen changes with every line, as a status area's would.
void BM_KeyWaitingDisplayChangingEveryLine(benchmark::State& state) {
  DrainedPty pty;
  quarl::TerminalDevice device(pty.slave());
  quarl::Console con(device);
  con.take_screen();
  long line = 0;
  for (auto _ : state) {
    con.move_cursor(70, 1);
    con.print("%ld", ++line);
    benchmark::DoNotOptimize(con.key_waiting());
  }
  state.counters["looks"] = static_cast<double>(device.looks());
  con.finish();
}
BENCHMARK(BM_KeyWaitingDisplayChangingEveryLine);

// The key decoder over a typed mix: letters, UTF-8 letters, cursor and function keys in the
// xterm, VT220, rxvt and Linux console forms, Alt with a key; each byte fed as it would come.
void BM_DecodeKeys(benchmark::State& state) {
  const std::string typed =
      "q\xc3\xa9\x1b[A\x1b[1;5C\x1b[15~\x1b[25~\x1bOP\x1b[[B\x1b[a\x1bOb\x1bx\x1b\x1b[D\x1b[Z"
      "\x1b[3$\x1b[5^\x1bOj\xe2\x96\x91";
  quarl::KeyDecoder decoder(quarl::KeyDialect::rxvt);
  long now = 0;
  int keys = 0;
  for (auto _ : state) {
    decoder.feed(typed, ++now);
    while (decoder.has_key())
      keys += decoder.take_key() >= 0 ? 1 : 0;
  }
  benchmark::DoNotOptimize(keys);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * typed.size()));
}
BENCHMARK(BM_DecodeKeys);

// A line written in the full result pane (rows 6 to 24): a carriage return, the line with its
// line end, and so a scroll of the pane. The argument tells the line end: a LF, as the lines the
// display shows have (the reader drops every CR), or CR LF, as text of the program's own does.
void BM_ShowLineInFullPane(benchmark::State& state) {
  quarl::StandardOutput out;
  quarl::HeadlessDevice device(out);
  quarl::Console con(device);
  con.take_screen();
  con.set_window(1, 6, 80, 24);
  con.move_cursor(1, 19);
  const std::string line = std::string(
                               "Hayes, 14 Brook Lane: the order of 12 March was sent on the "
                               "20th, by post.") +
                           (state.range(0) != 0 ? "\r\n" : "\n");
  for (auto _ : state) {
    con.write("\r");
    con.write(line);
    benchmark::DoNotOptimize(con.key_waiting());
  }
}
BENCHMARK(BM_ShowLineInFullPane)->ArgNames({"crlf"})->Arg(0)->Arg(1);

// A device that looks at the screen every so many polls, as a terminal refreshes every 33 ms,
// and finds no key.
class LookingDevice : public quarl::ConsoleDevice {
 public:
  explicit LookingDevice(long polls_per_look)
      : polls_per_look_(polls_per_look), polls_to_look_(polls_per_look) {}
  bool key_waiting(const quarl::ScreenView& screen) override {
    if (--polls_to_look_ == 0) {
      polls_to_look_ = polls_per_look_;
      benchmark::DoNotOptimize(screen.grid()[23][0]);
    }
    return false;
  }
  int read_key(const quarl::ScreenView&) override { return '\r'; }

 private:
  long polls_per_look_;
  long polls_to_look_;
};

// Lines of 40 to 120 bytes with their LF, of a few dozen lengths, so that the lengths do not
// repeat in a pattern short enough to be learnt.
std::vector<std::string> varied_lines() {
  const std::string text =
      "Hayes, 14 Brook Lane: the order of 12 March was sent on the 20th, by post, and came back "
      "unopened from the sorting office.";
  std::vector<std::string> lines;
  unsigned state = 12345;
  for (int i = 0; i < 61; ++i) {
    state = state * 1103515245u + 12345u;
    lines.push_back(text.substr(0, 40 + (state >> 16) % 81) + "\n");
  }
  return lines;
}

// Matching lines of varied lengths shown through the result pane once it is full, a poll after
// each, as the scan does with the display on: drawn one by one (an eager console), or held back
// and drawn only where they stay when the device looks (lazy). Arguments: lazy or not, polls
// between two looks at the screen, line numbers on or not.
void BM_ShowMatchInFullPane(benchmark::State& state) {
  const auto drawing =
      state.range(0) != 0 ? quarl::Console::Drawing::lazy : quarl::Console::Drawing::eager;
  LookingDevice device(state.range(1));
  quarl::Console con(device, quarl::CharsetChoice::cp437, drawing);
  quarl::Toggles toggles;
  toggles.line_numbers = state.range(2) != 0;
  quarl::ResultPane pane(con, toggles);
  con.take_screen();
  quarl::select_status_area(con);
  const std::vector<std::string> lines = varied_lines();
  std::int64_t number = 0;
  for (int i = 0; i < 40; ++i)
    benchmark::DoNotOptimize(pane.show_match(++number, lines[0]));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pane.show_match(++number, lines[next]));
    next = next + 1 == lines.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(con.key_waiting());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowMatchInFullPane)
    ->ArgNames({"lazy", "polls_per_look", "numbers"})
    ->Args({0, 1000, 0})
    ->Args({1, 1000, 0})
    ->Args({0, 1000, 1})
    ->Args({1, 1000, 1})
    ->Args({0, 30, 0})
    ->Args({1, 30, 0})
    ->Args({1, 1, 0});

// Matching lines handed to the result pane in bulk, as the fast path hands them with the pager
// off: batches of 400 lines of varied lengths, each line a run of its own (matches a few lines
// apart) or all in one run (matches one after the other), a poll and a look at the screen after
// each batch. Arguments: each line a run of its own or not, line numbers on or not.
void BM_ShowMatchesInFullPane(benchmark::State& state) {
  LookingDevice device(1);
  quarl::Console con(device);
  quarl::Toggles toggles;
  toggles.line_numbers = state.range(1) != 0;
  quarl::ResultPane pane(con, toggles);
  con.take_screen();
  quarl::select_status_area(con);
  const std::vector<std::string> lines = varied_lines();
  std::string text;
  for (int i = 0; i < 400; ++i)
    text += lines[static_cast<std::size_t>(i) % lines.size()];
  const bool apart = state.range(0) != 0;
  quarl::LineRuns runs;
  std::int64_t number = 0;
  for (auto _ : state) {
    runs.clear();
    std::size_t at = 0;
    for (int i = 0; i < 400; ++i) {
      const std::size_t end = text.find('\n', at) + 1;
      number += apart ? 7 : 1;
      runs.add(number, 1, std::string_view(text).substr(at, end - at));
      at = end;
    }
    pane.show_matches(runs);
    benchmark::DoNotOptimize(con.key_waiting());
  }
  state.SetItemsProcessed(state.iterations() * 400);
}
BENCHMARK(BM_ShowMatchesInFullPane)
    ->ArgNames({"apart", "numbers"})
    ->Args({1, 0})
    ->Args({0, 0})
    ->Args({1, 1})
    ->Args({0, 1});

// Lines of UTF-8 text of varied lengths, with accents, wide characters and a combining mark,
// so that most of them have a character of more than one byte.
std::vector<std::string> varied_utf8_lines() {
  const std::string text =
      "Andr\u00e9 Lu\u00eds, 14 Rua das Flores: o pedido de 12 de mar\u00e7o \u4e2d\u6587 "
      "foi enviado no dia 20, pelo correio, e voltou fechado da esta\u00e7\u00e3o. cafe\u0301";
  std::vector<std::string> lines;
  unsigned state = 12345;
  for (int i = 0; i < 61; ++i) {
    state = state * 1103515245u + 12345u;
    std::string line = text.substr(0, 40 + (state >> 16) % 81);
    while (!line.empty() && (static_cast<unsigned char>(line.back()) & 0xC0) == 0x80)
      line.pop_back();  // ends at a character's end, as a line read whole does
    if (!line.empty() && static_cast<unsigned char>(line.back()) >= 0xC0) line.pop_back();
    lines.push_back(line + "\n");
  }
  return lines;
}

// BM_ShowMatchInFullPane with UTF-8 lines on a console whose text is UTF-8. Arguments: lazy or
// not, polls between two looks at the screen.
void BM_ShowUtf8MatchInFullPane(benchmark::State& state) {
  const auto drawing =
      state.range(0) != 0 ? quarl::Console::Drawing::lazy : quarl::Console::Drawing::eager;
  LookingDevice device(state.range(1));
  quarl::Console con(device, quarl::CharsetChoice::utf8, drawing);
  quarl::Toggles toggles;
  quarl::ResultPane pane(con, toggles);
  con.take_screen();
  quarl::select_status_area(con);
  const std::vector<std::string> lines = varied_utf8_lines();
  std::int64_t number = 0;
  for (int i = 0; i < 40; ++i)
    benchmark::DoNotOptimize(pane.show_match(++number, lines[0]));
  std::size_t next = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pane.show_match(++number, lines[next]));
    next = next + 1 == lines.size() ? 0 : next + 1;
    benchmark::DoNotOptimize(con.key_waiting());
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ShowUtf8MatchInFullPane)
    ->ArgNames({"lazy", "polls_per_look"})
    ->Args({0, 1000})
    ->Args({1, 1000})
    ->Args({1, 30});

// The same on a terminal (a pseudo-terminal read away all along), which refreshes every 33 ms.
void BM_ShowMatchInFullPaneOnTerminal(benchmark::State& state) {
  const auto drawing =
      state.range(0) != 0 ? quarl::Console::Drawing::lazy : quarl::Console::Drawing::eager;
  DrainedPty pty;
  quarl::TerminalDevice device(pty.slave());
  quarl::Console con(device, quarl::CharsetChoice::cp437, drawing);
  quarl::Toggles toggles;
  {
    quarl::ResultPane pane(con, toggles);
    con.take_screen();
    quarl::select_status_area(con);
    const std::vector<std::string> lines = varied_lines();
    std::int64_t number = 0;
    std::size_t next = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(pane.show_match(++number, lines[next]));
      next = next + 1 == lines.size() ? 0 : next + 1;
      benchmark::DoNotOptimize(con.key_waiting());
    }
  }
  con.finish();
}
BENCHMARK(BM_ShowMatchInFullPaneOnTerminal)->ArgNames({"lazy"})->Arg(0)->Arg(1);

// A whole screen of shades in every colour, sent to a UTF-8 terminal (charset 0), to one of the
// C locale (1: every glyph a stand-in or of the line-drawing set) or of ISO-8859-1 (2: each
// glyph through iconv first).
void BM_PaintWholeScreen(benchmark::State& state) {
  constexpr const char* codesets[] = {"UTF-8", "ANSI_X3.4-1968", "ISO-8859-1"};
  const quarl::TerminalCharset charset(codesets[state.range(0)]);
  quarl::Grid grid{};
  for (int y = 0; y < quarl::screen_rows; ++y)
    for (int x = 0; x < quarl::screen_columns; ++x)
      grid[y][x] = quarl::Cell{quarl::cp437_glyph(static_cast<unsigned char>(0xB0 + (x + y) % 3)),
                               static_cast<unsigned char>((x / 8 + y) % 16)};
  quarl::ScreenPainter painter(true, &charset);
  for (auto _ : state) {
    painter.repaint_all();
    benchmark::DoNotOptimize(painter.paint({grid, 1, 24}).size());
  }
}
BENCHMARK(BM_PaintWholeScreen)->ArgNames({"charset"})->Arg(0)->Arg(1)->Arg(2);

void BM_PaintOneChangedCell(benchmark::State& state) {
  quarl::Grid grid{};
  quarl::ScreenPainter painter;
  painter.paint({grid, 1, 24});
  unsigned char digit = '0';
  for (auto _ : state) {
    grid[0][70].glyph = digit = digit == '9' ? '0' : static_cast<unsigned char>(digit + 1);
    benchmark::DoNotOptimize(painter.paint({grid, 1, 24}).size());
  }
}
BENCHMARK(BM_PaintOneChangedCell);

}  // namespace
