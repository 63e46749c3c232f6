#pragma once

#include <cstddef>
#include <string_view>

namespace quarl {

// The formats whose input is read decompressed; everything else is plain.
enum class CompressedFormat : unsigned char { plain, gzip, bzip2, xz, zstd };

// The most first bytes of an input that format_of needs: bzip2's four ("BZh" and a block size)
// and the six of the block or the end of the stream that follow them.
inline constexpr std::size_t format_magic_length = 10;

// The format named by an input's first bytes, whatever the file's name:
// - gzip: 1F 8B;
// - bzip2: "BZh", a block size from '1' to '9', then 31 41 59 26 53 59 (a block) or 17 72 45
//   38 50 90 (the end of the stream): those four bytes alone begin texts too, the ten never;
// - xz: FD 37 7A 58 5A 00;
// - zstd: 28 B5 2F FD (a frame) or 50-5F 2A 4D 18 (a skippable frame, which zstd's readers pass
//   over: a file made by a parallel compressor begins with one);
// - anything else is plain, an input shorter than the magic it begins among them.
// first_bytes are the input's first bytes: format_magic_length of them, or all of a shorter
// input (format_undecided tells a reader of a pipe when it has read enough).
CompressedFormat format_of(std::string_view first_bytes);

// True while first_bytes, the input's first bytes read so far, begin a magic that they do not
// hold whole, so that further bytes may change what format_of says: the empty input among them.
bool format_undecided(std::string_view first_bytes);

// How an input's first bytes stand to the magic of one format: they hold it whole, they are
// all a beginning of it (fewer bytes than it has), or neither.
enum class MagicMatch : unsigned char { none, beginning, whole };
MagicMatch match_magic(CompressedFormat format, std::string_view first_bytes);

// The format's name as its tools call it: "gzip", "bzip2", "xz", "zstd", or "plain".
std::string_view format_name(CompressedFormat format);

}  // namespace quarl
