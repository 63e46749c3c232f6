// The SSE2 form of the line kernels: four 16-byte vectors make a 64-byte chunk.

#include <emmintrin.h>

#include "platform/assertion.h"
#include "platform/simd/line_kernels.h"

namespace quarl {
namespace {

struct Sse2 {
  static __m128i load(const char* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static __m128i equal16(const char* p, char c) {
    return _mm_cmpeq_epi8(load(p), _mm_set1_epi8(c));
  }
  // CRs without an LF after them, and Ctrl-Zs.
  static __m128i needs_care16(const char* p) {
    const __m128i lone_cr = _mm_andnot_si128(equal16(p + 1, '\n'), equal16(p, '\r'));
    return _mm_or_si128(lone_cr, equal16(p, '\x1a'));
  }
  // The byte masks of four vectors, for p, p + 16, p + 32 and p + 48, as one 64-bit mask.
  template <typename Test>
  static std::uint64_t mask64(const char* p, Test test) {
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
      const auto part = static_cast<std::uint16_t>(_mm_movemask_epi8(test(p + 16 * i)));
      bits |= std::uint64_t{part} << (16 * i);
    }
    return bits;
  }

  static std::uint64_t equal(const char* p, char c) {
    return mask64(p, [c](const char* q) { return equal16(q, c); });
  }
  static std::uint64_t needs_care(const char* p) { return mask64(p, needs_care16); }
  // The places q + k, k < 16, where the byte at offset pass.offset passes.
  template <typename Pass>
  static __m128i passes16(const char* q, const Pass& pass) {
    const __m128i set =
        _mm_or_si128(load(q + pass.offset), _mm_set1_epi8(static_cast<char>(pass.mask)));
    return _mm_cmpeq_epi8(set, _mm_set1_epi8(static_cast<char>(pass.value)));
  }
  template <typename Sieve>
  static __m128i both16(const char* q, const Sieve& sieve) {
    return _mm_and_si128(passes16(q, sieve.first), passes16(q, sieve.second));
  }
  template <typename Sieve>
  static std::uint64_t both(const char* p, const Sieve& sieve) {
    return mask64(p, [&](const char* q) { return both16(q, sieve); });
  }

  // Without POPCNT: the bits are added up in ever wider fields.
  static int count_ones(std::uint64_t bits) {
    bits -= (bits >> 1) & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + ((bits >> 2) & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((bits * 0x0101010101010101u) >> 56);
  }

  // The LFs are counted one byte on, in p[1, 257), where the test of a CR looks for them
  // anyway; the two ends set it right.
  template <typename Sieve>
  static std::int64_t quiet_block(const char* p, const Sieve& sieve) {
    __m128i stop = _mm_setzero_si128();
    __m128i counts = _mm_setzero_si128();  // LFs in each of the 16 byte places, at most 16
    for (int i = 0; i < 16; ++i) {
      const char* const q = p + 16 * i;
      const __m128i lf_after = equal16(q + 1, '\n');
      const __m128i lone_cr = _mm_andnot_si128(lf_after, equal16(q, '\r'));
      const __m128i care = _mm_or_si128(lone_cr, equal16(q, '\x1a'));
      stop = _mm_or_si128(stop, _mm_or_si128(care, both16(q, sieve)));
      counts = _mm_sub_epi8(counts, lf_after);  // an LF compares as -1
    }
    if (_mm_movemask_epi8(stop) != 0) return -1;
    // The sum of absolute differences from zero adds up each half's eight counts.
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    return _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4) + (p[0] == '\n') - (p[256] == '\n');
  }

  // Of the four chunks of p[0, 256), how many come before the first that stops the block (see
  // quiet_block), with their LFs in lfs: for blocks that stop often, whose quiet chunks before
  // the stop are taken at once. The LFs are counted as quiet_block counts them.
  template <typename Sieve>
  static int quiet_chunks(const char* p, const Sieve& sieve, std::int64_t& lfs) {
    __m128i counts = _mm_setzero_si128();  // LFs in each of the 16 byte places, at most 16
    int quiet = 0;
    for (; quiet < 4; ++quiet) {
      const char* const q = p + 64 * quiet;
      __m128i stop = _mm_setzero_si128();
      __m128i lf_after[4];
      for (int i = 0; i < 4; ++i) {
        const char* const v = q + 16 * i;
        lf_after[i] = equal16(v + 1, '\n');
        const __m128i lone_cr = _mm_andnot_si128(lf_after[i], equal16(v, '\r'));
        const __m128i care = _mm_or_si128(lone_cr, equal16(v, '\x1a'));
        stop = _mm_or_si128(stop, _mm_or_si128(care, both16(v, sieve)));
      }
      if (_mm_movemask_epi8(stop) != 0) break;
      for (int i = 0; i < 4; ++i)
        counts = _mm_sub_epi8(counts, lf_after[i]);  // an LF compares as -1
    }
    lfs = 0;
    if (quiet == 0) return 0;
    const __m128i sums = _mm_sad_epu8(counts, _mm_setzero_si128());
    lfs = _mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4) + (p[0] == '\n') -
          (p[64 * quiet] == '\n');
    return quiet;
  }
};

#include "platform/simd/line_kernels_impl.h"

}  // namespace

const LineKernels& sse2_line_kernels() {
  static constexpr LineKernels kernels = kernels_with<Sse2>("sse2");
  return kernels;
}

}  // namespace quarl
