// Compressed input: the formats known by their first bytes, and each decompressor of this build
// over texts compressed by the format's own library: whole, in one piece or a byte at a time,
// streams in a row, cut at every 4 KiB and at every byte, damaged in its data and in its check,
// followed by bytes that begin no stream, empty, over the caps on memory, and with a state that
// neither grows with the output nor is had again for each stream.

#include "platform/decompressor.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "platform/compressed_format.h"
#include "support/compressors.h"

namespace quarl {
namespace {

using compressors::built_formats;
using compressors::compress;
using compressors::CompressOptions;
using compressors::decode;
using compressors::Decoded;
using compressors::log_text;
using compressors::with_xz_dictionary;
using compressors::with_zstd_window;
using Outcome = DecompressStep::Outcome;

std::string bytes_of(std::initializer_list<int> values) {
  std::string bytes;
  for (const int value : values)
    bytes.push_back(static_cast<char>(value));
  return bytes;
}

std::string name_of(CompressedFormat format) {
  return std::string(format_name(format));
}

// The formats of this build that a test needs, and a message where the build has none of them.
bool has(CompressedFormat format) {
  return decompresses(format);
}

// --- The formats known by their first bytes ---------------------------------------------------

struct FirstBytesCase {
  const char* name;
  std::string first_bytes;
  CompressedFormat format;
  bool undecided;  // more bytes could change the answer
};

TEST(CompressedFormat, IsKnownByTheFirstBytes) {
  using Format = CompressedFormat;
  const std::string bzip2_block = "BZh9" + bytes_of({0x31, 0x41, 0x59, 0x26, 0x53, 0x59});
  const std::string bzip2_end = "BZh1" + bytes_of({0x17, 0x72, 0x45, 0x38, 0x50, 0x90});
  const std::string xz = bytes_of({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00});
  const std::string zstd = bytes_of({0x28, 0xB5, 0x2F, 0xFD});
  const FirstBytesCase cases[] = {
      {"a file of zero bytes, once it has ended, is plain", "", Format::plain, true},
      {"text", "Jan  3 07:09:12 host", Format::plain, false},
      {"gzip's magic alone", bytes_of({0x1F, 0x8B}), Format::gzip, false},
      {"gzip's first byte", bytes_of({0x1F}), Format::plain, true},
      {"gzip's magic and more", bytes_of({0x1F, 0x8B, 0x08, 0x00}), Format::gzip, false},
      {"gzip's first byte, then another", bytes_of({0x1F, 0x8C}), Format::plain, false},
      {"bzip2, a block follows", bzip2_block + "xyz", Format::bzip2, false},
      {"bzip2, the stream ends", bzip2_end, Format::bzip2, false},
      {"bzip2's four bytes alone begin a text too", "BZh9", Format::plain, true},
      {"a text that begins like bzip2", "BZh9 is a made-up name", Format::plain, false},
      {"bzip2's block magic, one byte off", "BZh9" + bytes_of({0x31, 0x41, 0x59, 0x26, 0x53, 0x58}),
       Format::plain, false},
      {"bzip2 with a block size of 0", "BZh0" + bytes_of({0x31, 0x41, 0x59, 0x26, 0x53, 0x59}),
       Format::plain, false},
      {"nine bytes of bzip2", bzip2_block.substr(0, 9), Format::plain, true},
      {"xz's magic alone", xz, Format::xz, false},
      {"five bytes of xz's magic", xz.substr(0, 5), Format::plain, true},
      {"xz's magic with its last byte off", xz.substr(0, 5) + "\x01", Format::plain, false},
      {"a zstd frame", zstd + "abc", Format::zstd, false},
      {"three bytes of a zstd frame", zstd.substr(0, 3), Format::plain, true},
      {"a skippable zstd frame, the first of its magics", bytes_of({0x50, 0x2A, 0x4D, 0x18}),
       Format::zstd, false},
      {"a skippable zstd frame, the last of its magics", bytes_of({0x5F, 0x2A, 0x4D, 0x18}),
       Format::zstd, false},
      {"a byte below the skippable frames' magics", bytes_of({0x4F, 0x2A, 0x4D, 0x18}),
       Format::plain, false},
      {"a byte above them", bytes_of({0x60, 0x2A, 0x4D, 0x18}), Format::plain, false},
      {"a skippable frame's first byte is a letter", "P", Format::plain, true},
      {"a name ending in .gz is no magic", "syslog.2.gz", Format::plain, false},
  };
  for (const FirstBytesCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(format_of(c.first_bytes), c.format);
    EXPECT_EQ(format_undecided(c.first_bytes), c.undecided);
  }
}

// Whatever the library makes, of any text, begins with the magic of its format.
TEST(CompressedFormat, EachLibrarysOutputIsKnownAsItsFormat) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    for (const std::string& text : {std::string(), std::string("x"), log_text(5000, 1)}) {
      const std::string compressed = compress(format, text);
      const std::string first = compressed.substr(0, format_magic_length);
      EXPECT_EQ(format_of(first), format);
      EXPECT_FALSE(format_undecided(first));
    }
  }
}

// --- Which formats this build reads -----------------------------------------------------------

TEST(Decompressor, ThisBuildMakesTheFormatsItWasBuiltWith) {
  struct Row {
    CompressedFormat format;
    bool built;
    const char* library;
  };
  const Row rows[] = {
#ifdef QUARL_READS_GZIP
      {CompressedFormat::gzip, true, "zlib "},
#else
      {CompressedFormat::gzip, false, ""},
#endif
#ifdef QUARL_READS_BZIP2
      {CompressedFormat::bzip2, true, "libbz2 "},
#else
      {CompressedFormat::bzip2, false, ""},
#endif
#ifdef QUARL_READS_XZ
      {CompressedFormat::xz, true, "liblzma "},
#else
      {CompressedFormat::xz, false, ""},
#endif
#ifdef QUARL_READS_ZSTD
      {CompressedFormat::zstd, true, "libzstd "},
#else
      {CompressedFormat::zstd, false, ""},
#endif
      {CompressedFormat::plain, false, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(name_of(row.format));
    const std::unique_ptr<Decompressor> decompressor = make_decompressor(row.format);
    EXPECT_EQ(decompressor != nullptr, row.built) << "a format not built is read as plain bytes";
    EXPECT_EQ(decompresses(row.format), row.built);
    const std::string library = decompression_library(row.format);
    EXPECT_TRUE(library.starts_with(row.library)) << library;
    EXPECT_EQ(library.empty(), !row.built);
    if (decompressor) {
      EXPECT_EQ(decompressor->format(), row.format);
    }
  }
}

// --- Whole inputs ------------------------------------------------------------------------------

// How a test feeds the input and takes the output.
struct Feeding {
  const char* name;
  std::size_t input_piece;
  std::size_t output_room;
};

constexpr std::size_t block = 256 * 1024;  // the reader's block
const Feeding feedings[] = {
    {"all at once into blocks", SIZE_MAX / 2, block},
    {"a byte at a time into blocks", 1, block},
    {"pieces of 4 KiB into 7 bytes at a time", 4096, 7},
    {"pieces of 64 KiB into a byte at a time", 65536, 1},
    {"pieces of 1000 bytes into 1000 bytes", 1000, 1000},
};

void expect_text(const Decoded& decoded, std::string_view text) {
  EXPECT_EQ(decoded.broken, "");
  EXPECT_EQ(decoded.outcome, Outcome::ended) << decoded.failure;
  EXPECT_EQ(decoded.fault, DecompressFault::none);
  EXPECT_EQ(decoded.failure, "");
  EXPECT_EQ(decoded.bytes.size(), text.size());
  EXPECT_TRUE(decoded.bytes == text) << "the bytes differ from the text";
}

Decoded decode_fed(CompressedFormat format, std::string_view input, const Feeding& feeding) {
  const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
  return decode(*decompressor, input, feeding.input_piece, feeding.output_room);
}

TEST(Decompressor, GivesBackTheTextHoweverItIsFed) {
  std::string every_byte;
  for (int value = 0; value < 256; ++value)
    every_byte.push_back(static_cast<char>(value));
  struct Text {
    const char* name;
    std::string bytes;
  };
  const Text texts[] = {
      {"one line", "Jan  3 07:09:12 host cron[812]: (root) CMD (run-parts /etc/cron.hourly)\r\n"},
      {"every byte value, CR, LF, Ctrl-Z and NUL among them", every_byte + every_byte},
      {"300 KiB of a log", log_text(300 * 1024, 7)},
      {"a text without a line end", "no line end"},
  };
  for (const CompressedFormat format : built_formats()) {
    for (const Text& text : texts) {
      const std::string compressed = compress(format, text.bytes);
      for (const Feeding& feeding : feedings) {
        if (feeding.output_room == 1 && text.bytes.size() > 100000) continue;  // slow, and no news
        SCOPED_TRACE(name_of(format) + ", " + text.name + ", " + feeding.name);
        expect_text(decode_fed(format, compressed, feeding), text.bytes);
      }
    }
  }
}

// The text of each level the tool offers, its lowest and its highest (bzip2's smallest block too).
TEST(Decompressor, ReadsEveryLevel) {
  const std::string text = log_text(200 * 1024, 3);
  struct Levels {
    CompressedFormat format;
    std::vector<int> levels;
  };
  const Levels rows[] = {
      {CompressedFormat::gzip, {1, 9}},
      {CompressedFormat::bzip2, {1, 9}},
      {CompressedFormat::xz, {0, 9}},  // 9: a dictionary of 64 MiB, the largest preset's
      {CompressedFormat::zstd, {-5, 1, 19}},
  };
  for (const Levels& row : rows) {
    if (!has(row.format)) continue;
    for (const int level : row.levels) {
      SCOPED_TRACE(name_of(row.format) + " at level " + std::to_string(level));
      CompressOptions options;
      options.level = level;
      expect_text(decode(row.format, compress(row.format, text, options)), text);
    }
  }
}

TEST(Decompressor, AGzipHeaderWithANameACommentAnExtraFieldAndItsCrcIsReadPast) {
  if (!has(CompressedFormat::gzip)) GTEST_SKIP() << "this build reads no gzip";
  const std::string text = log_text(10000, 5);
  CompressOptions options;
  options.gzip_header_fields = true;
  const std::string compressed = compress(CompressedFormat::gzip, text, options);
  ASSERT_NE(compressed.find("sample.log"), std::string::npos) << "the header holds its name";
  for (const Feeding& feeding : feedings) {
    SCOPED_TRACE(feeding.name);
    expect_text(decode_fed(CompressedFormat::gzip, compressed, feeding), text);
  }
}

// --- Streams in a row ----------------------------------------------------------------------------

std::string zstd_skippable_frame(std::string_view content) {
  std::string frame = bytes_of({0x53, 0x2A, 0x4D, 0x18});
  for (int shift = 0; shift < 32; shift += 8)
    frame.push_back(static_cast<char>((content.size() >> shift) & 0xFF));
  return frame + std::string(content);
}

TEST(Decompressor, StreamsInARowAreOneInput) {
  using Format = CompressedFormat;
  const std::string first = log_text(70000, 11), second = log_text(5000, 12), third = "last\r\n";
  const std::string texts = first + second + third;
  CompressOptions no_checksum;
  no_checksum.zstd_checksum = false;
  struct Row {
    const char* name;
    Format format;
    std::string input;
    std::string text;
  };
  std::vector<Row> rows;
  for (const Format format : built_formats()) {
    const auto of = [format](std::string_view text) { return compress(format, text); };
    rows.push_back({"three streams", format, of(first) + of(second) + of(third), texts});
    rows.push_back(
        {"an empty stream between two", format, of(first) + of("") + of(third), first + third});
    std::string hundred, hundred_texts;
    for (int i = 0; i < 100; ++i) {
      const std::string line = "line " + std::to_string(i) + "\r\n";
      hundred += of(line);
      hundred_texts += line;
    }
    rows.push_back({"a hundred small streams", format, hundred, hundred_texts});
  }
  if (has(Format::xz)) {
    const auto of = [](std::string_view text) { return compress(Format::xz, text); };
    const std::string padding(4, '\0'), more_padding(12, '\0');
    rows.push_back({"xz stream padding between and after", Format::xz,
                    of(first) + padding + of(second) + more_padding + of(third) + padding, texts});
  }
  if (has(Format::zstd)) {
    const auto of = [](std::string_view text) { return compress(Format::zstd, text); };
    rows.push_back({"zstd skippable frames first, between and last", Format::zstd,
                    zstd_skippable_frame("seek table") + of(first) + zstd_skippable_frame("") +
                        compress(Format::zstd, second, no_checksum) + of(third) +
                        zstd_skippable_frame("x"),
                    texts});
    rows.push_back({"zstd skippable frames alone", Format::zstd,
                    zstd_skippable_frame("a") + zstd_skippable_frame("bc"), ""});
  }
  for (const Row& row : rows) {
    for (const Feeding& feeding : feedings) {
      if (feeding.output_room == 1) continue;
      SCOPED_TRACE(name_of(row.format) + ", " + row.name + ", " + feeding.name);
      expect_text(decode_fed(row.format, row.input, feeding), row.text);
    }
  }
}

// --- Cut short -----------------------------------------------------------------------------------

void expect_cut(const Decoded& decoded, std::string_view text) {
  EXPECT_EQ(decoded.broken, "");
  EXPECT_EQ(decoded.outcome, Outcome::failed);
  EXPECT_EQ(decoded.fault, DecompressFault::cut_short) << decoded.failure;
  EXPECT_TRUE(text.starts_with(decoded.bytes)) << "the bytes are no beginning of the text";
}

TEST(Decompressor, ACutInputGivesAnExactBeginningOfTheTextAndSaysItIsCut) {
  // Text that compresses to a third or so: its input spans a dozen boundaries of 4 KiB or more.
  const std::string text = log_text(160 * 1024, 21, true);
  // bzip2 -1, whose blocks of 100 kB are the least a cut must reach to give any byte.
  CompressOptions small_blocks;
  small_blocks.level = 1;
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(
        format, text, format == CompressedFormat::bzip2 ? small_blocks : CompressOptions{});
    ASSERT_GT(compressed.size(), 8 * 4096u) << name_of(format);
    std::size_t longest = 0;
    for (std::size_t cut = 4096; cut < compressed.size(); cut += 4096) {
      SCOPED_TRACE(name_of(format) + " cut at " + std::to_string(cut));
      const Decoded decoded = decode(format, compressed.substr(0, cut));
      expect_cut(decoded, text);
      EXPECT_GE(decoded.bytes.size(), longest) << "a longer beginning gave fewer bytes";
      longest = decoded.bytes.size();
    }
    EXPECT_GT(longest, 0u) << name_of(format) << ": no cut gave any byte";
  }
}

TEST(Decompressor, AnInputCutAtAnyByteGivesAnExactBeginning) {
  const std::string text = log_text(3000, 22, true);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    for (std::size_t cut = 0; cut < compressed.size(); ++cut) {
      SCOPED_TRACE(name_of(format) + " cut at " + std::to_string(cut));
      expect_cut(decode(format, compressed.substr(0, cut)), text);
    }
  }
}

TEST(Decompressor, AMagicAloneIsAnInputCutShort) {
  using Format = CompressedFormat;
  const std::pair<Format, std::string> magics[] = {
      {Format::gzip, bytes_of({0x1F, 0x8B})},
      {Format::bzip2, "BZh9" + bytes_of({0x31, 0x41, 0x59, 0x26, 0x53, 0x59})},
      {Format::bzip2, "BZh9"},
      {Format::xz, bytes_of({0xFD, 0x37, 0x7A, 0x58, 0x5A, 0x00})},
      {Format::zstd, bytes_of({0x28, 0xB5, 0x2F, 0xFD})},
      {Format::zstd, bytes_of({0x50, 0x2A, 0x4D, 0x18})},
  };
  for (const auto& [format, magic] : magics) {
    if (!has(format)) continue;
    SCOPED_TRACE(name_of(format) + ", " + std::to_string(magic.size()) + " bytes");
    const Decoded decoded = decode(format, magic);
    expect_cut(decoded, "");
    EXPECT_EQ(decoded.bytes, "");
  }
}

// --- Damaged -------------------------------------------------------------------------------------

std::uint32_t little_endian_32(std::string_view bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i)
    value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
  return value;
}

// A byte of the check that closes a one-stream input: gzip's CRC-32 (then the length), the
// last bits of bzip2's stream CRC (its last byte's top bit is always one), the last byte of xz's
// CRC-64 of the block (just before the index, whose size the stream footer gives) and of zstd's
// checksum.
std::size_t check_byte(CompressedFormat format, std::string_view input) {
  switch (format) {
    case CompressedFormat::gzip:
      return input.size() - 8;
    case CompressedFormat::xz: {
      const std::size_t footer = input.size() - 12;
      const std::size_t index_size = (std::size_t{little_endian_32(input, footer + 4)} + 1) * 4;
      return footer - index_size - 1;
    }
    default:
      return input.size() - 1;
  }
}

// zlib, libbz2 and liblzma hand out every byte before they read the check; libzstd holds back
// what it decoded in the call that finds its checksum wrong.
TEST(Decompressor, AWrongCheckAtTheEndIsACorruptInputAfterAnExactBeginning) {
  const std::string text = log_text(100000, 31);
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    std::string damaged = compress(format, text);
    damaged[check_byte(format, damaged)] ^= static_cast<char>(0x80);
    for (const Feeding& feeding : feedings) {
      if (feeding.output_room == 1) continue;
      SCOPED_TRACE(feeding.name);
      const Decoded decoded = decode_fed(format, damaged, feeding);
      EXPECT_EQ(decoded.broken, "");
      EXPECT_EQ(decoded.outcome, Outcome::failed);
      EXPECT_EQ(decoded.fault, DecompressFault::corrupt) << decoded.failure;
      EXPECT_TRUE(text.starts_with(decoded.bytes)) << "the bytes are no beginning of the text";
      if (format != CompressedFormat::zstd) {
        EXPECT_EQ(decoded.bytes.size(), text.size()) << "the check comes after every byte";
      }
    }
  }
}

// A byte flipped inside the data. The bytes before it decode as they would without it (those of
// the input cut there), and the damage is found: by the decoder, or at the latest by the check
// that follows the data; never a clean end. What the library decodes between the damage and the
// place it is found may differ from the text: no streaming decoder can hold it back, since the
// check comes after the bytes it covers.
TEST(Decompressor, AFlippedByteInsideTheDataIsFound) {
  const std::string text = log_text(40000, 41);
  for (const CompressedFormat format : built_formats()) {
    const std::string compressed = compress(format, text);
    const std::size_t first = 20, last = compressed.size() - 20;
    for (std::size_t at = first; at < last; at += 1 + (last - first) / 150) {
      SCOPED_TRACE(name_of(format) + ", byte " + std::to_string(at) + " of " +
                   std::to_string(compressed.size()));
      std::string damaged = compressed;
      damaged[at] ^= static_cast<char>(0x10);
      const Decoded decoded = decode(format, damaged);
      EXPECT_EQ(decoded.broken, "");
      EXPECT_EQ(decoded.outcome, Outcome::failed);
      EXPECT_NE(decoded.fault, DecompressFault::none);
      EXPECT_NE(decoded.failure, "");
      const Decoded before = decode(format, compressed.substr(0, at));
      EXPECT_TRUE(decoded.bytes.starts_with(before.bytes))
          << "the damage changed bytes decoded before it";
    }
  }
}

// Found by the fuzz target: a frame whose header names 49 bytes, whose one block is an empty
// last block, and whose checksum is that of no byte. libzstd took it whole fed in pieces and
// refused it fed at once; the decompressor counts a frame's bytes itself.
TEST(Decompressor, AZstdFrameThatGivesFewerBytesThanItsHeaderNamesIsCorrupt) {
  if (!has(CompressedFormat::zstd)) GTEST_SKIP() << "this build reads no zstd";
  const std::string frame =
      bytes_of({0x28, 0xB5, 0x2F, 0xFD, 0x24, 0x31, 0x01, 0x00, 0x00, 0x99, 0xE9, 0xD8, 0x51});
  for (const Feeding& feeding : feedings) {
    SCOPED_TRACE(feeding.name);
    const Decoded decoded = decode_fed(CompressedFormat::zstd, frame, feeding);
    EXPECT_EQ(decoded.outcome, Outcome::failed);
    EXPECT_EQ(decoded.fault, DecompressFault::corrupt) << decoded.failure;
    EXPECT_EQ(decoded.bytes, "");
  }
}

// Text, and (found by the fuzz target) a frame of zstd 0.7, whose magic is 27 B5 2F FD: libzstd
// reads such old frames fed whole, and refused this one otherwise in pieces. A decompressor
// reads what format_of names its format, in any pieces, and nothing else.
TEST(Decompressor, DataThatIsNoStreamOfItsFormatIsCorrupt) {
  const std::string text = log_text(1000, 51);
  const std::string old_zstd = bytes_of(
      {0x27, 0xB5, 0x2F, 0xFD, 0xE5, 0xFF, 0xFE, 0xFF, 0xFF, 0x66, 0x10, 0x1E, 0x51, 0x5D});
  std::vector<std::pair<CompressedFormat, std::string>> rows;
  for (const CompressedFormat format : built_formats())
    rows.push_back({format, text});
  if (has(CompressedFormat::zstd)) rows.push_back({CompressedFormat::zstd, old_zstd});
  for (const auto& [format, input] : rows) {
    for (const Feeding& feeding : feedings) {
      SCOPED_TRACE(name_of(format) + ", " + feeding.name);
      const Decoded decoded = decode_fed(format, input, feeding);
      EXPECT_EQ(decoded.broken, "");
      EXPECT_EQ(decoded.outcome, Outcome::failed);
      EXPECT_EQ(decoded.fault, DecompressFault::corrupt) << decoded.failure;
      EXPECT_EQ(decoded.bytes, "");
    }
  }
}

// After a whole stream, bytes that begin no stream of the format end the input with every byte
// of the text given and a fault named for them; xz alone has padding of its own (zero bytes, a
// multiple of 4), and bytes that begin a magic are a stream cut short.
TEST(Decompressor, BytesAfterTheLastStream) {
  using Format = CompressedFormat;
  const std::string text = log_text(20000, 61);
  struct Row {
    const char* name;
    Format format;
    std::string after;
    Outcome outcome;
    DecompressFault fault;
  };
  std::vector<Row> rows;
  for (const Format format : built_formats()) {
    // liblzma reads what follows a stream itself, as the header of another (or padding): a
    // header that is not one is damage to it, and a byte is the beginning of one.
    const bool xz = format == Format::xz;
    rows.push_back({"a line of text", format, "not compressed\n", Outcome::failed,
                    xz ? DecompressFault::corrupt : DecompressFault::trailing_data});
    rows.push_back({"one byte", format, "x", Outcome::failed,
                    xz ? DecompressFault::cut_short : DecompressFault::trailing_data});
  }
  const auto zeros = [](std::size_t count) { return std::string(count, '\0'); };
  for (const Format format : {Format::gzip, Format::bzip2, Format::zstd}) {
    if (!has(format)) continue;
    rows.push_back({"zero bytes, as a block device pads", format, zeros(512), Outcome::failed,
                    DecompressFault::trailing_data});
  }
  if (has(Format::gzip)) {
    rows.push_back({"a gzip magic's first byte", Format::gzip, bytes_of({0x1F}), Outcome::failed,
                    DecompressFault::cut_short});
    rows.push_back({"a gzip magic with a wrong second byte", Format::gzip, bytes_of({0x1F, 0x8C}),
                    Outcome::failed, DecompressFault::trailing_data});
  }
  if (has(Format::bzip2)) {
    rows.push_back({"bzip2's four bytes alone", Format::bzip2, "BZh9", Outcome::failed,
                    DecompressFault::cut_short});
    rows.push_back({"bzip2's four bytes, then text", Format::bzip2, "BZh9 and a text",
                    Outcome::failed, DecompressFault::trailing_data});
  }
  if (has(Format::xz)) {
    rows.push_back(
        {"xz padding of 4 bytes", Format::xz, zeros(4), Outcome::ended, DecompressFault::none});
    rows.push_back(
        {"xz padding of 512 bytes", Format::xz, zeros(512), Outcome::ended, DecompressFault::none});
    rows.push_back({"3 zero bytes, no multiple of 4", Format::xz, zeros(3), Outcome::failed,
                    DecompressFault::corrupt});
  }
  if (has(Format::zstd)) {
    rows.push_back({"3 bytes of a zstd magic", Format::zstd, bytes_of({0x28, 0xB5, 0x2F}),
                    Outcome::failed, DecompressFault::cut_short});
  }
  for (const Row& row : rows) {
    const std::string input = compress(row.format, text) + row.after;
    for (const Feeding& feeding : feedings) {
      if (feeding.output_room == 1) continue;
      SCOPED_TRACE(name_of(row.format) + ", " + row.name + ", " + feeding.name);
      const Decoded decoded = decode_fed(row.format, input, feeding);
      EXPECT_EQ(decoded.broken, "");
      EXPECT_EQ(decoded.outcome, row.outcome);
      EXPECT_EQ(decoded.fault, row.fault) << decoded.failure;
      EXPECT_TRUE(decoded.bytes == text) << "the whole text comes before the bytes after it";
    }
  }
}

// --- Empty ---------------------------------------------------------------------------------------

TEST(Decompressor, AStreamOfNothingEndsCleanlyWithNoByte) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const Decoded decoded = decode(format, compress(format, ""));
    expect_text(decoded, "");
  }
}

TEST(Decompressor, AnInputThatEndsBeforeItsFirstByteIsCutShort) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
    char output[16];
    const DecompressStep step = decompressor->decompress("", output, true);
    EXPECT_EQ(step.outcome, Outcome::failed);
    EXPECT_EQ(step.consumed, 0u);
    EXPECT_EQ(step.produced, 0u);
    EXPECT_EQ(decompressor->fault(), DecompressFault::cut_short);
  }
}

// --- The end, and after it
// ------------------------------------------------------------------------

TEST(Decompressor, AfterItsEndOrAFaultADecompressorTakesNothingMore) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string compressed = compress(format, "text\r\n");
    char output[64];
    const std::unique_ptr<Decompressor> ended = make_decompressor(format);
    ASSERT_EQ(ended->decompress(compressed, output, true).outcome, Outcome::ended);
    const DecompressStep again = ended->decompress(compressed, output, true);
    EXPECT_EQ(again.outcome, Outcome::ended);
    EXPECT_EQ(again.consumed + again.produced, 0u);

    const std::unique_ptr<Decompressor> failed = make_decompressor(format);
    ASSERT_EQ(failed->decompress("not compressed", output, true).outcome, Outcome::failed);
    const std::string failure(failed->failure());
    const DecompressStep later = failed->decompress(compressed, output, true);
    EXPECT_EQ(later.outcome, Outcome::failed);
    EXPECT_EQ(later.consumed + later.produced, 0u);
    EXPECT_EQ(failed->failure(), failure) << "the first fault's text stays";
  }
}

TEST(Decompressor, TheFailureNamesTheFormatTheFaultAndWhereInTheInput) {
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string compressed = compress(format, log_text(5000, 71));
    const std::size_t cut = compressed.size() / 2;
    const Decoded decoded = decode(format, compressed.substr(0, cut));
    EXPECT_EQ(decoded.failure, name_of(format) + ": the input ends inside a stream, after " +
                                   std::to_string(cut) + " bytes of input");
  }
}

// --- The caps on memory --------------------------------------------------------------------------

#ifdef QUARL_READS_XZ
TEST(Decompressor, AnXzDictionaryAboveTheCapIsRefusedBeforeItIsHad) {
  const std::string text = log_text(50000, 81);
  CompressOptions small_dictionary;
  small_dictionary.level = 1;  // 1 MiB
  const std::string xz = compress(CompressedFormat::xz, text, small_dictionary);
  struct Row {
    const char* name;
    unsigned char code;
    bool read;
  };
  const Row rows[] = {
      {"64 MiB, as xz -9 and -9e make", 28, true},
      {"96 MiB", 29, false},
      {"128 MiB", 30, false},
      {"4 GiB less a byte, the largest", 40, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<Decompressor> decompressor = make_decompressor(CompressedFormat::xz);
    const Decoded decoded = decode(*decompressor, with_xz_dictionary(xz, row.code), 4096, 4096);
    EXPECT_EQ(decoded.broken, "");
    if (row.read) {
      expect_text(decoded, text);
      EXPECT_GE(decompressor->memory().peak(), 64u << 20) << "the dictionary was had";
      EXPECT_LE(decompressor->memory().peak(), xz_memory_limit);
      continue;
    }
    EXPECT_EQ(decoded.outcome, Outcome::failed);
    EXPECT_EQ(decoded.fault, DecompressFault::over_limit);
    EXPECT_EQ(decoded.bytes, "");
    EXPECT_NE(decoded.failure.find("more than the limit of 65 MiB"), std::string::npos)
        << decoded.failure;
    EXPECT_LT(decompressor->memory().peak(), 1024u * 1024) << "the dictionary was had";
  }
}
#endif

#ifdef QUARL_READS_ZSTD
TEST(Decompressor, AZstdWindowAboveTheCapIsRefusedBeforeItIsHad) {
  const std::string text = log_text(50000, 91);
  CompressOptions unsized;
  unsized.zstd_content_size = false;
  const std::string frame = compress(CompressedFormat::zstd, text, unsized);
  struct Row {
    const char* name;
    int window_log;
    bool read;
  };
  const Row rows[] = {
      {"128 MiB, as zstd --long and --ultra -22 make", 27, true},
      {"256 MiB", 28, false},
      {"2 GiB, the most a 64-bit decoder may take", 31, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::unique_ptr<Decompressor> decompressor = make_decompressor(CompressedFormat::zstd);
    const Decoded decoded =
        decode(*decompressor, with_zstd_window(frame, row.window_log), 4096, 4096);
    EXPECT_EQ(decoded.broken, "");
    if (row.read) {
      expect_text(decoded, text);
      EXPECT_GE(decompressor->memory().peak(), 128u << 20) << "the window was had";
      continue;
    }
    EXPECT_EQ(decoded.outcome, Outcome::failed);
    EXPECT_EQ(decoded.fault, DecompressFault::over_limit);
    EXPECT_EQ(decoded.bytes, "");
    EXPECT_NE(decoded.failure.find("larger than the limit of 128 MiB"), std::string::npos)
        << decoded.failure;
    EXPECT_LT(decompressor->memory().peak(), 1024u * 1024) << "the window was had";
  }
}
#endif

// What a decompressor held after its first block of output and at the end of its input.
struct StateSeen {
  std::size_t first_allocations = 0;
  std::size_t first_peak = 0;
  std::size_t allocations = 0;
  std::size_t peak = 0;
  Outcome outcome = Outcome::needs_input;
};

StateSeen state_while_decoding(CompressedFormat format, std::string_view input) {
  const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
  std::vector<char> output(block);
  StateSeen seen;
  bool first = true;
  for (std::size_t at = 0;;) {
    const DecompressStep step = decompressor->decompress(input.substr(at), output, true);
    at += step.consumed;
    if (first && step.produced > 0) {
      seen.first_allocations = decompressor->memory().system_allocations();
      seen.first_peak = decompressor->memory().peak();
      first = false;
    }
    if (step.outcome != Outcome::output_full) {
      seen.outcome = step.outcome;
      break;
    }
  }
  seen.allocations = decompressor->memory().system_allocations();
  seen.peak = decompressor->memory().peak();
  return seen;
}

// A stream of many MiB made of a few KiB, and a stream many times over: the output is only
// handed on, block by block, and the library's state is had at the first block, and neither
// grows with the output nor is had again for each stream (libbz2 makes its state afresh for
// each: LibraryMemory keeps its blocks for it).
TEST(Decompressor, TheStateIsHadOnceWhateverTheOutputAndTheStreams) {
  const std::string zeros(16 * 1024 * 1024, '\0');
  const std::string text = log_text(300 * 1024, 101);  // more than a block
  for (const CompressedFormat format : built_formats()) {
    SCOPED_TRACE(name_of(format));
    const std::string bomb = compress(format, zeros);
    EXPECT_LT(bomb.size(), zeros.size() / 500) << "a bomb, or near enough";
    const StateSeen bombed = state_while_decoding(format, bomb);
    EXPECT_EQ(bombed.outcome, Outcome::ended);
    EXPECT_EQ(bombed.allocations, bombed.first_allocations) << "memory was had for a block";
    EXPECT_EQ(bombed.peak, bombed.first_peak);

    const std::string once = compress(format, text);
    std::string twenty;
    for (int i = 0; i < 20; ++i)
      twenty += once;
    const StateSeen one = state_while_decoding(format, once);
    const StateSeen many = state_while_decoding(format, twenty);
    EXPECT_EQ(many.outcome, Outcome::ended);
    EXPECT_EQ(many.allocations, one.allocations) << "the state was had again for a stream";
    EXPECT_EQ(many.peak, one.peak);
    EXPECT_GT(one.allocations, 0u) << "the library's memory is had through LibraryMemory";
  }
}

}  // namespace
}  // namespace quarl
