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
