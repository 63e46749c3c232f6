// libFuzzer target: the decompressors over any bytes, fed in pieces of random sizes into room
// of random sizes. The first byte picks the format (of those built) and what the rest is; the
// second seeds the sizes.
//
// - Bytes as they come (first byte below 0x80): random or mutated compressed input. Fed in
//   random pieces, it gives what it gives fed whole: a clean end with the same bytes, or the
//   same fault after bytes of which one is a beginning of the other (libzstd holds back what it
//   decoded in the call that finds a fault, and a call fed whole holds more). No step breaks
//   the contract, no more than a cap of output is asked for, and the library's state stays
//   under the format's cap.
// - A text (first byte 0x80 or above): compressed by the format's own library into one to
//   three streams in a row (xz with padding between some), it decompresses to the text in any
//   pieces; cut anywhere, it gives a beginning of the text, and says it was cut unless the cut
//   falls between two streams.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "platform/decompressor.h"
#include "support/compressors.h"

namespace quarl {
namespace {

using compressors::CompressOptions;
using compressors::Decoded;
using fuzz::fail;
using Outcome = DecompressStep::Outcome;

constexpr std::size_t output_cap = 8 << 20;  // a bomb's output is followed this far, no further

// A small generator of piece sizes (xorshift), seeded by the input.
class Sizes {
 public:
  explicit Sizes(std::uint8_t seed) : state_(0x9E3779B97F4A7C15ull ^ seed) {}
  // Mostly small, sometimes large: 1 to 16 bytes, to 4 KiB, or to 300 KiB.
  std::size_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    const std::size_t limits[] = {16, 4096, 300 * 1024};
    return 1 + static_cast<std::size_t>((state_ >> 8) % limits[state_ % 3]);
  }

 private:
  std::uint64_t state_;
};

// The most a format's state may be: gzip's and bzip2's are fixed, xz's and zstd's under caps.
std::size_t state_cap(CompressedFormat format) {
  constexpr std::size_t mebibyte = 1 << 20;
  switch (format) {
    case CompressedFormat::gzip:
      return 64 * 1024;
    case CompressedFormat::bzip2:
      return 4 * mebibyte;
    case CompressedFormat::xz:
      return xz_memory_limit;
    default:
      return (std::size_t{1} << zstd_window_log_limit) + 2 * mebibyte;
  }
}

Decoded decode_in_pieces(CompressedFormat format, std::string_view input, std::uint8_t seed) {
  const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
  Sizes pieces(seed), rooms(seed ^ 0x5A);
  Decoded decoded = compressors::decode(
      *decompressor, input, [&] { return pieces.next(); }, [&] { return rooms.next(); },
      output_cap);
  if (!decoded.broken.empty()) fail("a step broke the contract: " + decoded.broken);
  if (decompressor->memory().peak() > state_cap(format)) fail("the state passed its cap");
  return decoded;
}

Decoded decode_whole(CompressedFormat format, std::string_view input) {
  const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
  Decoded decoded = compressors::decode(
      *decompressor, input, [&] { return input.size() + 1; }, [] { return 256 * 1024; },
      output_cap);
  if (!decoded.broken.empty()) fail("a step broke the contract: " + decoded.broken);
  return decoded;
}

bool begins(std::string_view longer, std::string_view shorter) {
  return longer.size() >= shorter.size() && longer.starts_with(shorter);
}

void check_as_they_come(CompressedFormat format, std::string_view input, std::uint8_t seed) {
  const Decoded pieces = decode_in_pieces(format, input, seed);
  const Decoded whole = decode_whole(format, input);
  if (pieces.capped || whole.capped) {
    if (!begins(pieces.bytes, whole.bytes) && !begins(whole.bytes, pieces.bytes))
      fail("a bomb's bytes differ in pieces and whole");
    return;
  }
  if (pieces.outcome != whole.outcome || pieces.fault != whole.fault)
    fail("in pieces it ends otherwise than whole: " + pieces.failure + " / " + whole.failure);
  if (pieces.outcome == Outcome::ended && pieces.bytes != whole.bytes)
    fail("in pieces the bytes differ from those of the input whole");
  if (!begins(pieces.bytes, whole.bytes) && !begins(whole.bytes, pieces.bytes))
    fail("in pieces the bytes before the fault differ from those of the input whole");
  if ((pieces.outcome == Outcome::failed) == pieces.failure.empty())
    fail("a failure without its text, or a text without a failure");
}

// How a text is compressed and cut, from the input's bytes before the text.
struct Plan {
  int streams = 1;               // 1 to 3 in a row
  std::uint8_t lengths[2] = {};  // of the first streams' text, in 37-byte steps
  std::uint8_t choices[3] = {};  // each stream's level and options
  std::size_t cut = 0;
};

Plan plan_of(fuzz::Input& in) {
  Plan plan;
  plan.streams = 1 + in.byte() % 3;
  for (std::uint8_t& length : plan.lengths)
    length = in.byte();
  for (std::uint8_t& choice : plan.choices)
    choice = in.byte();
  plan.cut = std::size_t{in.byte()} << 8 | in.byte();
  return plan;
}

// Streams in a row, and the places between two (or after the last) where the input may end.
struct Streams {
  std::string input;
  std::vector<std::size_t> ends;
};

Streams compress_in_streams(CompressedFormat format, std::string_view text, const Plan& plan) {
  Streams streams;
  for (int i = 0; i < plan.streams; ++i) {
    const bool last = i + 1 == plan.streams;
    const std::size_t length =
        last ? text.size() : std::min<std::size_t>(text.size(), plan.lengths[i] * 37);
    const std::uint8_t choice = plan.choices[i];
    CompressOptions options;
    options.level = format == CompressedFormat::zstd ? 1 + choice % 5 : 1 + choice % 3;
    options.gzip_header_fields = choice & 0x10;
    options.zstd_checksum = choice & 0x20;
    options.zstd_content_size = choice & 0x40;
    streams.input += compressors::compress(format, text.substr(0, length), options);
    text.remove_prefix(length);
    streams.ends.push_back(streams.input.size());
    if (format == CompressedFormat::xz && (choice & 0x80)) {
      streams.input += std::string(4, '\0');  // stream padding
      streams.ends.push_back(streams.input.size());
    }
  }
  return streams;
}

void check_text(CompressedFormat format, fuzz::Input& in, std::uint8_t seed) {
  const Plan plan = plan_of(in);
  const std::string text = in.rest();
  const Streams streams = compress_in_streams(format, text, plan);
  const Decoded decoded = decode_in_pieces(format, streams.input, seed);
  if (decoded.outcome != Outcome::ended || decoded.bytes != text)
    fail("a text compressed by its library did not come back: " + decoded.failure);
  const std::size_t cut = plan.cut % streams.input.size();
  const Decoded cut_short = decode_in_pieces(format, streams.input.substr(0, cut), seed);
  if (!text.starts_with(cut_short.bytes))
    fail("a cut input gave bytes the text does not begin with");
  const bool between =
      std::find(streams.ends.begin(), streams.ends.end(), cut) != streams.ends.end();
  if (cut_short.outcome == Outcome::ended && !between) fail("a cut inside a stream ended cleanly");
  if (cut_short.outcome != Outcome::ended && between) fail("a cut between streams failed");
  // (liblzma finds a cut in the padding damaged: a multiple of 4 bytes is the padding's rule.)
  if (cut_short.outcome == Outcome::failed && cut_short.fault != DecompressFault::cut_short &&
      format != CompressedFormat::xz)
    fail("a cut input failed otherwise than cut short: " + cut_short.failure);
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  static const std::vector<CompressedFormat> formats = compressors::built_formats();
  if (formats.empty()) return 0;
  fuzz::Input in(data, size);
  const std::uint8_t choice = in.byte();
  const std::uint8_t seed = in.byte();
  const CompressedFormat format = formats[choice % formats.size()];
  if (choice < 0x80) {
    check_as_they_come(format, in.rest(), seed);
  } else {
    check_text(format, in, seed);
  }
  return 0;
}
