#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "platform/compressed_format.h"
#include "platform/library_memory.h"
#include "platform/printf_attribute.h"

namespace quarl {

// The caps on what one stream may make a decompressor hold (docs/developers.md gives each
// format's state). gzip's and bzip2's state is of a fixed size (39 KiB; at most 3.5 MiB); xz's
// and zstd's grows with what a stream asks for, and is capped:
// - xz: the memory liblzma may use, 65 MiB: a dictionary of 64 MiB (the largest of xz's presets,
//   -9 and -9e) and what the decoder needs beside it. A stream that asks for more is refused
//   before its dictionary is had.
inline constexpr std::uint64_t xz_memory_limit = 65 * 1024 * 1024;
// - zstd: the largest window, 2^27 bytes (128 MiB): the largest that zstd makes at any level,
//   --ultra -22 and --long included, and the largest its own decompressor takes unasked.
inline constexpr int zstd_window_log_limit = 27;

// Why a compressed input could not be read to its end.
enum class DecompressFault : unsigned char {
  none,
  cut_short,      // the input ended inside a stream
  corrupt,        // bytes that are no valid compressed data, or data that fails its check
  trailing_data,  // bytes after the end of a stream that begin no further stream
  over_limit,     // a stream that needs more memory than its format's cap (above)
  unsupported,    // a sound stream that asks for what the library cannot do
  out_of_memory,  // the system had no memory for the library's state
};

// What one call of Decompressor::decompress did, and what the caller does next.
struct DecompressStep {
  enum class Outcome : unsigned char {
    output_full,  // the output is full: call again with room, and the input not consumed
    needs_input,  // all the input was consumed: call again with what follows it
    ended,        // the input ended where its last stream ended: everything was produced
    failed,       // the input is damaged or cut short here (fault, failure): nothing follows
  };
  std::size_t consumed = 0;  // bytes taken from the start of the input
  std::size_t produced = 0;  // bytes written at the start of the output
  Outcome outcome = Outcome::needs_input;
};

// Turns the bytes of a compressed input, fed as they come from a file, a pipe or a FIFO, into
// the bytes they stand for, in the caller's buffers. Streams in a row are one input, as
// `cat a.gz b.gz` and logrotate make them: gzip members, bzip2 streams (pbzip2 makes one a
// block), xz streams and their padding, zstd frames and skippable frames. It reads no
// descriptor, and allocates only for the library's state (LibraryMemory), never for a call.
class Decompressor {
 public:
  Decompressor(const Decompressor&) = delete;
  Decompressor& operator=(const Decompressor&) = delete;
  virtual ~Decompressor() = default;

  // Decompresses bytes from the start of input into the start of output until the output is
  // full or the input is consumed; output is not empty. input_ends says that no byte follows
  // input, and is said again in every later call. Every byte produced is the library's decoding
  // of good bytes or of bytes before a fault it found: for a cut input, an exact beginning of the
  // text. A check comes after the bytes it covers, so a stream damaged inside its data may give
  // some of them, as the library decodes them, before the fault is found; no byte is made up.
  // After ended or failed it takes and makes nothing, and says so again.
  DecompressStep decompress(std::string_view input, std::span<char> output, bool input_ends);

  CompressedFormat format() const { return format_; }
  // What went wrong, none until a step failed.
  DecompressFault fault() const { return fault_; }
  // The fault for a person, with the format, where in the input, and the library's own word
  // (the limit for over_limit); empty until a step failed.
  std::string_view failure() const { return {failure_, failure_length_}; }
  // The library's state: what it holds, and the most it held.
  const LibraryMemory& memory() const { return memory_; }

 protected:
  // What one call of the library did. between_streams: everything consumed so far ends with a
  // whole stream, so the input may end here.
  struct LibraryStep {
    std::size_t consumed = 0;
    std::size_t produced = 0;
    bool between_streams = false;
  };

  explicit Decompressor(CompressedFormat format) : format_(format) {}
  // Runs the library over input into output until the output is full, the input is consumed or
  // it fails (fail); a stream's end is passed over into the next one.
  virtual LibraryStep run(std::string_view input, std::span<char> output, bool input_ends) = 0;
  // Sets the fault and its text (a printf format and its values) for run to return on: the text
  // follows "<format>: ", and the step adds where in the input it was found.
  void fail(DecompressFault fault, const char* format, ...) QUARL_PRINTF(3, 4);
  bool failed() const { return fault_ != DecompressFault::none; }
  LibraryMemory& library_memory() { return memory_; }

  // Each stream's first bytes (gzip, bzip2 and zstd; liblzma reads xz's itself) are looked at
  // as they are handed to the library, until they tell whether they begin a stream of this
  // format as format_of knows it: a library may read more (libzstd, the frames of its old
  // versions), and that reading should not depend on the input's pieces. The first stream is
  // looked at from the start; each later one from begin_next_stream, called where it begins.
  // Before each call of the library, next_stream_fits with the bytes about to be handed over,
  // which the library takes at least as far as the magic goes: false when they begin no stream
  // of the format, with corrupt for the first and trailing_data for a later one.
  void begin_next_stream() {
    looking_at_next_stream_ = true;
    next_magic_length_ = 0;
    a_stream_ended_ = true;
  }
  bool next_stream_fits(std::string_view handed);

 private:
  DecompressStep step_after(const LibraryStep& step, std::size_t output_size, bool input_ends);
  DecompressStep failed_step(const LibraryStep& step);

  CompressedFormat format_;
  LibraryMemory memory_;
  DecompressFault fault_ = DecompressFault::none;
  bool ended_ = false;
  bool input_ended_ = false;
  std::uint64_t consumed_ = 0;  // bytes of input consumed by every call so far
  char failure_[320] = {};
  std::size_t failure_length_ = 0;
  bool looking_at_next_stream_ = true;
  char next_magic_[format_magic_length] = {};  // the first bytes of that stream seen so far
  std::size_t next_magic_length_ = 0;
  bool a_stream_ended_ = false;  // the stream looked at follows another
};

// A decompressor of the format, or nullptr for plain input and for a format this build reads as
// plain bytes, its library not found when it was built (see decompresses). Throws std::bad_alloc
// when the library's state cannot be had.
std::unique_ptr<Decompressor> make_decompressor(CompressedFormat format);

// True when this build decompresses the format.
bool decompresses(CompressedFormat format);

// The library that decompresses the format, with the version the program runs with ("zlib
// 1.2.13"); empty for plain and for a format not built.
std::string decompression_library(CompressedFormat format);

}  // namespace quarl
