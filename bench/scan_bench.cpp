// Costs of the scan: reading DOS text lines, the compare copy and match decision, the CR LF
// writer (text, and accepted lines in runs), and whole scans of a file by the fast and the per-line
// path, quiet and with the display on.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "cmdline/settings.h"
#include "console/console.h"
#include "frame/run.h"
#include "platform/dos_text_reader.h"
#include "platform/dos_text_writer.h"
#include "platform/standard_output.h"
#include "search/current_line.h"
#include "search/match_decision.h"
#include "search/search_unit.h"
#include "support/argument_vector.h"
#include "support/scripted_device.h"

namespace {

// About 1 MiB of bulletin-board records, one line in ten holding "9600".
std::string sample_text() {
  std::string text;
  for (int i = 0; text.size() < (1 << 20); ++i) {
    text += ",";
    text += std::to_string(i);
    text += ",Some_Board_Name,Tinville_OR,Ada_Lindqvist,1-503-555-0100,";
    text += (i % 10 == 0) ? "9600" : "2400";
    text += ",CM,XA\r\n";
  }
  return text;
}

// The sample's lines with LF ends, as today's text has them.
std::string lf_sample_text() {
  std::string text;
  for (const char c : sample_text())
    if (c != '\r') text.push_back(c);
  return text;
}

// A temporary file that holds a text, removed when the benchmarks end.
class SampleFile {
 public:
  explicit SampleFile(const std::string& text) {
    char name[] = "/tmp/quarl-bench-XXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("sample");
    }
    if (fd >= 0) close(fd);
    path_ = name;
  }
  ~SampleFile() { unlink(path_.c_str()); }
  SampleFile(const SampleFile&) = delete;
  SampleFile& operator=(const SampleFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string write_sample() {
  static const SampleFile file(sample_text());
  return file.path();
}

std::string write_lf_sample() {
  static const SampleFile file(lf_sample_text());
  return file.path();
}

void BM_ReadLines(benchmark::State& state) {
  const std::string path = write_sample();
  char line[quarl::line_buffer_size];
  std::int64_t bytes = 0;
  for (auto _ : state) {
    quarl::DosTextReader reader;
    reader.open(path.c_str());
    while (std::size_t n = reader.read_line(line, sizeof line))
      bytes += static_cast<std::int64_t>(n);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ReadLines);

void BM_CompareAndMatch(benchmark::State& state) {
  const std::string text = sample_text();
  quarl::Settings settings;
  settings.first_unit = "9600";
  const quarl::SearchUnits units(settings, false);
  auto line = std::make_unique<quarl::CurrentLine>();
  std::int64_t bytes = 0;
  std::int64_t matches = 0;
  for (auto _ : state) {
    std::size_t at = 0;
    while (at < text.size()) {
      const std::size_t end = text.find('\n', at) + 1;
      line->length = end - at;
      std::memcpy(line->text, text.data() + at, line->length);
      line->text[line->length] = '\0';
      line->make_compare_copy(units.compare_bytes);
      matches += quarl::line_accepted(units, line->compared(), false) ? 1 : 0;
      at = end;
    }
    bytes += static_cast<std::int64_t>(text.size());
  }
  benchmark::DoNotOptimize(matches);
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CompareAndMatch);

void BM_WriteDosText(benchmark::State& state) {
  const std::string text = sample_text();
  std::int64_t bytes = 0;
  for (auto _ : state) {
    quarl::DosTextWriter writer;
    writer.open("/dev/null", quarl::DosTextWriter::Mode::create);
    writer.write(text);
    writer.close();
    bytes += static_cast<std::int64_t>(text.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteDosText);

// Accepted lines written as the fast path hands them to the records: runs of one line each
// (a common unit, its matches apart) or the whole sample as one run (an exclusion unit, every
// line accepted), its lines ending in CR LF as DOS text does or in LF as today's text does,
// to /dev/null. Arguments: LF (0 CR LF, 1 LF), whole (0 a line a run, 1 one run).
void BM_WriteLines(benchmark::State& state) {
  const std::string text = state.range(0) == 1 ? lf_sample_text() : sample_text();
  std::vector<std::string_view> runs;
  if (state.range(1) == 1) {
    runs.push_back(text);
  } else {
    for (std::size_t at = 0; at < text.size();) {
      const std::size_t end = text.find('\n', at) + 1;
      runs.push_back(std::string_view(text).substr(at, end - at));
      at = end;
    }
  }
  std::int64_t bytes = 0;
  for (auto _ : state) {
    quarl::DosTextWriter writer;
    writer.open("/dev/null", quarl::DosTextWriter::Mode::create);
    for (const std::string_view run : runs)
      writer.write_lines(run);
    writer.close();
    bytes += static_cast<std::int64_t>(text.size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteLines)->ArgsProduct({{0, 1}, {0, 1}})->ArgNames({"lf", "whole"});

// A whole run over the sample (one line in ten a match) to /dev/null, in one process: the line
// steps of both paths, the sink, and with the display on the counter and the result pane (on a
// scripted console that never looks at the screen). Arguments: the path (0 fast, 1 per-line),
// the display (0 quiet, 1 on), the line ends (0 CR LF, 1 LF).
void BM_ScanFile(benchmark::State& state) {
  const std::string path = state.range(2) == 1 ? write_lf_sample() : write_sample();
  const quarl::ScanPath scan_path =
      state.range(0) == 0 ? quarl::ScanPath::fast : quarl::ScanPath::per_line;
  std::vector<std::string> args = {"/S9600", "/I" + path, "/O/dev/null"};
  if (state.range(1) == 0) args.push_back("/Q");
  const auto size =
      static_cast<std::int64_t>((state.range(2) == 1 ? lf_sample_text() : sample_text()).size());
  std::int64_t bytes = 0;
  for (auto _ : state) {
    quarl::ScriptedDevice device;
    quarl::Console con(device);
    quarl::StandardOutput out;
    quarl::run_test::ArgumentVector argv(args);
    benchmark::DoNotOptimize(quarl::run_quarl(argv.argc(), argv.argv(), con, out, scan_path));
    bytes += size;
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_ScanFile)
    ->ArgsProduct({{0, 1}, {0, 1}, {0, 1}})
    ->ArgNames({"per_line", "display", "lf"});

}  // namespace

BENCHMARK_MAIN();
