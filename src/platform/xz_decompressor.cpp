// xz through liblzma: streams one after another and the padding between them, read by the
// library itself (LZMA_CONCATENATED), each block checked by the check its stream names.

#include <lzma.h>

#include <new>

#include "platform/assertion.h"
#include "platform/decompressor_formats.h"

namespace quarl {
namespace {

constexpr std::uint64_t mebibyte = 1024 * 1024;

// One lzma_stream serves the whole input, so its state carries over from one run call to the next,
// and a stream may be split between calls at any byte.
class XzDecompressor final : public Decompressor {
 public:
  XzDecompressor();
  ~XzDecompressor() override { lzma_end(&stream_); }

 private:
  LibraryStep run(std::string_view input, std::span<char> output, bool input_ends) override;
  void fail_with(lzma_ret code);

  // stream_ keeps a pointer to this member, so the two must live at the same address until
  // lzma_end has run.
  lzma_allocator allocator_ = {};
  lzma_stream stream_ = LZMA_STREAM_INIT;
  // Nothing clears it: once set, run takes no more input and makes no more output.
  bool input_ended_at_stream_end_ = false;  // liblzma said LZMA_STREAM_END
};

XzDecompressor::XzDecompressor() : Decompressor(CompressedFormat::xz) {
  allocator_.alloc = [](void* memory, std::size_t count, std::size_t size) -> void* {
    return static_cast<LibraryMemory*>(memory)->allocate(count, size);
  };
  allocator_.free = [](void* memory, void* block) {
    static_cast<LibraryMemory*>(memory)->release(block);
  };
  allocator_.opaque = &library_memory();
  // Must be set before the decoder is made, since lzma_stream_decoder already allocates through
  // it.
  stream_.allocator = &allocator_;
  const lzma_ret code = lzma_stream_decoder(&stream_, xz_memory_limit, LZMA_CONCATENATED);
  if (code == LZMA_MEM_ERROR) throw std::bad_alloc();
  QUARL_ASSERT(code == LZMA_OK, "lzma_stream_decoder refused its arguments");
}

Decompressor::LibraryStep XzDecompressor::run(std::string_view input, std::span<char> output,
                                              bool input_ends) {
  LibraryStep step;
  // Told that the input ends, liblzma tells whether it ended where a stream (or its padding) did.
  const lzma_action action = input_ends ? LZMA_FINISH : LZMA_RUN;
  // One lzma_code call may stop short, so it is repeated until the output is full, the input ends
  // or no progress is made.
  while (step.produced < output.size() && !input_ended_at_stream_end_) {
    const std::string_view rest = input.substr(step.consumed);
    stream_.next_in = reinterpret_cast<const std::uint8_t*>(rest.data());
    stream_.avail_in = rest.size();
    stream_.next_out = reinterpret_cast<std::uint8_t*>(output.data() + step.produced);
    stream_.avail_out = output.size() - step.produced;
    const lzma_ret code = lzma_code(&stream_, action);
    // liblzma counts avail_in and avail_out down: with 100 bytes offered and 40 left, 60 were
    // taken.
    const std::size_t taken = rest.size() - stream_.avail_in;
    const std::size_t made = output.size() - step.produced - stream_.avail_out;
    // Counted before the code is looked at, so bytes made ahead of an error are still reported.
    step.consumed += taken;
    step.produced += made;
    if (code == LZMA_STREAM_END) {
      input_ended_at_stream_end_ = true;
    } else if (code == LZMA_BUF_ERROR || (code == LZMA_OK && taken == 0 && made == 0)) {
      break;  // it needs more input than there is
    } else if (code != LZMA_OK) {
      fail_with(code);
      break;
    }
  }
  // With LZMA_CONCATENATED, LZMA_STREAM_END comes only under LZMA_FINISH, so this stays false at a
  // stream's end while more input may follow.
  step.between_streams = input_ended_at_stream_end_;
  return step;
}

void XzDecompressor::fail_with(lzma_ret code) {
  switch (code) {
    case LZMA_MEMLIMIT_ERROR: {
      // After LZMA_MEMLIMIT_ERROR this gives what the refused stream would need.
      const std::uint64_t needed = lzma_memusage(&stream_);
      // The need is rounded up to whole MiB: 100 MiB and one byte is shown as 101.
      return fail(DecompressFault::over_limit,
                  "a stream needs %llu MiB of memory to decompress, more than the limit of %llu "
                  "MiB (enough for a dictionary of 64 MiB, the largest of xz's presets, -9)",
                  static_cast<unsigned long long>((needed + mebibyte - 1) / mebibyte),
                  static_cast<unsigned long long>(xz_memory_limit / mebibyte));
    }
    case LZMA_MEM_ERROR:
      return fail(DecompressFault::out_of_memory, "no memory for liblzma");
    case LZMA_FORMAT_ERROR:
      return fail(DecompressFault::corrupt,
                  "no xz stream begins here (liblzma: LZMA_FORMAT_ERROR)");
    case LZMA_OPTIONS_ERROR:
      return fail(DecompressFault::unsupported,
                  "a stream asks for a filter or an option that liblzma does not read "
                  "(LZMA_OPTIONS_ERROR)");
    case LZMA_DATA_ERROR:
      return fail(DecompressFault::corrupt,
                  "the data is damaged, or fails its check (liblzma: LZMA_DATA_ERROR)");
    default:
      return fail(DecompressFault::corrupt, "liblzma gave error %d", static_cast<int>(code));
  }
}

}  // namespace

std::unique_ptr<Decompressor> make_xz_decompressor() {
  return std::make_unique<XzDecompressor>();
}

// The version of the library loaded at run time, which may differ from the header's.
std::string xz_library() {
  return std::string("liblzma ") + lzma_version_string();
}

}  // namespace quarl
