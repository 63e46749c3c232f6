// Decompressing each format into the reader's blocks of 256 KiB, fed in reads of 128 KiB, on 8
// MiB of a system log's lines compressed as each tool makes it by default (gzip -6, bzip2 -9,
// xz -6, zstd -3): the rate counts the bytes made (MiB/s of text), with the ratio of the
// compression and the most memory the library held (its state, for the note of each format).
// The lines come plain (a log of few messages, 7 to 13 times smaller compressed) and with 24
// random hex digits each (3 to 4 times smaller), between which most logs lie.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/decompressor.h"
#include "platform/input_source.h"
#include "support/compressors.h"

namespace {

using quarl::CompressedFormat;
using quarl::DecompressStep;

constexpr std::size_t text_bytes = 8 << 20;
constexpr std::size_t read_bytes = 128 * 1024;
constexpr std::size_t block_bytes = 256 * 1024;

const std::string& text(bool ids) {
  static const std::string plain = quarl::compressors::log_text(text_bytes, 2026);
  static const std::string with_ids = quarl::compressors::log_text(text_bytes, 2026, true);
  return ids ? with_ids : plain;
}

// Decompresses the input whole, as a reader thread would: a read's bytes at a time into a block
// that the scan would take when full. Returns the bytes made, 0 when it failed.
std::size_t decompress_all(quarl::Decompressor& decompressor, std::string_view input,
                           std::vector<char>& block) {
  std::size_t made = 0, at = 0, read = 0, filled = 0;
  for (;;) {
    if (read == at) read = std::min(input.size(), read + read_bytes);
    const DecompressStep step = decompressor.decompress(
        input.substr(at, read - at), std::span<char>(block).subspan(filled), read == input.size());
    at += step.consumed;
    filled += step.produced;
    made += step.produced;
    if (filled == block.size()) {
      benchmark::DoNotOptimize(block.data());
      filled = 0;
    }
    if (step.outcome == DecompressStep::Outcome::ended) return made;
    if (step.outcome == DecompressStep::Outcome::failed) return 0;
  }
}

// Arguments: the format (1 gzip, 2 bzip2, 3 xz, 4 zstd), and 1 for the lines with ids.
void BM_Decompress(benchmark::State& state) {
  const auto format = static_cast<CompressedFormat>(state.range(0));
  const std::string& text = ::text(state.range(1) != 0);
  if (!quarl::decompresses(format))
    return state.SkipWithError("this build does not decompress the format");
  const std::string input = quarl::compressors::compress(format, text);
  std::vector<char> block(block_bytes);
  std::size_t state_bytes = 0;
  for (auto _ : state) {
    const std::unique_ptr<quarl::Decompressor> decompressor = quarl::make_decompressor(format);
    if (decompress_all(*decompressor, input, block) != text.size())
      return state.SkipWithError("the text did not come back");
    state_bytes = decompressor->memory().peak();
  }
  state.SetLabel(std::string(quarl::format_name(format)) + (state.range(1) ? ", ids" : ""));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["ratio"] = static_cast<double>(text.size()) / static_cast<double>(input.size());
  state.counters["state_KiB"] = static_cast<double>(state_bytes) / 1024;
}
BENCHMARK(BM_Decompress)->ArgsProduct({{1, 2, 3, 4}, {0, 1}})->Unit(benchmark::kMillisecond);

// A compressed file's text read through the reader's source (InputSource), in the reader's
// blocks, with the lines of each block counted as the scan's lightest pass would: with the
// thread that decompresses ahead of the reader (as a run on more than one processor reads it)
// and without (on one). The file is 64 MiB of log lines with ids, compressed as each tool does by
// default, in $QUARL_BENCH_DIR (by default /var/tmp), settled in the page cache by a first read.
// Arguments: the format (1 gzip, 2 bzip2, 3 xz, 4 zstd), and 1 for the thread ahead.
void BM_ReadCompressedFile(benchmark::State& state) {
  const auto format = static_cast<CompressedFormat>(state.range(0));
  const bool ahead = state.range(1) != 0;
  if (!quarl::decompresses(format))
    return state.SkipWithError("this build does not decompress the format");
  const char* const dir_variable = std::getenv("QUARL_BENCH_DIR");
  const std::string path = std::string(dir_variable ? dir_variable : "/var/tmp") + "/quarl-bench-" +
                           std::string(quarl::format_name(format));
  const std::string text = quarl::compressors::log_text(64 << 20, 2027, true);
  {
    const std::string compressed = quarl::compressors::compress(format, text);
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file || std::fwrite(compressed.data(), 1, compressed.size(), file) != compressed.size())
      return state.SkipWithError("cannot write the file");
    std::fclose(file);
  }
  std::vector<char> block(block_bytes);
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat info {};
    if (fd < 0 || ::fstat(fd, &info) != 0) return state.SkipWithError("cannot open the file");
    quarl::InputSource source;
    source.open(fd, info, 0, ahead);
    std::size_t made = 0, lines = 0;
    for (ssize_t got; (got = source.read(block.data(), block.size(), false)) > 0;) {
      made += static_cast<std::size_t>(got);
      lines += static_cast<std::size_t>(std::count(block.data(), block.data() + got, '\n'));
    }
    benchmark::DoNotOptimize(lines);
    source.close();
    ::close(fd);
    if (made != text.size()) return state.SkipWithError("the text did not come back");
  }
  std::remove(path.c_str());
  state.SetLabel(std::string(quarl::format_name(format)) + (ahead ? ", ahead" : ", alone"));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ReadCompressedFile)
    ->ArgsProduct({{1, 2, 3, 4}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
