// The kernels of line_kernels.h written once over a vector width: line_kernels_sse2.cpp and
// line_kernels_avx2.cpp include this inside an unnamed namespace, each with its own Isa, a type
// whose functions each give one 64-bit mask for the 64 bytes at p, bit k for p[k]:
//   static std::uint64_t equal(const char* p, char c);  p[k] == c
//   static std::uint64_t needs_care(const char* p);     p[k] is a CR without an LF after it
//                                                        (p[64] is looked at too), or a Ctrl-Z
//   static std::uint64_t both(const char* p, const Sieve& sieve);
//                                                        both bytes of the sieve pass at p + k
// the number of bits set in a mask, and one test of a block of 256 bytes, the common case of
// plain lines that are not copied:
//   static int count_ones(std::uint64_t bits);
//   static std::int64_t plain_block(const char* p);
//                     the number of LFs in p[0, 256) when no byte there needs care, else -1
//
// Only builtins are used here, no library templates: an inline library function compiled into
// the AVX2 file could be picked by the linker for every caller, on processors without AVX2 too.

inline constexpr std::size_t chunk = 64;
inline constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// Bits 0 to n - 1 for the n bytes of a chunk that lie inside the text.
inline std::uint64_t first_bits(std::size_t n) {
  return n >= chunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The lowest `count` set bits of bits (count at least 1 and at most their number).
inline std::uint64_t lowest_bits(std::uint64_t bits, std::int64_t count) {
  std::uint64_t kept = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint64_t low = bits & (0 - bits);
    kept |= low;
    bits ^= low;
  }
  return kept;
}

inline constexpr std::size_t block = 256;
// Whole blocks with an LF in each are taken without measuring their lines: a line longer than
// the plain rule allows would span a whole block without an LF.
static_assert(plain_line_most_before_lf + 1 >= 2 * block - 1,
              "a plain line's longest is to hold no whole block of its own");

// A byte pair of the sieve as the kernels test it: a byte b passes when (b | mask) == value.
struct Pass {
  std::size_t offset;
  unsigned char mask;
  unsigned char value;
};
struct Sieve {
  Pass first;
  Pass second;
};

inline Pass pass_for(const BytePair& pair) {
  const auto mask = static_cast<unsigned char>(pair.one ^ pair.other);
  return {pair.offset, mask, static_cast<unsigned char>(pair.one | mask)};
}

// After the blocks of plain lines up to `end` (each holding an LF): where the next line starts.
template <typename Isa>
std::size_t after_last_lf(const char* text, std::size_t end) {
  for (std::size_t base = end - chunk;; base -= chunk) {
    const std::uint64_t lf = Isa::equal(text + base, '\n');
    if (lf != 0) return base + chunk - static_cast<std::size_t>(__builtin_clzll(lf));
  }
}

template <typename Isa>
PlainLines take_plain_lines_with(const char* text, std::size_t size, const PlainLineRules& rules) {
  PlainLines taken;
  if (rules.most_lines <= 0) return taken;
  std::size_t line_start = 0;  // of the line not yet taken
  std::size_t base = 0;

  // Whole blocks first, while the rules of copying do not apply and the lines are not too many:
  // a block with an LF in it leaves no line longer than plain_line_most_before_lf bytes, since
  // any 2 * block - 1 bytes in a row hold a whole block.
  if (!rules.copying) {
    while (base + block <= size) {
      const std::int64_t found = Isa::plain_block(text + base);
      if (found <= 0 || taken.lines + found > rules.most_lines) break;
      taken.lines += found;
      base += block;
    }
    if (base > 0) line_start = after_last_lf<Isa>(text, base);
  }
  if (taken.lines == rules.most_lines) {
    taken.bytes = line_start;
    return taken;
  }

  // Then chunk by chunk, line by line.
  for (; base < size; base += chunk) {
    const char* const p = text + base;
    const std::uint64_t inside = first_bits(size - base);
    std::uint64_t lf = Isa::equal(p, '\n') & inside;
    std::uint64_t trouble = Isa::needs_care(p) & inside;
    if (rules.copying) trouble |= Isa::equal(p, '\0') & inside;

    // Only the line ends before the first byte that needs care end lines that may be taken.
    if (trouble != 0) lf &= (trouble & (0 - trouble)) - 1;
    // The line being looked at is too long when its LF comes too late: at the first LF of the
    // chunk, or after the chunk when it has none (bit 63 stands in for that case: a gap too
    // long up to bit 63 is one too long to the chunk's end). The other lines ending in the
    // chunk are shorter than 64 bytes.
    const std::size_t first_lf = base + static_cast<std::size_t>(__builtin_ctzll(lf | top_bit));
    if (first_lf - line_start > plain_line_most_before_lf) break;
    const std::int64_t ends = Isa::count_ones(lf);
    if (ends >= rules.most_lines - taken.lines) {  // the last lines that may be taken
      lf = lowest_bits(lf, rules.most_lines - taken.lines);
      taken.lines = rules.most_lines;
      line_start = base + chunk - static_cast<std::size_t>(__builtin_clzll(lf));
      break;
    }
    taken.lines += ends;
    // The next line starts after the chunk's last LF, if it has one. Whether it has one is
    // anybody's guess, so the choice is made without a branch.
    const std::size_t after_last_lf =
        base + chunk - static_cast<std::size_t>(__builtin_clzll(lf | 1));
    const std::size_t has_lf = 0 - static_cast<std::size_t>(lf != 0);
    line_start = (after_last_lf & has_lf) | (line_start & ~has_lf);
    if (trouble != 0) break;
  }
  taken.bytes = line_start;
  return taken;
}

template <typename Isa>
std::size_t sift_with(const char* text, std::size_t size, const UnitSieve& sieve) {
  if (size < sieve.span) return size;
  const std::size_t places = size - sieve.span + 1;
  const Sieve passes{pass_for(sieve.first), pass_for(sieve.second)};
  std::size_t base = 0;
  // Two whole chunks of places at a time, with one test for both.
  for (; base + 2 * chunk <= places; base += 2 * chunk) {
    const std::uint64_t low = Isa::both(text + base, passes);
    const std::uint64_t high = Isa::both(text + base + chunk, passes);
    if ((low | high) != 0) {
      return low != 0 ? base + static_cast<std::size_t>(__builtin_ctzll(low))
                      : base + chunk + static_cast<std::size_t>(__builtin_ctzll(high));
    }
  }
  for (; base < places; base += chunk) {
    const std::uint64_t hits = Isa::both(text + base, passes) & first_bits(places - base);
    if (hits != 0) return base + static_cast<std::size_t>(__builtin_ctzll(hits));
  }
  return size;
}

#include "platform/simd/line_end_widening_impl.h"

template <typename Isa>
constexpr LineKernels kernels_with(const char* name) {
  return {name, &take_plain_lines_with<Isa>, &sift_with<Isa>, &widen_line_ends_with<Isa>};
}
