// bzip2 through libbz2: one stream after another, each block checked by its CRC and the stream
// by the CRC of its blocks.

#include <bzlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "platform/assertion.h"
#include "platform/decompressor_formats.h"

namespace quarl {
namespace {

class Bzip2Decompressor final : public Decompressor {
 public:
  Bzip2Decompressor();
  ~Bzip2Decompressor() override { BZ2_bzDecompressEnd(&stream_); }

 private:
  LibraryStep run(std::string_view input, std::span<char> output, bool input_ends) override;
  bool start_next_stream();
  void fail_with(int code);

  bz_stream stream_ = {};
  bool stream_ended_ = false;  // the last stream ended, and no byte of another was handed over
};

// libbz2 has no reset: each stream is made afresh, its blocks kept by LibraryMemory between two.
int start_stream(bz_stream& stream) {
  // Neither verbose nor small: the small way takes 2.25 MiB where the other takes 3.6 MiB at
  // most (bzip2 -9), and decompresses at half the speed.
  return BZ2_bzDecompressInit(&stream, 0, 0);
}

Bzip2Decompressor::Bzip2Decompressor() : Decompressor(CompressedFormat::bzip2) {
  stream_.bzalloc = [](void* memory, int count, int size) -> void* {
    if (count < 0 || size < 0) return nullptr;
    return static_cast<LibraryMemory*>(memory)->allocate(static_cast<std::size_t>(count),
                                                         static_cast<std::size_t>(size));
  };
  stream_.bzfree = [](void* memory, void* block) {
    static_cast<LibraryMemory*>(memory)->release(block);
  };
  stream_.opaque = &library_memory();
  const int code = start_stream(stream_);
  if (code == BZ_MEM_ERROR) throw std::bad_alloc();
  QUARL_ASSERT(code == BZ_OK, "BZ2_bzDecompressInit refused its arguments");
}

Decompressor::LibraryStep Bzip2Decompressor::run(std::string_view input, std::span<char> output,
                                                 bool /*input_ends*/) {
  LibraryStep step;
  while (step.produced < output.size()) {
    const std::string_view rest = input.substr(step.consumed);
    if (stream_ended_ && (rest.empty() || !start_next_stream())) break;
    if (!next_stream_fits(rest)) break;
    const auto in_room = static_cast<unsigned>(std::min<std::size_t>(rest.size(), UINT_MAX));
    const auto out_room =
        static_cast<unsigned>(std::min<std::size_t>(output.size() - step.produced, UINT_MAX));
    stream_.next_in = const_cast<char*>(rest.data());
    stream_.avail_in = in_room;
    stream_.next_out = output.data() + step.produced;
    stream_.avail_out = out_room;
    const int code = BZ2_bzDecompress(&stream_);
    const std::size_t taken = in_room - stream_.avail_in, made = out_room - stream_.avail_out;
    step.consumed += taken;
    step.produced += made;
    if (code == BZ_STREAM_END) {
      stream_ended_ = true;
    } else if (code != BZ_OK) {
      fail_with(code);
      break;
    } else if (taken == 0 && made == 0) {
      break;  // it needs more input than there is
    }
  }
  step.between_streams = stream_ended_;
  return step;
}

bool Bzip2Decompressor::start_next_stream() {
  BZ2_bzDecompressEnd(&stream_);
  stream_ended_ = false;
  begin_next_stream();
  const int code = start_stream(stream_);
  if (code == BZ_OK) return true;
  fail_with(code);
  return false;
}

void Bzip2Decompressor::fail_with(int code) {
  switch (code) {
    case BZ_MEM_ERROR:
      return fail(DecompressFault::out_of_memory, "no memory for libbz2");
    case BZ_DATA_ERROR_MAGIC:
      return fail(DecompressFault::corrupt,
                  "no bzip2 stream begins here (libbz2: BZ_DATA_ERROR_MAGIC)");
    case BZ_DATA_ERROR:
      return fail(DecompressFault::corrupt,
                  "the data is damaged, or fails its CRC (libbz2: BZ_DATA_ERROR)");
    default:
      return fail(DecompressFault::corrupt, "libbz2 gave error %d", code);
  }
}

}  // namespace

std::unique_ptr<Decompressor> make_bzip2_decompressor() {
  return std::make_unique<Bzip2Decompressor>();
}

// libbz2's version reads "1.0.8, 13-Jul-2019": the number alone.
std::string bzip2_library() {
  const std::string version = BZ2_bzlibVersion();
  return "libbz2 " + version.substr(0, version.find(','));
}

}  // namespace quarl
