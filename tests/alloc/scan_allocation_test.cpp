// The scan loop allocates nothing and makes no system call per line: whole runs of the program,
// in this process, over 200,000 lines of every kind, with the display and without, with keys
// during the scan and at the pager's prompt, writing files, on both scan paths. The input comes
// through a FIFO, so that the loop's first and last acts, the first read of the input and the
// read that finds its end, mark where the counting begins and ends (scan_watch.h).

#include <algorithm>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "console/console.h"
#include "console/terminal_device.h"
#include "fifo_feeder.h"
#include "frame/run.h"
#include "key_script_device.h"
#include "platform/dos_text_writer.h"
#include "platform/standard_output.h"
#include "platform/terminal_charset.h"
#include "run_support.h"
#include "scan_watch.h"
#include "shown_bytes_drain.h"
#include "support/compressors.h"
#include "terminal_pty.h"

namespace quarl::alloc_test {
namespace {

using platform_test::Random;
using run_test::ArgumentVector;
using run_test::InDirectory;
using run_test::TempDir;
using run_test::write_file;

constexpr long input_lines = 200'000;

// Filler words; "Concatenate" and "dogma" hold the units without being whole words of them.
const char* const filler_words[] = {"the",    "quick",  "brown",       "fox",   "jumps",
                                    "over",   "lazy",   "river",       "stone", "table",
                                    "window", "garden", "Concatenate", "dogma"};

void add_words(std::string& line, Random& random, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!line.empty()) line += ' ';
    line += filler_words[random.below(std::size(filler_words))];
  }
}

// A line longer than a piece, of a length around the piece edges now and then.
void make_long(std::string& line, Random& random) {
  static const std::size_t lengths[] = {510, 511, 512, 1022, 1023};
  const std::size_t length =
      random.below(3) == 0 ? lengths[random.below(std::size(lengths))] : 520 + random.below(1200);
  while (line.size() < length)
    add_words(line, random, 1);
  line.resize(length);
  if (random.below(2) == 0) line.replace(length - 10, 3, "cat");  // in the last piece
}

// One line of the kinds a big file holds: plain words, the units in several cases, both
// units, the exclusion unit, the underscore unit, a long line, a NUL, a CR inside, nothing.
std::string mixed_line(Random& random) {
  std::string line;
  add_words(line, random, random.below(12));
  switch (random.below(24)) {
    case 0:
    case 1:
      line += " cat";
      break;
    case 2:
      line.insert(0, "Cat ");
      break;
    case 3:
      line += " CAT";
      break;
    case 4:
    case 5:
      line += " dog";
      break;
    case 6:
      line += " cat and dog";
      break;
    case 7:
      line += " bird with a cat";
      break;
    case 8:
      line += " bird";
      break;
    case 9:
      line += random.below(2) ? " red hot dog" : " red_hot_dog";
      break;
    case 10:
      make_long(line, random);
      break;
    case 11:
      line += std::string_view(" cat\0dog", 8);  // a NUL ends the line's text
      break;
    case 12:
      line += " ca\rt";  // the CR is dropped on reading: "cat"
      break;
    case 13:
      line.clear();
      break;
    default:
      break;
  }
  line += random.below(10) == 0 ? "\n" : "\r\n";
  return line;
}

// The same input for every run, ending with a line end, so that the read after the last line
// is the one that finds the end.
const std::string& mixed_input() {
  static const std::string input = [] {
    Random random(20240611);
    std::string text;
    for (long i = 0; i < input_lines; ++i)
      text += mixed_line(random);
    return text;
  }();
  return input;
}

// Keys during the scan at lines spread over the input.
std::vector<ScanKey> keys_at(std::string_view codes) {
  std::vector<ScanKey> keys;
  const long step = input_lines / static_cast<long>(codes.size() + 1);
  for (std::size_t i = 0; i < codes.size(); ++i)
    keys.push_back({codes[i], step * static_cast<long>(i + 1)});
  return keys;
}

struct ScanCase {
  const char* name;
  std::vector<std::string> args;  // besides /i
  std::string scan_keys;          // C, W, L, P, K and others, spread over the scan
  std::string wait_keys;          // at the pager's prompt, then blanks
  bool capture_exists = false;    // quarl.cap is there before the run
};

const ScanCase scan_cases[] = {
    {"PagerWithKeysAtThePrompt", {"/scat", "/p"}, "", "LWCLWC"},
    {"KeysDuringTheScanWithCapture", {"/scat", "/k"}, "CWLPKKPCWL", "KLK"},
    {"OutputFileWithLineNumbersAndHold", {"/scat", "/oout.txt", "/l"}, "KWKLCK", ""},
    {"AppendFileTwoUnitsWholeWords", {"/scat", "/sdog", "/aout.txt", "/w"}, "WCWL", ""},
    {"Exclusion", {"/scat", "/nbird", "/l"}, "CLW", ""},
    {"ExclusionOnly", {"/nbird"}, "LC", ""},
    {"UnderscoreUnitCaseSensitive", {"/sred_hot_dog", "/c", "/oout.txt"}, "CC", ""},
    {"QuietOutputFile", {"/q", "/scat", "/sdog", "/oout.txt"}, "CWLPK", ""},
    {"QuietExclusionOnly", {"/q", "/nbird", "/oout.txt"}, "C", ""},
    {"QuietCaptureWithLineNumbers", {"/q", "/k", "/scat", "/l"}, "WL", ""},
    {"FirstKPressCreatesTheCaptureFile", {"/scat", "/l"}, "LKKK", "", false},
    {"FirstKPressAppendsToTheCaptureFile", {"/scat"}, "KK", "", true},
};

// The same runs on the terminal device, as the program shows its display, with its keys typed
// before the run; the pager is left out, as nobody types at its prompt.
const ScanCase terminal_cases[] = {
    {"Display", {"/scat", "/l"}, "CW", ""},
    {"DisplayTwoUnitsOutputFile", {"/scat", "/sdog", "/oout.txt"}, "WK", ""},
    {"DisplayExclusionOnly", {"/nbird"}, "L", ""},
    {"QuietOutputFile", {"/q", "/scat", "/oout.txt"}, "C", ""},
};

struct WatchedRun {
  ScanCounts counts;
  int code = -1;
  bool fed = false;  // the FIFO's writer got every byte of the input out
};

// Runs the program over the mixed input (or the bytes given), through a FIFO, on the console
// device, in a fresh directory, and tells what the scan did from the read after reads_before.
WatchedRun run_watched(const ScanCase& scan_case, ScanPath path, Console& con,
                       std::string_view bytes = mixed_input(), int reads_before = 0) {
  TempDir dir;
  if (scan_case.capture_exists) write_file(dir.file("quarl.cap"), "an earlier run\r\n");
  const std::string input = dir.file("input.txt");
  FifoFeeder feeder(input, bytes);
  std::vector<std::string> args = scan_case.args;
  args.push_back("/i" + input);
  ArgumentVector vector(args);
  StandardOutput out;
  WatchedRun run;
  {
    InDirectory in(dir.path());
    watch_scan_of(input.c_str(), reads_before);
    run.code = run_quarl(vector.argc(), vector.argv(), con, out, path);
    run.counts = stop_watching();
  }
  run.fed = run.counts.ended && feeder.wrote_everything();
  return run;
}

// The sizes of the blocks allocated, as far as they were kept.
std::vector<std::size_t> sizes_of(const ScanCounts& counts) {
  const long kept = std::min<long>(counts.allocations, ScanCounts::sizes_kept);
  return {counts.sizes, counts.sizes + kept};
}

void expect_allocations_and_calls(const WatchedRun& run) {
  ASSERT_EQ(run.code, 0);
  ASSERT_TRUE(run.counts.began && run.counts.ended) << "the scan was not seen";
  EXPECT_TRUE(run.fed);
  EXPECT_EQ(run.counts.allocations, 0)
      << "sizes of the first blocks: " << ::testing::PrintToString(sizes_of(run.counts));
  EXPECT_EQ(run.counts.frees, 0);
  // Reads and writes go a buffer at a time: a call per line would make hundreds of thousands.
  EXPECT_LT(run.counts.reads + run.counts.writes, input_lines / 20)
      << "reads " << run.counts.reads << ", writes " << run.counts.writes;
}

using CaseAndPath = std::tuple<std::size_t, ScanPath>;

std::string path_name(ScanPath path) {
  return path == ScanPath::fast ? "Fast" : "Plain";
}

class ScanAllocationTest : public ::testing::TestWithParam<CaseAndPath> {};

TEST_P(ScanAllocationTest, AllocationsAndSystemCallsOfTheScanLoop) {
  const ScanCase& scan_case = scan_cases[std::get<0>(GetParam())];
  KeyScriptDevice device(keys_at(scan_case.scan_keys), scan_case.wait_keys);
  Console con(device);
  const WatchedRun run = run_watched(scan_case, std::get<1>(GetParam()), con);

  expect_allocations_and_calls(run);
  EXPECT_GE(device.polls(), input_lines);  // every line was scanned, each long one in pieces
  EXPECT_EQ(device.scan_keys_left(), 0u);  // every key came during the scan
  EXPECT_EQ(device.wait_keys_left(), 0u);  // and every one for the prompt at a prompt
  if (!scan_case.wait_keys.empty()) {
    EXPECT_GT(device.waits(), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Runs, ScanAllocationTest,
                         ::testing::Combine(::testing::Range<std::size_t>(0, std::size(scan_cases)),
                                            ::testing::Values(ScanPath::fast, ScanPath::per_line)),
                         [](const ::testing::TestParamInfo<CaseAndPath>& info) {
                           return scan_cases[std::get<0>(info.param)].name +
                                  path_name(std::get<1>(info.param));
                         });

// The mixed input compressed in three streams of the format, as logrotate's and `cat a.gz b.gz`'s
// files hold them. Its decompressor is made, and has its state for the first stream, at the
// first read, which tells the format; the scan then allocates nothing, the later streams
// included, and reads a buffer at a time.
const std::string& compressed_input(CompressedFormat format) {
  static std::map<CompressedFormat, std::string> inputs;
  std::string& input = inputs[format];
  if (input.empty()) {
    const std::string& text = mixed_input();
    const std::size_t third = text.size() / 3;
    input = compressors::compress(format, text.substr(0, third)) +
            compressors::compress(format, text.substr(third, third)) +
            compressors::compress(format, text.substr(2 * third));
  }
  return input;
}

const ScanCase compressed_cases[] = {
    scan_cases[0],  // the pager with keys at its prompt
    scan_cases[1],  // keys during the scan, capture
    scan_cases[7],  // quiet, an output file
};

using FormatCaseAndPath = std::tuple<CompressedFormat, std::size_t, ScanPath>;

class CompressedScanAllocationTest : public ::testing::TestWithParam<FormatCaseAndPath> {};

TEST_P(CompressedScanAllocationTest, AllocationsAndSystemCallsOfTheScanLoop) {
  const auto [format, index, path] = GetParam();
  const ScanCase& scan_case = compressed_cases[index];
  KeyScriptDevice device(keys_at(scan_case.scan_keys), scan_case.wait_keys);
  Console con(device);
  const WatchedRun run = run_watched(scan_case, path, con, compressed_input(format), 1);
  expect_allocations_and_calls(run);
  EXPECT_GE(device.polls(), input_lines);
  EXPECT_EQ(device.scan_keys_left(), 0u);
  EXPECT_EQ(device.wait_keys_left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, CompressedScanAllocationTest,
    ::testing::Combine(::testing::ValuesIn(compressors::built_formats()),
                       ::testing::Range<std::size_t>(0, std::size(compressed_cases)),
                       ::testing::Values(ScanPath::fast, ScanPath::per_line)),
    [](const ::testing::TestParamInfo<FormatCaseAndPath>& info) {
      return std::string(format_name(std::get<0>(info.param))) +
             compressed_cases[std::get<1>(info.param)].name + path_name(std::get<2>(info.param));
    });

class TerminalScanAllocationTest : public ::testing::TestWithParam<CaseAndPath> {
 protected:
  void check(const TerminalDeviceOptions& options);
};

TEST_P(TerminalScanAllocationTest, AllocationsAndSystemCallsOfTheScanLoop) {
  check({});
}

// On a terminal of the C locale, whose every glyph beyond ASCII is converted, drawn in its
// line-drawing set or stood in for: no more.
TEST_P(TerminalScanAllocationTest, AllocationsAndSystemCallsInTheCLocale) {
  const TerminalCharset ascii("ANSI_X3.4-1968");
  TerminalDeviceOptions options;
  options.terminal_charset = &ascii;
  check(options);
}

void TerminalScanAllocationTest::check(const TerminalDeviceOptions& options) {
  const ScanCase& scan_case = terminal_cases[std::get<0>(GetParam())];
  terminal_test::Pty pty;
  ShownBytesDrain drain(pty.master());
  TerminalDevice device(pty.slave(), options);
  Console con(device);
  pty.type(scan_case.scan_keys);
  const WatchedRun run = run_watched(scan_case, std::get<1>(GetParam()), con);

  expect_allocations_and_calls(run);
  EXPECT_EQ(pty.readable_on_slave(10), "");  // the keys were read
  // The terminal is looked at once a millisecond at most, and before each wait for the FIFO:
  // never once a line.
  EXPECT_LT(device.looks(), input_lines / 20) << "system calls " << device.system_calls();
}

INSTANTIATE_TEST_SUITE_P(
    Runs, TerminalScanAllocationTest,
    ::testing::Combine(::testing::Range<std::size_t>(0, std::size(terminal_cases)),
                       ::testing::Values(ScanPath::fast, ScanPath::per_line)),
    [](const ::testing::TestParamInfo<CaseAndPath>& info) {
      return terminal_cases[std::get<0>(info.param)].name + path_name(std::get<1>(info.param));
    });

}  // namespace
}  // namespace quarl::alloc_test
