// gzip through zlib's inflate: one member after another, each checked by its CRC-32 and length.

#include <zlib.h>

#include <algorithm>
#include <climits>
#include <new>

#include "platform/assertion.h"
#include "platform/decompressor_formats.h"

namespace quarl {
namespace {

// Inflates gzip data in steps, with the z_stream carrying the place within a member from one run
// to the next. A run goes on until the output is full, zlib can get no further with the input
// given, or the data fails. Members follow one another into the same output, and the end of one is
// remembered across runs, so the next is begun only once a byte of it is there.
class GzipDecompressor final : public Decompressor {
 public:
  GzipDecompressor();
  ~GzipDecompressor() override { inflateEnd(&stream_); }

 private:
  LibraryStep run(std::string_view input, std::span<char> output, bool input_ends) override;
  void start_next_member();
  void fail_with(int code);

  z_stream stream_ = {};
  bool member_ended_ = false;  // the last member ended, and no byte of another was handed over
};

GzipDecompressor::GzipDecompressor() : Decompressor(CompressedFormat::gzip) {
  // zlib hands opaque back as the first argument of both callbacks, and inflateInit2 already
  // allocates through them, so all three are set before it.
  stream_.zalloc = [](void* memory, uInt count, uInt size) -> void* {
    return static_cast<LibraryMemory*>(memory)->allocate(count, size);
  };
  stream_.zfree = [](void* memory, void* block) {
    static_cast<LibraryMemory*>(memory)->release(block);
  };
  stream_.opaque = &library_memory();
  // 16 + 15: a gzip wrapper (and nothing else) around a window of 2^15 bytes, deflate's largest.
  const int code = inflateInit2(&stream_, 16 + MAX_WBITS);
  if (code == Z_MEM_ERROR) throw std::bad_alloc();
  QUARL_ASSERT(code == Z_OK, "inflateInit2 refused its arguments");
}

Decompressor::LibraryStep GzipDecompressor::run(std::string_view input, std::span<char> output,
                                                bool /*input_ends*/) {
  LibraryStep step;
  while (step.produced < output.size()) {
    const std::string_view rest = input.substr(step.consumed);
    if (member_ended_) {
      // Without a further byte the reset waits, so input that stops right after a member still
      // reports between_streams as true.
      if (rest.empty()) break;
      start_next_member();
    }
    if (!next_stream_fits(rest)) break;
    // zlib counts in uInt, so longer spans are clipped and the next round offers the rest.
    const auto in_room = static_cast<uInt>(std::min<std::size_t>(rest.size(), UINT_MAX));
    const auto out_room =
        static_cast<uInt>(std::min<std::size_t>(output.size() - step.produced, UINT_MAX));
    stream_.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(rest.data()));
    stream_.avail_in = in_room;
    stream_.next_out = reinterpret_cast<Bytef*>(output.data() + step.produced);
    stream_.avail_out = out_room;
    const int code = inflate(&stream_, Z_NO_FLUSH);
    // zlib lowers both counts as it works: 1000 bytes offered with 300 left means 700 taken.
    const std::size_t taken = in_room - stream_.avail_in, made = out_room - stream_.avail_out;
    step.consumed += taken;
    step.produced += made;
    if (code == Z_STREAM_END) {
      member_ended_ = true;
    } else if (code != Z_OK && code != Z_BUF_ERROR) {
      // Z_BUF_ERROR means only that no progress was possible. Text made before a failure is
      // already counted in the step.
      fail_with(code);
      break;
    } else if (taken == 0 && made == 0) {
      break;  // it needs more input than there is
    }
  }
  step.between_streams = member_ended_;
  return step;
}

void GzipDecompressor::start_next_member() {
  // The reset keeps zlib's allocated state and the gzip wrapper setting.
  const int code = inflateReset(&stream_);
  QUARL_ASSERT(code == Z_OK, "inflateReset: a stream that was never made");
  member_ended_ = false;
  begin_next_stream();
}

void GzipDecompressor::fail_with(int code) {
  // zlib may leave msg null.
  const char* word = stream_.msg ? stream_.msg : "no word from zlib";
  if (code == Z_MEM_ERROR) return fail(DecompressFault::out_of_memory, "no memory for zlib");
  fail(DecompressFault::corrupt, "the data is damaged (zlib: %s)", word);
}

}  // namespace

std::unique_ptr<Decompressor> make_gzip_decompressor() {
  return std::make_unique<GzipDecompressor>();
}

std::string gzip_library() {
  return std::string("zlib ") + zlibVersion();
}

}  // namespace quarl
