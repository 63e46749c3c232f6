#pragma once

// For the tests, the fuzz targets and the benchmarks, without any test framework: the text
// compressed by each format's own library, as its tool makes it, and a driver that decompresses
// an input in pieces as a reader would, checking every step against Decompressor's contract.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/compressed_format.h"
#include "platform/decompressor.h"

namespace quarl::compressors {

// Lines of a system log, CR LF ended, `bytes` of them in all, the same for the same seed. With
// ids, each line also holds 24 random hex digits, so that the text compresses to about a third
// of its size rather than a tenth.
std::string log_text(std::size_t bytes, std::uint64_t seed, bool ids = false);

// The formats this build decompresses, which are those it can compress here.
std::vector<CompressedFormat> built_formats();

struct CompressOptions {
  // None: the tool's own default (gzip -6, bzip2 -9, xz -6, zstd -3).
  std::optional<int> level;
  // gzip: a header with a name, a comment, an extra field and its own CRC (the tool writes the
  // name alone), where zlib writes none of them.
  bool gzip_header_fields = false;
  // zstd: the frame's checksum (the tool writes it; libzstd does not unless asked) and its
  // content size (without which the frame names its window).
  bool zstd_checksum = true;
  bool zstd_content_size = true;
};

// The text compressed into one stream of the format (which is built: see built_formats).
std::string compress(CompressedFormat format, std::string_view text,
                     const CompressOptions& options = {});

// The texts compressed as one stream of the format, as a tool writing to a pipe makes it when it
// flushes after each text (gzip's and xz's sync flush, bzip2's end of a block, zstd's flush): the
// pieces in order, the first with the stream's header and the last with its end, and each piece,
// given after those before it, decompresses to its text whole, so that a reader of a pipe has
// every line of a burst before the next burst comes.
std::vector<std::string> compress_in_bursts(CompressedFormat format,
                                            const std::vector<std::string>& texts);

// An xz input of one block (as compress makes it) with its LZMA2 dictionary's size written as
// `code` (the size is (2 | (code & 1)) << (code / 2 + 11) bytes: 28 is 64 MiB, 29 96 MiB) and its
// header's CRC-32 made again; a decoder refuses or takes it by that size before it decodes.
std::string with_xz_dictionary(std::string xz, unsigned char code);
// A zstd frame made without its content size, naming instead a window of 2^window_log bytes.
std::string with_zstd_window(std::string frame, int window_log);

// What decoding an input gave.
struct Decoded {
  std::string bytes;  // every byte produced, in order
  DecompressStep::Outcome outcome = DecompressStep::Outcome::needs_input;
  DecompressFault fault = DecompressFault::none;
  std::string failure;
  bool capped = false;  // stopped at output_cap bytes, before the input's end
  std::string broken;   // how a step broke the contract; empty while none did
};

// Decodes input as a reader would: it reads the next piece of input_piece() bytes (at least
// 1) where a step needs input, hands every byte not consumed yet with it, and gives each step
// output_room() bytes (at least 1) of room, until the input ends or fails, or more than
// output_cap bytes were produced.
Decoded decode(Decompressor& decompressor, std::string_view input,
               const std::function<std::size_t()>& input_piece,
               const std::function<std::size_t()>& output_room,
               std::size_t output_cap = static_cast<std::size_t>(-1));
// The same, with pieces and room of one size each.
Decoded decode(Decompressor& decompressor, std::string_view input, std::size_t input_piece,
               std::size_t output_room);
// A fresh decompressor of the format over the whole input at once, into 256 KiB of room a step.
Decoded decode(CompressedFormat format, std::string_view input);

}  // namespace quarl::compressors
