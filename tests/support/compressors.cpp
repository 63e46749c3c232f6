/*
 * Makes compressed samples of a text with each format's own library and drives a decompressor over
 * them step by step, checking what each step reports. A sample is made either whole in one call or
 * as flushed pieces from one encoder that lives across the pieces, and two helpers then patch
 * header bytes of a finished xz or zstd sample. The decoding loop plays the reader: it keeps one
 * mark for what was consumed and one for what was read, and stops at the end, at a failure, at a
 * broken contract or at the output cap. A library error on the compressing side is thrown as
 * std::runtime_error, while a decoding failure is returned in the result.
 */
#include "support/compressors.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <stdexcept>

#ifdef QUARL_READS_GZIP
#include <zlib.h>
#endif
#ifdef QUARL_READS_BZIP2
#include <bzlib.h>
#endif
#ifdef QUARL_READS_XZ
#include <lzma.h>
#endif
#ifdef QUARL_READS_ZSTD
#include <zstd.h>
#endif

namespace quarl::compressors {
namespace {

// Being noreturn, it can end a switch's default or a function's last branch without a return after
// it.
[[noreturn]] void refuse(const std::string& what) {
  throw std::runtime_error("compressors: " + what);
}

#ifdef QUARL_READS_GZIP
std::string gzip(std::string_view text, const CompressOptions& options) {
  z_stream stream = {};
  const int level = options.level.value_or(6);
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
  if (deflateInit2(&stream, level, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
    refuse("deflateInit2");
  // The extra field is one subfield: the id XY, the length 4 as two bytes with the low one first,
  // then four bytes of data. The literal is split because a, b, c and d are hex digits and would
  // otherwise be read as part of the \x00 escape.
  char name[] = "sample.log", comment[] = "a comment",
       extra[] =
           "XY\x04\x00"
           "abcd";
  gz_header header = {};
  if (options.gzip_header_fields) {
    header.name = reinterpret_cast<Bytef*>(name);
    header.comment = reinterpret_cast<Bytef*>(comment);
    header.extra = reinterpret_cast<Bytef*>(extra);
    // The literal's closing zero is left out, which gives 8 bytes: 2 of id, 2 of length and 4 of
    // data.
    header.extra_len = sizeof extra - 1;
    header.hcrc = 1;
    header.os = 3;
    // zlib keeps the pointer and writes the header during deflate, so header and the arrays it
    // points to must outlive that call; this must also come after deflateInit2 and before the
    // first deflate.
    deflateSetHeader(&stream, &header);
  }
  // The whole stream is made by a single deflate call, so the room must cover the worst case, text
  // that does not shrink included.
  std::string out(deflateBound(&stream, static_cast<uLong>(text.size())) + 64, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
  stream.avail_in = static_cast<uInt>(text.size());
  stream.next_out = reinterpret_cast<Bytef*>(out.data());
  stream.avail_out = static_cast<uInt>(out.size());
  const int code = deflate(&stream, Z_FINISH);
  out.resize(stream.total_out);
  deflateEnd(&stream);
  // Checked only after deflateEnd, so that the stream's memory is freed before a throw. Anything
  // but Z_STREAM_END means that the stream was not finished in the room given.
  if (code != Z_STREAM_END) refuse("deflate");
  return out;
}
#endif

#ifdef QUARL_READS_BZIP2
std::string bzip2(std::string_view text, const CompressOptions& options) {
  // bzip2 can make its input larger, by at most 1% and 600 bytes: 1000 bytes of text get 1000 + 10
  // + 600 = 1610 of room. The call takes room as the space there is and leaves in it the length
  // written.
  auto room = static_cast<unsigned>(text.size() + text.size() / 100 + 600);
  std::string out(room, '\0');
  const int code =
      BZ2_bzBuffToBuffCompress(out.data(), &room, const_cast<char*>(text.data()),
                               static_cast<unsigned>(text.size()), options.level.value_or(9), 0, 0);
  if (code != BZ_OK) refuse("BZ2_bzBuffToBuffCompress");
  out.resize(room);
  return out;
}
#endif

#ifdef QUARL_READS_XZ
std::string xz(std::string_view text, const CompressOptions& options) {
  std::string out(lzma_stream_buffer_bound(text.size()), '\0');
  // The encoder takes this as the position to write from and moves it on, so it must start at 0
  // and is the stream's length afterwards.
  std::size_t length = 0;
  const auto preset = static_cast<std::uint32_t>(options.level.value_or(6));
  if (lzma_easy_buffer_encode(
          preset, LZMA_CHECK_CRC64, nullptr, reinterpret_cast<const std::uint8_t*>(text.data()),
          text.size(), reinterpret_cast<std::uint8_t*>(out.data()), &length, out.size()) != LZMA_OK)
    refuse("lzma_easy_buffer_encode");
  out.resize(length);
  return out;
}
#endif

#ifdef QUARL_READS_ZSTD
std::string zstd(std::string_view text, const CompressOptions& options) {
  ZSTD_CCtx* context = ZSTD_createCCtx();
  if (!context) refuse("ZSTD_createCCtx");
  ZSTD_CCtx_setParameter(context, ZSTD_c_compressionLevel, options.level.value_or(3));
  ZSTD_CCtx_setParameter(context, ZSTD_c_checksumFlag, options.zstd_checksum ? 1 : 0);
  // A one-shot compression knows the text's size and writes it unless told not to;
  // with_zstd_window needs a frame made with this turned off.
  ZSTD_CCtx_setParameter(context, ZSTD_c_contentSizeFlag, options.zstd_content_size ? 1 : 0);
  std::string out(ZSTD_compressBound(text.size()), '\0');
  const std::size_t length =
      ZSTD_compress2(context, out.data(), out.size(), text.data(), text.size());
  // Freed before the result is looked at, so that a refusal does not leak the context.
  ZSTD_freeCCtx(context);
  if (ZSTD_isError(length)) refuse(std::string("ZSTD_compress2: ") + ZSTD_getErrorName(length));
  out.resize(length);
  return out;
}
#endif

// Each text compressed and flushed in turn, a piece of the stream for each.
class BurstCompressor {
 public:
  // Virtual because the encoders are destroyed through a pointer to this base, and each must
  // release its library's state.
  virtual ~BurstCompressor() = default;
  virtual std::string piece(std::string_view text, bool last) = 0;
};

#ifdef QUARL_READS_GZIP
class GzipBursts final : public BurstCompressor {
 public:
  GzipBursts() {
    if (deflateInit2(&stream_, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
      refuse("deflateInit2");
  }
  ~GzipBursts() override { deflateEnd(&stream_); }
  std::string piece(std::string_view text, bool last) override {
    std::string out(deflateBound(&stream_, static_cast<uLong>(text.size())) + 64, '\0');
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    stream_.avail_in = static_cast<uInt>(text.size());
    stream_.next_out = reinterpret_cast<Bytef*>(out.data());
    stream_.avail_out = static_cast<uInt>(out.size());
    // A sync flush pushes out everything taken so far on a byte boundary and keeps the stream
    // open; Z_FINISH writes the trailer, after which no further piece can be made.
    const int code = deflate(&stream_, last ? Z_FINISH : Z_SYNC_FLUSH);
    if (code != (last ? Z_STREAM_END : Z_OK) || stream_.avail_in != 0) refuse("deflate");
    // Counted from the room left, since total_out runs on over all the pieces of the stream.
    out.resize(out.size() - stream_.avail_out);
    return out;
  }

 private:
  // zlib's state points back to this struct, so the object must stay where it was built; it is
  // made on the heap and handed on by pointer.
  z_stream stream_ = {};
};
#endif

#ifdef QUARL_READS_BZIP2
class Bzip2Bursts final : public BurstCompressor {
 public:
  Bzip2Bursts() {
    if (BZ2_bzCompressInit(&stream_, 9, 0, 0) != BZ_OK) refuse("BZ2_bzCompressInit");
  }
  ~Bzip2Bursts() override { BZ2_bzCompressEnd(&stream_); }
  std::string piece(std::string_view text, bool last) override {
    std::string out;
    char room[65536];
    stream_.next_in = const_cast<char*>(text.data());
    stream_.avail_in = static_cast<unsigned>(text.size());
    // The same action has to be repeated until the library reports it done, so it is chosen once,
    // before the loop.
    const int action = last ? BZ_FINISH : BZ_FLUSH;
    for (;;) {
      stream_.next_out = room;
      stream_.avail_out = sizeof room;
      const int code = BZ2_bzCompress(&stream_, action);
      // Appended before the code is looked at, because the call that reports the end may also have
      // written bytes.
      out.append(room, sizeof room - stream_.avail_out);
      // A completed flush comes back as BZ_RUN_OK, ready for more text, and a completed finish as
      // BZ_STREAM_END. BZ_FLUSH_OK and BZ_FINISH_OK mean that output is still waiting, so the loop
      // goes round with the room emptied.
      if (code == (last ? BZ_STREAM_END : BZ_RUN_OK)) return out;
      if (code != (last ? BZ_FINISH_OK : BZ_FLUSH_OK)) refuse("BZ2_bzCompress");
    }
  }

 private:
  bz_stream stream_ = {};
};
#endif

#ifdef QUARL_READS_XZ
class XzBursts final : public BurstCompressor {
 public:
  XzBursts() {
    if (lzma_easy_encoder(&stream_, 6, LZMA_CHECK_CRC64) != LZMA_OK) refuse("lzma_easy_encoder");
  }
  ~XzBursts() override { lzma_end(&stream_); }
  std::string piece(std::string_view text, bool last) override {
    std::string out;
    std::uint8_t room[65536];
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(text.data());
    stream_.avail_in = text.size();
    const lzma_action action = last ? LZMA_FINISH : LZMA_SYNC_FLUSH;
    for (;;) {
      stream_.next_out = room;
      stream_.avail_out = sizeof room;
      const lzma_ret code = lzma_code(&stream_, action);
      out.append(reinterpret_cast<const char*>(room), sizeof room - stream_.avail_out);
      // liblzma reports LZMA_STREAM_END for a completed sync flush as well as for a completed
      // finish, so one test serves both; after a flush the encoder takes more input.
      if (code == LZMA_STREAM_END) return out;
      if (code != LZMA_OK) refuse("lzma_code");
    }
  }

 private:
  lzma_stream stream_ = LZMA_STREAM_INIT;
};
#endif

#ifdef QUARL_READS_ZSTD
class ZstdBursts final : public BurstCompressor {
 public:
  ZstdBursts() : context_(ZSTD_createCCtx()) {
    if (!context_) refuse("ZSTD_createCCtx");
    ZSTD_CCtx_setParameter(context_, ZSTD_c_checksumFlag, 1);
  }
  ~ZstdBursts() override { ZSTD_freeCCtx(context_); }
  std::string piece(std::string_view text, bool last) override {
    std::string out;
    char room[65536];
    ZSTD_inBuffer in = {text.data(), text.size(), 0};
    for (;;) {
      ZSTD_outBuffer room_left = {room, sizeof room, 0};
      const std::size_t left =
          ZSTD_compressStream2(context_, &room_left, &in, last ? ZSTD_e_end : ZSTD_e_flush);
      if (ZSTD_isError(left)) refuse("ZSTD_compressStream2");
      out.append(room, room_left.pos);
      // Zero means that nothing is left inside the encoder to flush; any other value that is not
      // an error asks for another call with fresh room.
      if (left == 0 && in.pos == in.size) return out;
    }
  }

 private:
  ZSTD_CCtx* context_;
};
#endif

std::unique_ptr<BurstCompressor> burst_compressor(CompressedFormat format) {
  switch (format) {
#ifdef QUARL_READS_GZIP
    case CompressedFormat::gzip:
      return std::make_unique<GzipBursts>();
#endif
#ifdef QUARL_READS_BZIP2
    case CompressedFormat::bzip2:
      return std::make_unique<Bzip2Bursts>();
#endif
#ifdef QUARL_READS_XZ
    case CompressedFormat::xz:
      return std::make_unique<XzBursts>();
#endif
#ifdef QUARL_READS_ZSTD
    case CompressedFormat::zstd:
      return std::make_unique<ZstdBursts>();
#endif
    default:
      refuse("no compressor for " + std::string(format_name(format)) + " in this build");
  }
}

}  // namespace

std::vector<std::string> compress_in_bursts(CompressedFormat format,
                                            const std::vector<std::string>& texts) {
  const std::unique_ptr<BurstCompressor> compressor = burst_compressor(format);
  std::vector<std::string> pieces;
  for (std::size_t i = 0; i < texts.size(); ++i)
    pieces.push_back(compressor->piece(texts[i], i + 1 == texts.size()));
  // No texts still give one piece, a complete stream of an empty text, so the result is never an
  // empty list.
  if (texts.empty()) pieces.push_back(compressor->piece({}, true));
  return pieces;
}

std::string with_xz_dictionary([[maybe_unused]] std::string xz,
                               [[maybe_unused]] unsigned char code) {
#ifdef QUARL_READS_XZ
  const std::size_t header = 12;  // the block header follows the stream header
  // The header's first byte holds its size in units of four bytes, less one: a 2 there means (2 +
  // 1) * 4 = 12 bytes, CRC included.
  const std::size_t header_size = (static_cast<unsigned char>(xz.at(header)) + 1u) * 4;
  const auto flags = static_cast<unsigned char>(xz.at(header + 1));
  std::size_t at = header + 2;
  // Steps over a number of variable length, whose bytes have the top bit set except for the last:
  // 0x80 0x01 takes two bytes. A cut input makes at() throw rather than read past the end.
  const auto skip_number = [&] {
    while (static_cast<unsigned char>(xz.at(at)) & 0x80)
      ++at;
    ++at;
  };
  if (flags & 0x40) skip_number();  // the compressed size
  if (flags & 0x80) skip_number();  // the uncompressed size
  // 0x21 is the filter's id and 1 the length of its properties, so the byte after these two is the
  // dictionary's size.
  if (xz.at(at) != 0x21 || xz.at(at + 1) != 1) refuse("an xz block whose filter is not LZMA2");
  xz[at + 2] = static_cast<char>(code);
  // The CRC covers the header without its own last four bytes, and must be made after the new code
  // is in place, or a decoder would reject the header as damaged before looking at the size.
  const std::uint32_t crc =
      lzma_crc32(reinterpret_cast<const std::uint8_t*>(xz.data() + header), header_size - 4, 0);
  // Stored with the low byte first: 0x11223344 becomes 44 33 22 11.
  for (int i = 0; i < 4; ++i)
    xz[header + header_size - 4 + i] = static_cast<char>(crc >> (8 * i));
  return xz;
#else
  refuse("no xz in this build");
#endif
}

std::string with_zstd_window(std::string frame, int window_log) {
  // Byte 4 follows the four of the magic number. Its top two bits tell of a content size and the
  // next one of a single segment; with all three clear, byte 5 is the window's descriptor.
  if ((frame.at(4) & 0xE0) != 0) refuse("a zstd frame with its content size, or in one segment");
  // The upper five bits hold the exponent above 10 and the lower three a fraction, left at 0: a
  // window_log of 27 gives 17 << 3 = 0x88. window_log must be from 10 to 41 to fit. The frame
  // header has no checksum of its own, so nothing else changes.
  frame[5] = static_cast<char>((window_log - 10) << 3);
  return frame;
}

std::string log_text(std::size_t bytes, std::uint64_t seed, bool ids) {
  static const char* const programs[] = {"sshd", "cron", "kernel", "systemd", "postfix/smtpd"};
  static const char* const events[] = {"Accepted publickey for backup from 10.0.4.17",
                                       "session opened for user root by (uid=0)",
                                       "connect from mail.example.net[192.0.2.44]",
                                       "Started Daily apt upgrade and clean activities.",
                                       "EXT4-fs (sda1): re-mounted. Opts: errors=remount-ro"};
  // Xorshift never leaves a state of 0, so a seed of 0 is replaced by 1 and gives the same text as
  // 1.
  std::uint64_t state = seed ? seed : 1;
  const auto below = [&state](std::uint64_t n) {  // xorshift
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    return static_cast<unsigned>(state % n);
  };
  std::string text;
  while (text.size() < bytes) {
    char line[200];
    std::snprintf(line, sizeof line, "Jan %2u %02u:%02u:%02u host %s[%u]: %s", 1 + below(28),
                  below(24), below(60), below(60), programs[below(5)], 100 + below(30000),
                  events[below(5)]);
    text += line;
    for (int digit = 0; ids && digit < 24; ++digit)
      text += "0123456789abcdef"[below(16)];
    text += "\r\n";
  }
  // Whole lines are added until there is enough, then the text is cut to the exact size, so its
  // last line may be partial or lack its LF.
  text.resize(bytes);
  return text;
}

std::vector<CompressedFormat> built_formats() {
  std::vector<CompressedFormat> formats;
  for (const CompressedFormat format : {CompressedFormat::gzip, CompressedFormat::bzip2,
                                        CompressedFormat::xz, CompressedFormat::zstd}) {
    if (decompresses(format)) formats.push_back(format);
  }
  return formats;
}

std::string compress(CompressedFormat format, [[maybe_unused]] std::string_view text,
                     [[maybe_unused]] const CompressOptions& options) {
  switch (format) {
#ifdef QUARL_READS_GZIP
    case CompressedFormat::gzip:
      return gzip(text, options);
#endif
#ifdef QUARL_READS_BZIP2
    case CompressedFormat::bzip2:
      return bzip2(text, options);
#endif
#ifdef QUARL_READS_XZ
    case CompressedFormat::xz:
      return xz(text, options);
#endif
#ifdef QUARL_READS_ZSTD
    case CompressedFormat::zstd:
      return zstd(text, options);
#endif
    default:
      refuse("no compressor for " + std::string(format_name(format)) + " in this build");
  }
}

namespace {

// The contract of one step: what it took and made, and what it says comes next.
std::string broken_by(const DecompressStep& step, std::size_t offered, std::size_t room,
                      bool input_ends) {
  using Outcome = DecompressStep::Outcome;
  // The first rule broken is the one reported. A step that failed is held only to the two limits
  // on its counts.
  if (step.consumed > offered) return "consumed more than it was offered";
  if (step.produced > room) return "produced more than there was room for";
  if (step.outcome == Outcome::output_full && step.produced != room)
    return "output_full with room left";
  if (step.outcome == Outcome::needs_input && (step.consumed != offered || input_ends))
    return "needs_input with input left, or at the input's end";
  // Ending is allowed only once the reader has no more to give, so a decompressor may not stop at
  // the end of one stream while bytes follow it.
  if (step.outcome == Outcome::ended && (step.consumed != offered || !input_ends))
    return "ended with input left, or before the input's end";
  return {};
}

}  // namespace

Decoded decode(Decompressor& decompressor, std::string_view input,
               const std::function<std::size_t()>& input_piece,
               const std::function<std::size_t()>& output_room, std::size_t output_cap) {
  using Outcome = DecompressStep::Outcome;
  Decoded decoded;
  std::size_t at = 0;    // the first byte not consumed
  std::size_t read = 0;  // the bytes "read" so far
  std::size_t idle_steps = 0;
  std::vector<char> output;
  for (;;) {
    // Reads on only when nothing is left over; after a step that filled its room, the rest is
    // offered again as it was. With 10 bytes of input and pieces of 4, read goes 4, 8, 10. At the
    // end of the input it stays put, and steps may get an empty offer with input_ends set.
    if (read == at || decoded.outcome == Outcome::needs_input)
      read = std::min(input.size(), read + std::max<std::size_t>(1, input_piece()));
    output.assign(std::max<std::size_t>(1, output_room()), '\0');
    const bool input_ends = read == input.size();
    const std::string_view offered = input.substr(at, read - at);
    const DecompressStep step = decompressor.decompress(offered, output, input_ends);
    decoded.broken = broken_by(step, offered.size(), output.size(), input_ends);
    decoded.outcome = step.outcome;
    decoded.bytes.append(output.data(), step.produced);
    at += step.consumed;
    idle_steps = step.consumed || step.produced ? 0 : idle_steps + 1;
    if (!decoded.broken.empty()) break;
    // The third idle step in a row ends the loop, which might otherwise run for ever on a
    // decompressor that makes no progress.
    if (idle_steps > 2) {
      decoded.broken = "steps that take and make nothing, again and again";
      break;
    }
    if (step.outcome == Outcome::ended || step.outcome == Outcome::failed) break;
    // Tested after the end and the failure, so an input that ends in this very step does not count
    // as capped. The bytes are kept, so the result can exceed the cap by part of a step: with a
    // cap of 100 and steps of 64 it stops at 128.
    if (decoded.bytes.size() > output_cap) {
      decoded.capped = true;
      break;
    }
  }
  decoded.fault = decompressor.fault();
  decoded.failure = decompressor.failure();
  return decoded;
}

Decoded decode(Decompressor& decompressor, std::string_view input, std::size_t input_piece,
               std::size_t output_room) {
  return decode(
      decompressor, input, [input_piece] { return input_piece; },
      [output_room] { return output_room; });
}

Decoded decode(CompressedFormat format, std::string_view input) {
  const std::unique_ptr<Decompressor> decompressor = make_decompressor(format);
  if (!decompressor) refuse("no decompressor for " + std::string(format_name(format)));
  // A piece larger than the input is cut to it, so the first step is already offered everything
  // and told that the input ends there.
  return decode(*decompressor, input, input.size() + 1, 256 * 1024);
}

}  // namespace quarl::compressors
