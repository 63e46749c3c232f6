// Costs of the fast path's pieces on one reader buffer of bulletin-board lines: taking plain
// lines and sifting them in one pass, sifting alone for a unit (SSE2 and AVX2), the whole unit
// search. (Whole scans of a file are
// BM_ScanFile, in scan_bench.cpp.)

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"
#include "search/unit_pattern.h"

namespace {

// One reader block of CR LF lines of 40 to 110 bytes, with slack for the kernels' overread.
const std::string& block_text() {
  static const std::string text = [] {
    std::string t;
    unsigned seed = 1;
    while (t.size() < quarl::DosTextReader::block_size - 200) {
      seed = seed * 1103515245u + 12345u;
      const std::size_t length = 40 + (seed >> 16) % 70;
      for (std::size_t i = 0; i < length; ++i)
        t += "abcdefghij,klmnop_qrs TUVWXYZ0123456789"[(seed >> (i % 13)) % 39];
      t += "\r\n";
    }
    return t + std::string(quarl::DosTextReader::overread, '\0');
  }();
  return text;
}

std::size_t block_size() {
  return block_text().size() - quarl::DosTextReader::overread;
}

const quarl::LineKernels* kernels_for(int which) {
  return which == 0 ? &quarl::sse2_line_kernels() : quarl::avx2_line_kernels();
}

// A unit whose sieve passes nowhere in the block, so that the kernels look at every byte: the
// block's alphabet has neither '@' nor '#'.
const quarl::UnitSieve velkspar{{3, '@', '@'}, {0, '#', '#'}, 8};

// Arguments: the kernels (0 SSE2, 1 AVX2), the rules of copying (0 off, 1 on).
void BM_SiftLines(benchmark::State& state) {
  const quarl::LineKernels* kernels = kernels_for(static_cast<int>(state.range(0)));
  if (kernels == nullptr) return state.SkipWithError("no AVX2");
  const quarl::PlainLineRules rules{1L << 40, state.range(1) != 0};
  for (auto _ : state) {
    const quarl::SiftedLines taken =
        kernels->sift_lines(block_text().data(), block_size(), velkspar, nullptr, rules);
    benchmark::DoNotOptimize(taken);
  }
  state.SetLabel(kernels->name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block_size()));
}
BENCHMARK(BM_SiftLines)->ArgsProduct({{0, 1}, {0, 1}});

void BM_Sift(benchmark::State& state) {
  const quarl::LineKernels* kernels = kernels_for(static_cast<int>(state.range(0)));
  if (kernels == nullptr) return state.SkipWithError("no AVX2");
  for (auto _ : state) {
    benchmark::DoNotOptimize(kernels->sift(block_text().data(), block_size(), velkspar, nullptr));
  }
  state.SetLabel(kernels->name);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block_size()));
}
BENCHMARK(BM_Sift)->Arg(0)->Arg(1);

void BM_UnitPatternFind(benchmark::State& state) {
  quarl::UnitPattern pattern;
  pattern.prepare(quarl::SearchUnit("V@LK#PAR", false, quarl::SearchUnit::FormOrder::blank_first),
                  quarl::CompareBytes(false, false), quarl::ByteFrequencies());
  for (auto _ : state) {
    benchmark::DoNotOptimize(pattern.find(block_text().data(), block_size()));
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * block_size()));
}
BENCHMARK(BM_UnitPatternFind);

}  // namespace
