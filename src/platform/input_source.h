#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/compressed_format.h"
#include "platform/decompressed_input.h"
#include "platform/decompression_ahead.h"
#include "platform/page_buffer.h"

namespace quarl {

// Where a reader's bytes come from: the descriptor's own bytes, or, for an input whose first
// bytes are the magic of a compressed format this build reads (compressed_format.h), whatever
// its name, the text its streams decompress to. The reader reads it as it would read(2) the
// descriptor; the descriptor stays the reader's.
class InputSource {
 public:
  // Compressed bytes are read this many at a time.
  static constexpr std::size_t input_size = 128 * 1024;
  // read() gives this when the bytes that were there made no text yet and more must come: the
  // caller waits for the descriptor (see ready()) and reads again.
  static constexpr ssize_t wait_first = DecompressedInput::wait_first;

  // Takes the buffer for compressed bytes now (its pages only when first read into), so that a
  // run has its memory before it creates or changes any file.
  void reserve();

  // Reads fd, the file `info` tells of, from file offset `start` on. A regular file's first
  // bytes are looked at now (with pread: its offset does not move), and its decompressor made,
  // with a thread that decompresses a block ahead (DecompressionAhead) when `ahead` allows it
  // (more than one processor) and one can be had; any other input's at its first read, which
  // takes them whatever the format. Throws std::bad_alloc when a regular file's decompressor
  // cannot be had.
  void open(int fd, const struct stat& info, std::uint64_t start, bool ahead);
  // Reads a regular file's own bytes from file offset `start` on, as open() does for one whose
  // first bytes are no compressed format's magic: for a file whose first bytes were looked at
  // already (a file opened ahead, see files_ahead.h); fd may be -1 for one read whole then.
  void open_plain(int fd, std::uint64_t start);
  void close();

  // Reads at most `want` (at least 1) bytes into `into` as read(2) reads them: the count, 0 at
  // the input's end, or -1 with errno. A compressed input's text is given as
  // DecompressedInput::read gives it: EIO for a stream cut short or damaged, ENOMEM where there
  // was no memory for its decompressor (failure() tells which), and with may_defer wait_first
  // where the bytes there made no text yet; and so are an undecided input's first bytes, while
  // they begin a magic they do not hold whole.
  ssize_t read(char* into, std::size_t want, bool may_defer);
  // True when a read would not wait for the descriptor.
  bool ready() const;

  // The input's format; plain until an input that is not a regular file is first read.
  CompressedFormat format() const { return format_; }
  // True when the bytes read are the decompressed text.
  bool decompresses() const { return decompressed_.has_value(); }
  // A compressed input reads its descriptor no further than file offset `bytes`. (A plain
  // input's limit is the reader's own.)
  void limit_to(std::uint64_t bytes);
  // The file offset that `taken`, the offset in the bytes read past the last one handed out,
  // stands for in the descriptor: itself for plain bytes, past the compressed bytes consumed
  // for a compressed input's text.
  std::uint64_t descriptor_offset(std::uint64_t taken) const;
  // Why a compressed input could not be read to its end, for a person (the decompressor's
  // account, which names a cap it passed); empty for plain bytes and while nothing failed. It
  // is kept after close(), until the next open().
  std::string_view failure() const;
  // The decompressor, for tests; null for plain bytes.
  const Decompressor* decompressor() const;
  // A thread decompresses ahead (from the second block on), for tests.
  bool decompresses_ahead() const { return ahead_.has_value(); }

 private:
  enum class State : unsigned char { plain, undecided, compressed, failed };

  ssize_t read_compressed(char* into, std::size_t want, bool may_defer);
  ssize_t read_first_bytes(char* into, std::size_t want, bool may_defer);
  ssize_t take_first_bytes(char* into);
  void start_decompressing(CompressedFormat format, std::size_t pending);

  PageBuffer input_;  // input_size bytes: compressed bytes, or an undecided input's first ones
  int fd_ = -1;
  State state_ = State::plain;
  bool may_wait_ = false;
  std::uint64_t start_ = 0;
  std::size_t first_length_ = 0;  // an undecided input's first bytes, in input_
  bool first_ended_ = false;      // its end came with them
  int first_error_ = 0;           // a read that failed after them
  CompressedFormat format_ = CompressedFormat::plain;
  std::optional<DecompressedInput> decompressed_;
  std::optional<DecompressionAhead> ahead_;  // of a regular file's decompressed_
  bool first_block_taken_ = false;
  bool ahead_started_ = false;
  char failure_[320] = {};  // kept at close, or of a decompressor that could not be had
  void keep_failure(std::string_view text);
};

}  // namespace quarl
