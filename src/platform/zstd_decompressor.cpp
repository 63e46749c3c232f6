// zstd through libzstd: frames and skippable frames one after another, each frame checked by its
// checksum where it has one (zstd's tool writes it).

// For ZSTD_customMem and ZSTD_createDCtx_advanced, which the shared library exports and which
// have stayed as they are since zstd 1.0: the library's state is had through LibraryMemory.
#define ZSTD_STATIC_LINKING_ONLY
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <new>

#include "platform/assertion.h"
#include "platform/decompressor_formats.h"

namespace quarl {
namespace {

class ZstdDecompressor final : public Decompressor {
 public:
  ZstdDecompressor();
  ~ZstdDecompressor() override { ZSTD_freeDCtx(context_); }

 private:
  LibraryStep run(std::string_view input, std::span<char> output, bool input_ends) override;
  void read_frame_header(std::string_view handed);
  bool frame_was_whole();
  void fail_with(std::size_t code);

  ZSTD_DCtx* context_ = nullptr;
  bool frame_ended_ = false;  // the last frame ended and was all handed out
  // The frame's header as it is handed over, for the content size it names: libzstd checks it
  // where it decodes a frame in one call, and not where the frame came in pieces and its last
  // block is empty, so it is checked here for every frame alike.
  char header_[ZSTD_FRAMEHEADERSIZE_MAX] = {};
  std::size_t header_length_ = 0;
  bool header_read_ = false;
  unsigned long long content_size_ = ZSTD_CONTENTSIZE_UNKNOWN;
  std::uint64_t frame_produced_ = 0;  // bytes of the frame handed out so far
};

ZstdDecompressor::ZstdDecompressor() : Decompressor(CompressedFormat::zstd) {
  const ZSTD_customMem memory = {
      [](void* library_memory, std::size_t bytes) -> void* {
        return static_cast<LibraryMemory*>(library_memory)->allocate(bytes);
      },
      [](void* library_memory, void* block) {
        static_cast<LibraryMemory*>(library_memory)->release(block);
      },
      &library_memory()};
  context_ = ZSTD_createDCtx_advanced(memory);
  if (!context_) throw std::bad_alloc();
  const std::size_t code =
      ZSTD_DCtx_setParameter(context_, ZSTD_d_windowLogMax, zstd_window_log_limit);
  QUARL_ASSERT(!ZSTD_isError(code), "ZSTD_DCtx_setParameter refused the window's limit");
}

Decompressor::LibraryStep ZstdDecompressor::run(std::string_view input, std::span<char> output,
                                                bool /*input_ends*/) {
  LibraryStep step;
  while (step.produced < output.size()) {
    const std::string_view rest = input.substr(step.consumed);
    if (frame_ended_) {
      if (rest.empty()) break;
      frame_ended_ = false;
      begin_next_stream();
    }
    if (!next_stream_fits(rest)) break;
    read_frame_header(rest);
    ZSTD_inBuffer in = {rest.data(), rest.size(), 0};
    ZSTD_outBuffer out = {output.data() + step.produced, output.size() - step.produced, 0};
    const std::size_t code = ZSTD_decompressStream(context_, &out, &in);
    step.consumed += in.pos;
    step.produced += out.pos;
    frame_produced_ += out.pos;
    if (ZSTD_isError(code)) {
      fail_with(code);
      break;
    }
    // 0: the frame ended and all of it was handed out; it stops there, even with input left.
    frame_ended_ = code == 0;
    if (frame_ended_ && !frame_was_whole()) break;
    if (!frame_ended_ && in.pos == 0 && out.pos == 0) break;  // it needs more input
  }
  step.between_streams = frame_ended_;
  return step;
}

// Takes the frame's first bytes, which the library takes too, until they hold its header.
void ZstdDecompressor::read_frame_header(std::string_view handed) {
  if (header_read_) return;
  const std::size_t taken = std::min(handed.size(), sizeof header_ - header_length_);
  std::copy_n(handed.begin(), taken, header_ + header_length_);
  header_length_ += taken;
  ZSTD_frameHeader header;
  if (ZSTD_getFrameHeader(&header, header_, header_length_) != 0) return;  // more, or damaged
  header_read_ = true;
  if (header.frameType == ZSTD_frame) content_size_ = header.frameContentSize;
}

// At a frame's end: false, and corrupt, when it gave other than the bytes its header names.
bool ZstdDecompressor::frame_was_whole() {
  const unsigned long long size = content_size_;
  const std::uint64_t produced = frame_produced_;
  header_length_ = 0;
  header_read_ = false;
  content_size_ = ZSTD_CONTENTSIZE_UNKNOWN;
  frame_produced_ = 0;
  if (size == ZSTD_CONTENTSIZE_UNKNOWN || size == produced) return true;
  fail(DecompressFault::corrupt, "a frame gave %llu bytes where its header names %llu",
       static_cast<unsigned long long>(produced), size);
  return false;
}

void ZstdDecompressor::fail_with(std::size_t code) {
  const char* word = ZSTD_getErrorName(code);
  switch (ZSTD_getErrorCode(code)) {
    case ZSTD_error_frameParameter_windowTooLarge:
      return fail(DecompressFault::over_limit,
                  "a frame needs a window larger than the limit of %u MiB (2^%d bytes, as "
                  "zstd --long and --ultra -22 make at most; libzstd: %s)",
                  (1u << zstd_window_log_limit) >> 20, zstd_window_log_limit, word);
    case ZSTD_error_memory_allocation:
      return fail(DecompressFault::out_of_memory, "no memory for libzstd");
    case ZSTD_error_dictionary_wrong:
    case ZSTD_error_frameParameter_unsupported:
      return fail(DecompressFault::unsupported, "a frame asks for what libzstd cannot do here (%s)",
                  word);
    default:
      return fail(DecompressFault::corrupt,
                  "the data is damaged, or fails its checksum (libzstd: %s)", word);
  }
}

}  // namespace

std::unique_ptr<Decompressor> make_zstd_decompressor() {
  return std::make_unique<ZstdDecompressor>();
}

std::string zstd_library() {
  return std::string("libzstd ") + ZSTD_versionString();
}

}  // namespace quarl
