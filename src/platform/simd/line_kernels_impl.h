// The kernels of line_kernels.h written once over a vector width: line_kernels_sse2.cpp and
// line_kernels_avx2.cpp include this inside an unnamed namespace, each with its own Isa, a type
// whose functions each give one 64-bit mask for the 64 bytes at p, bit k for p[k]:
//   static std::uint64_t equal(const char* p, char c);  p[k] == c
//   static std::uint64_t needs_care(const char* p);     p[k] is a CR without an LF after it
//                                                        (p[64] is looked at too), or a Ctrl-Z
//   static std::uint64_t both(const char* p, const Sieve& sieve);
//                                                        both bytes of the sieve pass at p + k
// the number of bits set in a mask, and one test of a block of 256 bytes, the common case of
// plain lines that are not copied and hold no place where the sieve passes:
//   static int count_ones(std::uint64_t bits);
//   static std::int64_t quiet_block(const char* p, const Sieve& sieve);
//                     the number of LFs in p[0, 256) when no byte there needs care and the
//                     sieve passes at no place p + k, k < 256; else -1
//   static int quiet_chunks(const char* p, const Sieve& sieve, std::int64_t& lfs);
//                     of the four chunks of p[0, 256), how many come before the first in which
//                     a byte needs care or the sieve passes at a place (4 when none does), with
//                     the number of LFs in them in lfs
//
// Only builtins are used here, no library templates: an inline library function compiled into
// the AVX2 file could be picked by the linker for every caller, on processors without AVX2 too.
// The including file includes platform/assertion.h first, whose check calls a function of the
// library's own, compiled without AVX2.

inline constexpr std::size_t chunk = 64;
inline constexpr std::uint64_t top_bit = std::uint64_t{1} << 63;

// Bits 0 to n - 1 for the n bytes of a chunk that lie inside the text.
inline std::uint64_t first_bits(std::size_t n) {
  return n >= chunk ? ~std::uint64_t{0} : (std::uint64_t{1} << n) - 1;
}

// The lowest `count` set bits of bits (count at least 1 and at most their number).
inline std::uint64_t lowest_bits(std::uint64_t bits, std::int64_t count) {
  QUARL_ASSERT(count >= 1 && count <= __builtin_popcountll(bits),
               "lowest_bits: from 1 to as many bits as are set");
  std::uint64_t kept = 0;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint64_t low = bits & (0 - bits);
    kept |= low;
    bits ^= low;
  }
  return kept;
}

inline constexpr std::size_t block = 256;
inline constexpr int chunks_in_block = 4;
// Whole blocks with an LF in each are taken without measuring their lines: a line that started
// less than a block before the first of them ends within 2 * block - 1 bytes.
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

// The line ends and the bytes that keep a line from being plain in one chunk of a text, as the
// rules see them.
struct ChunkMasks {
  std::uint64_t lf;
  std::uint64_t trouble;
};

// The chunks of a text in order, with what the rules of plain lines make of each.
template <typename Isa>
class ChunkReader {
 public:
  ChunkReader(const char* text, std::size_t size, bool copying)
      : text_(text), size_(size), copying_(copying) {}

  ChunkMasks at(std::size_t base) const {
    const char* const p = text_ + base;
    const std::uint64_t inside = first_bits(size_ - base);
    const std::uint64_t lf = Isa::equal(p, '\n') & inside;
    std::uint64_t trouble = Isa::needs_care(p) & inside;
    if (copying_) trouble |= Isa::equal(p, '\0') & inside;
    return {lf, trouble};
  }

 private:
  const char* text_;
  std::size_t size_;
  bool copying_;
};

// The end of the hit line, whose line starts at line_start and in whose chunk at base the sieve
// passes at bit `from` first: one past its LF when the line is plain, else 0.
template <typename Isa>
std::size_t plain_hit_line_end(const ChunkReader<Isa>& chunks, ChunkMasks masks, std::size_t size,
                               std::size_t base, std::size_t line_start, std::uint64_t from) {
  std::uint64_t lf = masks.lf & ~(from - 1);
  std::uint64_t trouble = masks.trouble & ~(from - 1);
  for (;;) {
    // A byte that needs care up to the LF spoils it.
    const std::uint64_t end = lf & (0 - lf);
    if (trouble != 0 && (end == 0 || (trouble & (0 - trouble)) <= end)) return 0;
    if (end != 0) {
      const std::size_t lf_at = base + static_cast<std::size_t>(__builtin_ctzll(end));
      return lf_at - line_start > plain_line_most_before_lf ? 0 : lf_at + 1;
    }
    base += chunk;
    if (base >= size || base - line_start > plain_line_most_before_lf) return 0;
    masks = chunks.at(base);
    lf = masks.lf;
    trouble = masks.trouble;
  }
}

// The same, of forms compared in words (see UnitForms): the words may read up to 7 bytes past
// the unit, which the bytes that may be read past a text allow.
inline bool holds_in_words(const UnitForms& forms, const char* place) {
  for (std::size_t w = 0; w * 8 < forms.length; ++w) {
    std::uint64_t bytes;
    __builtin_memcpy(&bytes, place + 8 * w, 8);
    if (((bytes | forms.word_bits[w]) ^ forms.word_values[w]) & forms.word_kept[w]) return false;
  }
  return true;
}

inline bool holds_at(const UnitForms& forms, const char* place) {
  for (int which = 0; which < forms.count; ++which) {
    const char* const form = forms.form[which];
    std::size_t i = 0;
    while (i < forms.length && forms.compared[static_cast<unsigned char>(place[i])] ==
                                   static_cast<unsigned char>(form[i]))
      ++i;
    if (i == forms.length) return true;
  }
  return false;
}

// One call of sift_hits: the lines are taken a block at a time while whole blocks hold no stop
// (a byte that needs care, or a place where the sieve passes), else a chunk at a time; a hit
// line is noted and the lines after it taken on, from the chunk where it ends.
template <typename Isa>
class LineSifter {
 public:
  LineSifter(const char* text, std::size_t size, const UnitSieve& sieve, const UnitForms* forms,
             const PlainLineRules& rules, SiftedHit* hits, std::size_t room)
      : text_(text),
        size_(size),
        places_(size >= sieve.span ? size - sieve.span + 1 : 0),
        sieve_{pass_for(sieve.first), pass_for(sieve.second)},
        forms_(forms),
        rules_(rules),
        chunks_(text, size, rules.copying),
        hits_(hits),
        room_(room) {}

  SiftedHits take() {
    if (rules_.most_lines <= 0 || room_ == 0) return ended();
    std::size_t base = 0;
    for (;;) {
      // The quiet blocks and chunks, then the chunk that stops them, alone (a hit line that ends
      // past it leaves base where it ends).
      base = take_blocks(base);
      if (base >= size_) return ended();
      base = take_chunk(base);
      if (base == ended_here) return ended();
      if (base >= size_) return ended();
    }
  }

 private:
  static constexpr std::size_t ended_here = SIZE_MAX;
  // The quiet blocks in a row after which blocks are tested whole.
  static constexpr int quiet_blocks_for_whole = 4;

  SiftedHits ended() {
    found_.bytes = line_start_;
    return found_;
  }

  // Whole blocks from base on, while the rules of copying do not apply, the lines are not too
  // many and every place of the block counts, then the chunks of the block that stops them
  // before the chunk that does; returns where the chunks taken end. When the line being looked
  // at started less than a block before a block, the block's first LF ends it within
  // plain_line_most_before_lf bytes, and the lines after it are shorter than a block; a line
  // that started earlier is measured to the block's first LF (or to its end, when it has none).
  // The line that runs on past the chunks taken is measured where it ends.
  std::size_t take_blocks(std::size_t base) {
    if (rules_.copying || line_start_ > base) return base;
    // Where the last chunks taken with an LF in them end: the line being looked at starts after
    // their last LF (found once the blocks are taken, or where a line must be measured).
    bool lfs_taken = false;
    std::size_t after_lfs = 0;
    while (base + block <= places_) {
      std::int64_t lfs = 0;
      const int quiet = quiet_chunks(base, lfs);
      if (quiet == 0 || found_.lines + lfs >= rules_.most_lines) break;
      const std::size_t end = base + static_cast<std::size_t>(quiet) * chunk;
      if (!lfs_taken || after_lfs != base) {
        if (lfs_taken) line_start_ = after_last_lf<Isa>(text_, after_lfs);
        lfs_taken = false;
        if (base - line_start_ >= block) {
          const std::size_t line_end = lfs > 0 ? first_lf_from(base) : end;
          if (line_end - line_start_ > plain_line_most_before_lf) break;
        }
      }
      found_.lines += lfs;
      base = end;
      if (lfs > 0) {
        lfs_taken = true;
        after_lfs = base;
      }
      if (quiet < chunks_in_block) break;
    }
    if (lfs_taken) line_start_ = after_last_lf<Isa>(text_, after_lfs);
    return base;
  }

  // The quiet chunks of the block at base and their LFs (see quiet_chunks). Where blocks have
  // been quiet for a while, the whole block is tested at once, which costs less while it is
  // quiet; after a block that stops, a chunk at a time, so that the chunks before the stop are
  // taken as they are.
  int quiet_chunks(std::size_t base, std::int64_t& lfs) {
    if (quiet_blocks_ >= quiet_blocks_for_whole) {
      lfs = Isa::quiet_block(text_ + base, sieve_);
      if (lfs >= 0) return chunks_in_block;
      quiet_blocks_ = 0;
    }
    const int quiet = Isa::quiet_chunks(text_ + base, sieve_, lfs);
    quiet_blocks_ = quiet == chunks_in_block ? quiet_blocks_ + 1 : 0;
    return quiet;
  }

  // The first LF from base on, which the block at base holds.
  std::size_t first_lf_from(std::size_t base) const {
    for (;; base += chunk) {
      const std::uint64_t lf = Isa::equal(text_ + base, '\n');
      if (lf != 0) return base + static_cast<std::size_t>(__builtin_ctzll(lf));
    }
  }

  // The lines of the chunk at base from the line being looked at on (which starts in it or
  // before it), the hit lines among them noted; returns the base of the next chunk to look at,
  // or ended_here when the lines to take end.
  std::size_t take_chunk(std::size_t base) {
    const ChunkMasks masks = chunks_.at(base);
    const std::uint64_t passes =
        base < places_ ? Isa::both(text_ + base, sieve_) & first_bits(places_ - base) : 0;
    for (;;) {
      // Only the bytes from the line being looked at on, after a hit line that ended here.
      const std::uint64_t live = line_start_ > base ? ~first_bits(line_start_ - base) : ~0ull;
      const std::uint64_t trouble = masks.trouble & live;
      const std::uint64_t stop = trouble | first_held(passes & live, trouble, base);
      const std::uint64_t first_stop = stop & (0 - stop);
      std::uint64_t lf = masks.lf & live & (first_stop - 1);  // all of them when nothing stops

      // The line being looked at is too long when its LF comes too late: at the first LF before
      // the stop, or after the chunk when it has none and nothing stops in it (bit 63 stands in
      // for that case: a gap too long up to bit 63 is one too long to the chunk's end). The
      // other lines ending before the stop are shorter than 64 bytes. A line with a stop in it
      // is measured below, when the stop is a hit.
      if (lf != 0 || stop == 0) {
        const std::size_t first_lf = base + static_cast<std::size_t>(__builtin_ctzll(lf | top_bit));
        if (first_lf - line_start_ > plain_line_most_before_lf) return ended_here;
      }
      const std::int64_t ends = Isa::count_ones(lf);
      if (ends >= rules_.most_lines - found_.lines) {  // the last lines that may be taken
        lf = lowest_bits(lf, rules_.most_lines - found_.lines);
        found_.lines = rules_.most_lines;
        line_start_ = base + chunk - static_cast<std::size_t>(__builtin_clzll(lf));
        return ended_here;
      }
      found_.lines += ends;
      // The next line starts after the last LF before the stop, if there is one. Whether there
      // is one is anybody's guess, so the choice is made without a branch.
      const std::size_t after_last_lf =
          base + chunk - static_cast<std::size_t>(__builtin_clzll(lf | 1));
      const std::size_t has_lf = 0 - static_cast<std::size_t>(lf != 0);
      line_start_ = (after_last_lf & has_lf) | (line_start_ & ~has_lf);
      if (stop == 0) return base + chunk;

      // The stop is in the line at line_start_: one that needs care, or the hit line, which is
      // taken when it is plain too.
      if ((masks.trouble & first_stop) != 0) return ended_here;
      const std::size_t end =
          plain_hit_line_end(chunks_, masks, size_, base, line_start_, first_stop);
      if (end == 0) return ended_here;
      hits_[found_.count++] = {line_start_,
                               base + static_cast<std::size_t>(__builtin_ctzll(first_stop)), end,
                               found_.lines};
      ++found_.lines;
      line_start_ = end;
      if (found_.count == room_ || found_.lines >= rules_.most_lines) return ended_here;
      // The lines after it, from the chunk where it ends.
      if (end - base >= chunk) return end - end % chunk;
    }
  }

  // The first of the passes in the chunk at base where a form holds (all of them when no forms
  // are given), as its bit; only those before the first byte that needs care are looked at.
  std::uint64_t first_held(std::uint64_t passes, std::uint64_t trouble, std::size_t base) const {
    if (forms_ == nullptr || passes == 0) return passes;
    if (trouble != 0) passes &= (trouble & (0 - trouble)) - 1;
    for (; passes != 0; passes &= passes - 1) {
      const char* const place = text_ + base + static_cast<std::size_t>(__builtin_ctzll(passes));
      if (forms_->in_words ? holds_in_words(*forms_, place) : holds_at(*forms_, place))
        return passes & (0 - passes);
    }
    return 0;
  }

  const char* const text_;
  const std::size_t size_;
  const std::size_t places_;  // a place i counts when i < places_
  const Sieve sieve_;
  const UnitForms* const forms_;
  const PlainLineRules rules_;
  ChunkReader<Isa> chunks_;
  SiftedHit* const hits_;
  const std::size_t room_;
  SiftedHits found_;
  std::size_t line_start_ = 0;                 // of the line not yet taken
  int quiet_blocks_ = quiet_blocks_for_whole;  // quiet blocks in a row
};

template <typename Isa>
SiftedHits sift_hits_with(const char* text, std::size_t size, const UnitSieve& sieve,
                          const UnitForms* forms, const PlainLineRules& rules, SiftedHit* hits,
                          std::size_t room) {
  return LineSifter<Isa>(text, size, sieve, forms, rules, hits, room).take();
}

// The lines up to the first hit line, and that line: sift_hits with room for one hit.
template <typename Isa>
SiftedLines sift_lines_with(const char* text, std::size_t size, const UnitSieve& sieve,
                            const UnitForms* forms, const PlainLineRules& rules) {
  SiftedHit hit;
  const SiftedHits found = sift_hits_with<Isa>(text, size, sieve, forms, rules, &hit, 1);
  if (found.count == 0) return {found.lines, found.bytes};
  return {found.lines - 1, hit.line, hit.hit, hit.line_end};
}

// The first place where the sieve passes and, when forms are given, one of them holds: each
// chunk's passes are tried in turn before the next chunk is sifted.
template <typename Isa>
std::size_t sift_with(const char* text, std::size_t size, const UnitSieve& sieve,
                      const UnitForms* forms) {
  if (size < sieve.span) return size;
  const std::size_t places = size - sieve.span + 1;
  const Sieve passes{pass_for(sieve.first), pass_for(sieve.second)};
  for (std::size_t base = 0; base < places; base += chunk) {
    for (std::uint64_t found = Isa::both(text + base, passes) & first_bits(places - base);
         found != 0; found &= found - 1) {
      const std::size_t at = base + static_cast<std::size_t>(__builtin_ctzll(found));
      if (forms == nullptr ||
          (forms->in_words ? holds_in_words(*forms, text + at) : holds_at(*forms, text + at)))
        return at;
    }
  }
  return size;
}

template <typename Isa>
std::size_t count_passes_with(const char* text, std::size_t size, const UnitSieve& sieve) {
  if (size < sieve.span) return 0;
  const std::size_t places = size - sieve.span + 1;
  const Sieve passes{pass_for(sieve.first), pass_for(sieve.second)};
  std::size_t count = 0;
  for (std::size_t base = 0; base < places; base += chunk)
    count += static_cast<std::size_t>(
        Isa::count_ones(Isa::both(text + base, passes) & first_bits(places - base)));
  return count;
}

#include "platform/simd/line_end_widening_impl.h"

template <typename Isa>
constexpr LineKernels kernels_with(const char* name) {
  return {name,
          &sift_lines_with<Isa>,
          &sift_hits_with<Isa>,
          &sift_with<Isa>,
          &count_passes_with<Isa>,
          &holds_at,
          &widen_line_ends_with<Isa>};
}
