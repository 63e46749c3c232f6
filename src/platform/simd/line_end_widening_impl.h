// The writer's kernel of line_kernels.h, widen_line_ends, written once over a vector width:
// line_kernels_impl.h includes it, inside the unnamed namespace of each form's file, with the
// Isa of that form, of which it uses equal() alone (and chunk, from line_kernels_impl.h).
//
// Only builtins are used here, for the reason line_kernels_impl.h gives; the copies are
// __builtin_memcpy, which calls the C library's memcpy (chosen by the library for the
// processor, not compiled here) for all but the smallest.

// Where a widening stands: bytes of the text read, bytes written to out.
struct Widening {
  const char* text;
  char* out;
  std::size_t room;
  std::size_t read = 0;
  std::size_t written = 0;

  // Writes the text from where it was read up to the LF at `at`, then CR LF for that LF. False
  // when they do not all fit: then as much of the text before the LF is written as fits, and
  // the LF is left unread.
  bool widen_at(std::size_t at) {
    const std::size_t before = at - read;
    const std::size_t fits = room - written;
    if (before + 2 > fits) {
      copy(before < fits ? before : fits);
      return false;
    }
    copy(before);
    out[written] = '\r';
    out[written + 1] = '\n';
    written += 2;
    read = at + 1;
    return true;
  }
  void copy(std::size_t bytes) {
    __builtin_memcpy(out + written, text + read, bytes);
    read += bytes;
    written += bytes;
  }
  Widened result() const { return {read, written}; }
};

template <typename Isa>
Widened widen_line_ends_with(const char* text, std::size_t size, char* out, std::size_t room,
                             bool cr_before) {
  Widening widening{text, out, room};
  // Each byte read is written, so no more than `room` are read.
  const std::size_t end = size < room ? size : room;
  // The LFs with no CR just before them, chunk by chunk; bit 0 of carry: the byte before the
  // chunk is a CR.
  std::uint64_t carry = cr_before ? 1 : 0;
  std::size_t base = 0;
  for (; base + chunk <= end; base += chunk) {
    const std::uint64_t lf = Isa::equal(text + base, '\n');
    const std::uint64_t cr = Isa::equal(text + base, '\r');
    std::uint64_t bare = lf & ~((cr << 1) | carry);
    carry = cr >> 63;
    for (; bare != 0; bare &= bare - 1) {
      if (!widening.widen_at(base + static_cast<std::size_t>(__builtin_ctzll(bare))))
        return widening.result();
    }
  }
  if (base < end && end >= chunk) {
    // The last chunk's worth of the text, of which the bytes before base were looked at
    // already: bit 0 is one of those, so no byte before the chunk is needed.
    const std::size_t last = end - chunk;
    const std::uint64_t lf = Isa::equal(text + last, '\n');
    const std::uint64_t cr = Isa::equal(text + last, '\r');
    std::uint64_t bare = lf & ~(cr << 1) & (~std::uint64_t{0} << (base - last));
    for (; bare != 0; bare &= bare - 1) {
      if (!widening.widen_at(last + static_cast<std::size_t>(__builtin_ctzll(bare))))
        return widening.result();
    }
  } else if (base < end) {  // a text shorter than a chunk
    for (const char* lf = static_cast<const char*>(__builtin_memchr(text, '\n', end));
         lf != nullptr; lf = static_cast<const char*>(__builtin_memchr(
                            lf + 1, '\n', static_cast<std::size_t>(text + end - lf - 1)))) {
      const auto at = static_cast<std::size_t>(lf - text);
      const bool after_cr = at > 0 ? text[at - 1] == '\r' : cr_before;
      if (!after_cr && !widening.widen_at(at)) return widening.result();
    }
  }
  widening.copy(end - widening.read < room - widening.written ? end - widening.read
                                                              : room - widening.written);
  return widening.result();
}
