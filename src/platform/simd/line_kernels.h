#pragma once

// Vector kernels for scans that take many lines at once: they look at the raw bytes of a
// DosTextReader's buffer (CRs still in them) 64 bytes at a time. Each has an SSE2 form, which
// every x86-64 processor runs, and an AVX2 form, chosen at run time where the processor has it.
// Both may read up to DosTextReader::overread bytes past the end of the text they are given.

#include <cstddef>
#include <cstdint>

// For the reader's piece length alone: no function of it is called here, so none is compiled
// into the AVX2 file (see line_kernels_impl.h).
#include "platform/dos_text_reader.h"

namespace quarl {

// The most raw bytes a plain line has before its LF: with its LF it is no longer than a piece
// of the reader's, so no piece of a longer line.
inline constexpr std::size_t plain_line_most_before_lf = DosTextReader::piece_length - 1;

// The lines at the start of a text that a per-line scan could take as they stand: each ends
// with an LF inside the text, has at most plain_line_most_before_lf bytes before its LF, holds
// no CR but one just before its LF, and no Ctrl-Z (where the input ends). Lines that are to be
// copied as they stand must also hold no NUL (which would end their text early).
struct PlainLineRules {
  std::int64_t most_lines = 0;  // take no more lines than this
  bool copying = false;         // the lines are to be copied as they stand
};
struct PlainLines {
  std::int64_t lines = 0;  // lines taken
  std::size_t bytes = 0;   // their raw bytes; the next line starts there
};

// Two bytes of a search unit, at two offsets within it, of which a place in the text must
// hold one each for the unit to be able to stand there. Each byte may be one of two values, one
// and other; a byte passes when it equals them once the bits in which they differ are set. That
// is exactly the two values when they differ in one bit at most (a letter in its two cases, or
// one value twice), and more bytes than these otherwise (a blank or an underscore).
struct BytePair {
  std::size_t offset = 0;
  unsigned char one = 0;
  unsigned char other = 0;
};
struct UnitSieve {
  BytePair first;
  BytePair second;
  std::size_t span = 1;  // the unit's length: it must fit in the text from the place on
};

// What widen_line_ends did: the bytes it read from the text and those it wrote out.
struct Widened {
  std::size_t read = 0;
  std::size_t written = 0;
};

struct LineKernels {
  const char* name;
  // The plain lines at the start of text[0, size).
  PlainLines (*take_plain_lines)(const char* text, std::size_t size, const PlainLineRules& rules);
  // The first place i, i + sieve.span <= size, where the text holds both bytes of the sieve;
  // size when there is none.
  std::size_t (*sift)(const char* text, std::size_t size, const UnitSieve& sieve);
  // Copies text[0, size) to out, a CR put before each LF that has none just before it
  // (cr_before: the byte before the text is a CR), as far as `room` bytes of out take; a CR
  // put is never parted from its LF. Reads no byte outside the text (the writer's kernel, in
  // line_end_widening_impl.h).
  Widened (*widen_line_ends)(const char* text, std::size_t size, char* out, std::size_t room,
                             bool cr_before);
};

const LineKernels& sse2_line_kernels();
// Null when the processor has no AVX2.
const LineKernels* avx2_line_kernels();
// The fastest form that this processor runs, chosen once.
const LineKernels& line_kernels();

}  // namespace quarl
