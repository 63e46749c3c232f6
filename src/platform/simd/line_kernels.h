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
#include "platform/simd/unit_sieve.h"

namespace quarl {

// The most raw bytes a plain line has before its LF: with its LF it is no longer than a piece
// of the reader's, so no piece of a longer line.
inline constexpr std::size_t plain_line_most_before_lf = DosTextReader::piece_length - 1;

// The rules of the lines at the start of a text that a per-line scan could take as they stand
// (plain lines): each ends with an LF inside the text, has at most plain_line_most_before_lf bytes
// before its LF, holds no CR but one just before its LF, and no Ctrl-Z (where the input ends).
// Lines that are to be copied as they stand must also hold no NUL (which would end their text
// early).
struct PlainLineRules {
  std::int64_t most_lines = 0;  // take no more lines than this, the line of a hit included
  bool copying = false;         // the lines are to be copied as they stand
};

// What sift_lines finds at the start of a text: the plain lines in which the sieve passes at no
// place, and the line after them when the sieve passes in it and it is plain too (its hit line).
// With the unit's forms given, a place passes only where a form holds.
// The scan stops before any other line: one that is not plain, one that runs past the text, or
// one that the rules' most_lines leaves no room for.
struct SiftedLines {
  static constexpr std::size_t no_hit = SIZE_MAX;
  std::int64_t lines = 0;        // plain lines without a place where the sieve passes
  std::size_t bytes = 0;         // their raw bytes: the next line starts there
  std::size_t hit = no_hit;      // the first place of the next line where the sieve passes
  std::size_t hit_line_end = 0;  // one past the LF of that line, when hit is set
  bool has_hit() const { return hit != no_hit; }
};

// A hit line that sift_hits took: where it starts, the first place in it where the sieve passes
// (where, with forms given, one of them holds), one past its LF, and the lines taken before it.
struct SiftedHit {
  std::size_t line = 0;
  std::size_t hit = 0;
  std::size_t line_end = 0;
  std::int64_t lines_before = 0;
};

// What sift_hits took at the start of a text: plain lines, the hit lines among them as many as
// there was room for (each noted as a SiftedHit), up to a line it cannot take (one that is not
// plain, one whose hit line is not plain, one that runs past the text, or one that the rules'
// most_lines leaves no room for), or to the end of the last hit line there was room for.
struct SiftedHits {
  std::int64_t lines = 0;  // all the lines taken, the hit lines too
  std::size_t bytes = 0;   // their raw bytes: the next line starts there
  std::size_t count = 0;   // hit lines noted
};

// What widen_line_ends did: the bytes it read from the text and those it wrote out.
struct Widened {
  std::size_t read = 0;
  std::size_t written = 0;
};

struct LineKernels {
  const char* name;
  // The plain lines at the start of text[0, size) (a line starts at 0), and the hit line after
  // them, in one pass over the bytes: see SiftedLines. A place i counts only when
  // i + sieve.span <= size.
  // When forms are given, only a place where one of them holds counts as one where the sieve
  // passes.
  SiftedLines (*sift_lines)(const char* text, std::size_t size, const UnitSieve& sieve,
                            const UnitForms* forms, const PlainLineRules& rules);
  // The plain lines at the start of text[0, size), going on past each hit line (see SiftedHits):
  // the hit lines are noted in hits[0, room) in their order. One pass over the bytes, as
  // sift_lines makes up to its hit line.
  SiftedHits (*sift_hits)(const char* text, std::size_t size, const UnitSieve& sieve,
                          const UnitForms* forms, const PlainLineRules& rules, SiftedHit* hits,
                          std::size_t room);
  // The first place i, i + sieve.span <= size, where the text holds both bytes of the sieve
  // and, when forms are given, one of them holds; size when there is none.
  std::size_t (*sift)(const char* text, std::size_t size, const UnitSieve& sieve,
                      const UnitForms* forms);
  // The number of places i, i + sieve.span <= size, where the text holds both bytes of the sieve.
  std::size_t (*count_passes)(const char* text, std::size_t size, const UnitSieve& sieve);
  // True when one of the forms holds at place, whose length bytes may all be read.
  bool (*holds_at)(const UnitForms& forms, const char* place);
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
