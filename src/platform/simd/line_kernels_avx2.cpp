// The AVX2 form of the line kernels: two 32-byte vectors make a 64-byte chunk. This file alone
// is compiled for AVX2 (with POPCNT and BMI); nothing in it runs unless the processor has AVX2.

#include <immintrin.h>

#include "platform/assertion.h"
#include "platform/simd/line_kernels.h"

namespace quarl {
namespace {

struct Avx2 {
  static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static __m256i equal32(const char* p, char c) {
    return _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(c));
  }
  // CRs without an LF after them, and Ctrl-Zs.
  static __m256i needs_care32(const char* p) {
    const __m256i lone_cr = _mm256_andnot_si256(equal32(p + 1, '\n'), equal32(p, '\r'));
    return _mm256_or_si256(lone_cr, equal32(p, '\x1a'));
  }
  // The byte masks of two vectors, for p and p + 32, as one 64-bit mask.
  static std::uint64_t mask64(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }

  static std::uint64_t equal(const char* p, char c) {
    return mask64(equal32(p, c), equal32(p + 32, c));
  }
  static std::uint64_t needs_care(const char* p) {
    return mask64(needs_care32(p), needs_care32(p + 32));
  }
  // The places q + k, k < 32, where the byte at offset pass.offset passes.
  template <typename Pass>
  static __m256i passes32(const char* q, const Pass& pass) {
    const __m256i set =
        _mm256_or_si256(load(q + pass.offset), _mm256_set1_epi8(static_cast<char>(pass.mask)));
    return _mm256_cmpeq_epi8(set, _mm256_set1_epi8(static_cast<char>(pass.value)));
  }
  template <typename Sieve>
  static __m256i both32(const char* q, const Sieve& sieve) {
    return _mm256_and_si256(passes32(q, sieve.first), passes32(q, sieve.second));
  }
  template <typename Sieve>
  static std::uint64_t both(const char* p, const Sieve& sieve) {
    return mask64(both32(p, sieve), both32(p + 32, sieve));
  }

  static int count_ones(std::uint64_t bits) { return __builtin_popcountll(bits); }

  // The LFs are counted one byte on, in p[1, 257), where the test of a CR looks for them
  // anyway; the two ends set it right.
  template <typename Sieve>
  static std::int64_t quiet_block(const char* p, const Sieve& sieve) {
    __m256i stop = _mm256_setzero_si256();
    __m256i counts = _mm256_setzero_si256();  // LFs in each of the 32 byte places, at most 8
    // Two vectors a turn: fully unrolled, the loop's constants and sums no longer fit the
    // registers (measured 14-18 GB/s against 23-26 on a block in the cache).
#pragma GCC unroll 2
    for (int i = 0; i < 8; ++i) {
      const char* const q = p + 32 * i;
      const __m256i lf_after = equal32(q + 1, '\n');
      const __m256i lone_cr = _mm256_andnot_si256(lf_after, equal32(q, '\r'));
      const __m256i care = _mm256_or_si256(lone_cr, equal32(q, '\x1a'));
      stop = _mm256_or_si256(stop, _mm256_or_si256(care, both32(q, sieve)));
      counts = _mm256_sub_epi8(counts, lf_after);  // an LF compares as -1
    }
    if (!_mm256_testz_si256(stop, stop)) return -1;
    // The sum of absolute differences from zero adds up each quarter's eight counts.
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    return _mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1) + (p[0] == '\n') -
           (p[256] == '\n');
  }

  // Of the four chunks of p[0, 256), how many come before the first that stops the block (see
  // quiet_block), with their LFs in lfs: for blocks that stop often, whose quiet chunks before
  // the stop are taken at once. The LFs are counted as quiet_block counts them.
  template <typename Sieve>
  static int quiet_chunks(const char* p, const Sieve& sieve, std::int64_t& lfs) {
    __m256i counts = _mm256_setzero_si256();  // LFs in each of the 32 byte places, at most 8
    int quiet = 0;
    for (; quiet < 4; ++quiet) {
      const char* const q = p + 64 * quiet;
      __m256i stop = _mm256_setzero_si256();
      __m256i lf_after[2];
      for (int half = 0; half < 2; ++half) {
        const char* const h = q + 32 * half;
        lf_after[half] = equal32(h + 1, '\n');
        const __m256i lone_cr = _mm256_andnot_si256(lf_after[half], equal32(h, '\r'));
        const __m256i care = _mm256_or_si256(lone_cr, equal32(h, '\x1a'));
        stop = _mm256_or_si256(stop, _mm256_or_si256(care, both32(h, sieve)));
      }
      if (!_mm256_testz_si256(stop, stop)) break;
      counts = _mm256_sub_epi8(counts, lf_after[0]);  // an LF compares as -1
      counts = _mm256_sub_epi8(counts, lf_after[1]);
    }
    lfs = 0;
    if (quiet == 0) return 0;
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    lfs = _mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1) + (p[0] == '\n') -
          (p[64 * quiet] == '\n');
    return quiet;
  }
};

#include "platform/simd/line_kernels_impl.h"

}  // namespace

const LineKernels& avx2_line_kernels_here() {
  static constexpr LineKernels kernels = kernels_with<Avx2>("avx2");
  return kernels;
}

}  // namespace quarl
