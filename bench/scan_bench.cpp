// Costs of the per-line path: reading DOS text lines, the compare copy and match decision,
// and the CR LF writer.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "cmdline/settings.h"
#include "platform/dos_text_reader.h"
#include "platform/dos_text_writer.h"
#include "search/current_line.h"
#include "search/match_decision.h"
#include "search/search_unit.h"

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

std::string write_sample() {
  static const std::string path = [] {
    char name[] = "/tmp/quarl-bench-XXXXXX";
    const int fd = mkstemp(name);
    const std::string text = sample_text();
    if (fd < 0 || write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      std::perror("sample");
    }
    close(fd);
    return std::string(name);
  }();
  return path;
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

}  // namespace

BENCHMARK_MAIN();
