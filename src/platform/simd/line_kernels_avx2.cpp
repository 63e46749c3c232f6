// The AVX2 form of the line kernels: two 32-byte vectors make a 64-byte chunk. This file alone
// is compiled for AVX2 (with POPCNT and BMI); nothing in it runs unless the processor has AVX2.

#include <immintrin.h>

#include "platform/simd/line_kernels.h"

namespace quarl {
namespace {

struct Avx2 {
  static __m256i load(const char* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  // The byte masks of two vectors, for p and p + 32, as one 64-bit mask.
  static std::uint64_t mask64(__m256i low, __m256i high) {
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(low)) |
           std::uint64_t{static_cast<std::uint32_t>(_mm256_movemask_epi8(high))} << 32;
  }
  static __m256i equal32(const char* p, char c) {
    return _mm256_cmpeq_epi8(load(p), _mm256_set1_epi8(c));
  }
  // Bytes equal to one of two values.
  static __m256i either32(const char* p, unsigned char one, unsigned char other) {
    const __m256i bytes = load(p);
    return _mm256_or_si256(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(one))),
                           _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(static_cast<char>(other))));
  }
  static __m256i needs_care32(const char* p) {
    const __m256i cr = equal32(p, '\r');
    const __m256i lf_next = equal32(p + 1, '\n');
    const __m256i nul = equal32(p, '\0');
    return _mm256_or_si256(nul, _mm256_andnot_si256(lf_next, cr));
  }
  static __m256i both32(const char* p, const BytePair& a, const BytePair& b) {
    return _mm256_and_si256(either32(p + a.offset, a.one, a.other),
                            either32(p + b.offset, b.one, b.other));
  }

  static int count_ones(std::uint64_t bits) { return __builtin_popcountll(bits); }
  static bool plain_block(const char* p, std::int64_t& lines) {
    __m256i any_lf = _mm256_setzero_si256();
    __m256i care = _mm256_setzero_si256();
    __m256i counts = _mm256_setzero_si256();  // LFs in each of the 32 byte places, at most 8
    for (int i = 0; i < 8; ++i) {
      const __m256i lf = equal32(p + 32 * i, '\n');
      any_lf = _mm256_or_si256(any_lf, lf);
      care = _mm256_or_si256(care, needs_care32(p + 32 * i));
      counts = _mm256_sub_epi8(counts, lf);  // an LF compares as -1
    }
    if (!_mm256_testz_si256(care, care) || _mm256_testz_si256(any_lf, any_lf)) return false;
    // The sum of absolute differences from zero adds up each quarter's eight counts.
    const __m256i sums = _mm256_sad_epu8(counts, _mm256_setzero_si256());
    const __m128i halves =
        _mm_add_epi64(_mm256_castsi256_si128(sums), _mm256_extracti128_si256(sums, 1));
    lines += _mm_cvtsi128_si64(halves) + _mm_extract_epi64(halves, 1);
    return true;
  }
  static std::uint64_t equal(const char* p, char c) {
    return mask64(equal32(p, c), equal32(p + 32, c));
  }
  static std::uint64_t needs_care(const char* p) {
    return mask64(needs_care32(p), needs_care32(p + 32));
  }
  static std::uint64_t both(const char* p, const BytePair& a, const BytePair& b) {
    return mask64(both32(p, a, b), both32(p + 32, a, b));
  }
};

#include "platform/simd/line_kernels_impl.h"

}  // namespace

const LineKernels& avx2_line_kernels_here() {
  static constexpr LineKernels kernels = kernels_with<Avx2>("avx2");
  return kernels;
}

}  // namespace quarl
