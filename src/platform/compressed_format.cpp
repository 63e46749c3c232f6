/*
 * Tells an input's compression format by comparing its first bytes with a table of magics.
 * match_magic grades the bytes against one format's rows; format_of looks through the formats for
 * a whole match, and format_undecided for a mere beginning. Both rest on the same table, so a
 * magic added there reaches both.
 */
#include "platform/compressed_format.h"

#include <algorithm>
#include <array>

namespace quarl {
namespace {

// One byte of a magic: any value from low to high.
struct ByteRange {
  unsigned char low = 0;
  unsigned char high = 0;
};

struct Magic {
  CompressedFormat format;
  std::size_t length;
  // Entries from length on stay zero and are never compared.
  std::array<ByteRange, format_magic_length> bytes;
};

constexpr ByteRange is(unsigned char value) {
  return {value, value};
}

constexpr ByteRange bzip2_level = {'1', '9'};

// A format may have several rows, and any one of them is enough to name it.
constexpr std::array<Magic, 6> magics = {{
    {CompressedFormat::gzip, 2, {is(0x1F), is(0x8B)}},
    {CompressedFormat::bzip2,
     10,
     {is('B'), is('Z'), is('h'), bzip2_level, is(0x31), is(0x41), is(0x59), is(0x26), is(0x53),
      is(0x59)}},
    {CompressedFormat::bzip2,
     10,
     {is('B'), is('Z'), is('h'), bzip2_level, is(0x17), is(0x72), is(0x45), is(0x38), is(0x50),
      is(0x90)}},
    {CompressedFormat::xz, 6, {is(0xFD), is(0x37), is(0x7A), is(0x58), is(0x5A), is(0x00)}},
    {CompressedFormat::zstd, 4, {is(0x28), is(0xB5), is(0x2F), is(0xFD)}},
    // A skippable frame: 0x184D2A50 to 0x184D2A5F, little-endian.
    {CompressedFormat::zstd, 4, {ByteRange{0x50, 0x5F}, is(0x2A), is(0x4D), is(0x18)}},
}};

// How many of the magic's bytes the input's first bytes hold, up to the first that differs.
std::size_t bytes_matched(const Magic& magic, std::string_view first_bytes) {
  const std::size_t length = std::min(magic.length, first_bytes.size());
  for (std::size_t at = 0; at < length; ++at) {
    // Where char is signed, 0x8B would be negative and fall below its range without this cast.
    const auto byte = static_cast<unsigned char>(first_bytes[at]);
    if (byte < magic.bytes[at].low || byte > magic.bytes[at].high) return at;
  }
  return length;
}

constexpr std::array<CompressedFormat, 4> compressed_formats = {
    CompressedFormat::gzip, CompressedFormat::bzip2, CompressedFormat::xz, CompressedFormat::zstd};

}  // namespace

MagicMatch match_magic(CompressedFormat format, std::string_view first_bytes) {
  MagicMatch best = MagicMatch::none;
  for (const Magic& magic : magics) {
    if (magic.format != format) continue;
    const std::size_t matched = bytes_matched(magic, first_bytes);
    // Tested before the beginning, since an input exactly as long as the magic meets both
    // conditions.
    if (matched == magic.length) return MagicMatch::whole;
    // "BZh" matches 3 bytes of 10 and is 3 long, so it is a beginning; "BZx" stops at 2 and is
    // none. An empty input matches 0 of 0, a beginning of every format.
    if (matched == first_bytes.size()) best = MagicMatch::beginning;
  }
  return best;
}

CompressedFormat format_of(std::string_view first_bytes) {
  // The order decides nothing: no two formats' magics share a first byte.
  for (const CompressedFormat format : compressed_formats) {
    if (match_magic(format, first_bytes) == MagicMatch::whole) return format;
  }
  return CompressedFormat::plain;
}

bool format_undecided(std::string_view first_bytes) {
  return std::any_of(compressed_formats.begin(), compressed_formats.end(),
                     [&](CompressedFormat format) {
                       return match_magic(format, first_bytes) == MagicMatch::beginning;
                     });
}
std::string_view format_name(CompressedFormat format) {
  switch (format) {
    case CompressedFormat::gzip:
      return "gzip";
    case CompressedFormat::bzip2:
      return "bzip2";
    case CompressedFormat::xz:
      return "xz";
    case CompressedFormat::zstd:
      return "zstd";
    case CompressedFormat::plain:
      break;
  }
  return "plain";
}

}  // namespace quarl
