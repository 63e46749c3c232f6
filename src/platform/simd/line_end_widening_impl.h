// The writer's kernel of line_kernels.h, widen_line_ends, written once over a vector width:
// line_kernels_impl.h includes it, inside the unnamed namespace of each form's file, with the
// Isa of that form, of which it uses equal() alone (and chunk, from line_kernels_impl.h).
//
// Only builtins are used here, for the reason line_kernels_impl.h gives; the copies are
// __builtin_memcpy, which calls the C library's memcpy (chosen by the library for the
// processor, not compiled here) for all but the smallest.

// The LFs of text[from, end) that have no CR just before them, as a mask of the chunk of 64
// bytes at base (bit k for text[base + k]); cr_before tells whether the byte before text is a
// CR. The chunk lies inside text[0, end).
template <typename Isa>
std::uint64_t bare_lfs_in_chunk(const char* text, std::size_t base, std::size_t from,
                                bool cr_before) {
  const std::uint64_t lf = Isa::equal(text + base, '\n');
  const std::uint64_t cr = Isa::equal(text + base, '\r');
  const bool cr_at_start = base > 0 ? text[base - 1] == '\r' : cr_before;
  const std::uint64_t bare = lf & ~((cr << 1) | (cr_at_start ? 1 : 0));
  return from > base ? bare & (~std::uint64_t{0} << (from - base)) : bare;
}

// The offset of the first LF of text[from, end) without a CR just before it; end when there is
// none. Looks at no byte outside text[0, end).
template <typename Isa>
std::size_t next_bare_lf(const char* text, std::size_t end, std::size_t from, bool cr_before) {
  if (from >= end) return end;
  if (end < chunk) {  // too short for a chunk: from LF to LF
    for (std::size_t at = from; at < end; ++at) {
      const void* lf = __builtin_memchr(text + at, '\n', end - at);
      if (lf == nullptr) return end;
      at = static_cast<std::size_t>(static_cast<const char*>(lf) - text);
      if (!(at > 0 ? text[at - 1] == '\r' : cr_before)) return at;
    }
    return end;
  }
  for (std::size_t base = from;; base += chunk) {
    // The last chunk ends where the text does, and overlaps the one before it.
    const bool last = base + chunk >= end;
    const std::size_t at = last ? end - chunk : base;
    const std::uint64_t bare = bare_lfs_in_chunk<Isa>(text, at, base, cr_before);
    if (bare != 0) return at + static_cast<std::size_t>(__builtin_ctzll(bare));
    if (last) return end;
  }
}

template <typename Isa>
Widened widen_line_ends_with(const char* text, std::size_t size, char* out, std::size_t room,
                             bool cr_before) {
  // Each byte read is written, so no more than `room` are read.
  const std::size_t end = size < room ? size : room;
  std::size_t read = 0, written = 0;
  for (;;) {
    const std::size_t lf = next_bare_lf<Isa>(text, end, read, cr_before);
    // The text up to the LF, as much of it as fits.
    const std::size_t before = lf - read;
    const std::size_t fits = room - written;
    const std::size_t copied = before < fits ? before : fits;
    __builtin_memcpy(out + written, text + read, copied);
    read += copied;
    written += copied;
    // Then the LF as CR LF, when both fit.
    if (lf == end || room - written < 2) return {read, written};
    out[written] = '\r';
    out[written + 1] = '\n';
    written += 2;
    read = lf + 1;
  }
}
