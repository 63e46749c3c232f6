/*
 * Drives a format's library through run() and turns what each call reports into the caller's next
 * step. The state lasts between calls: a fault or an end, once set, answers every later call
 * before run() is reached. A fault's text is built in two parts in one fixed buffer, first by
 * fail() and then by failed_step(), which adds the byte count. The table at the end maps a format
 * to its factory and library name.
 */
#include "platform/decompressor.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/assertion.h"
#include "platform/decompressor_formats.h"

namespace quarl {

DecompressStep Decompressor::decompress(std::string_view input, std::span<char> output,
                                        bool input_ends) {
  QUARL_ASSERT(!output.empty(), "Decompressor::decompress: the output is to have room");
  QUARL_ASSERT(input_ends || !input_ended_,
               "Decompressor::decompress: the input ended in an earlier call");
  // Kept so that the next call can check that an input once said to have ended is not continued.
  input_ended_ = input_ends;
  if (failed()) return {0, 0, DecompressStep::Outcome::failed};
  if (ended_) return {0, 0, DecompressStep::Outcome::ended};
  const LibraryStep step = run(input, output, input_ends);
  QUARL_ASSERT(step.consumed <= input.size() && step.produced <= output.size(),
               "Decompressor::run: more taken or made than there was room for");
  // Added before the fault is looked at, since failed_step() prints this total, with the bytes of
  // the failing call in it.
  consumed_ += step.consumed;
  if (failed()) return failed_step(step);
  return step_after(step, output.size(), input_ends);
}

// What the caller does next after a step without a fault.
DecompressStep Decompressor::step_after(const LibraryStep& step, std::size_t output_size,
                                        bool input_ends) {
  using Outcome = DecompressStep::Outcome;
  // Tested before the end of input, because the library may still hold text when the output is
  // full. If 4096 bytes of text exactly fill 4096 bytes of room, the end is only told by a later
  // call that leaves room.
  if (step.produced == output_size) return {step.consumed, step.produced, Outcome::output_full};
  // With room left, a library stops only where its input does.
  if (!input_ends) return {step.consumed, step.produced, Outcome::needs_input};
  if (step.between_streams) {
    ended_ = true;
    return {step.consumed, step.produced, Outcome::ended};
  }
  fail(DecompressFault::cut_short, "the input ends inside a stream");
  return failed_step(step);
}

// Runs once for a failed input, as decompress() returns early afterwards; a second run would
// append the count again.
DecompressStep Decompressor::failed_step(const LibraryStep& step) {
  const std::size_t room = sizeof failure_ - failure_length_;
  const int added = std::snprintf(failure_ + failure_length_, room, ", after %llu bytes of input",
                                  static_cast<unsigned long long>(consumed_));
  // snprintf returns the length it wanted, not what it wrote. With 319 of the 320 bytes used, room
  // is 1 and nothing is added.
  if (added > 0) failure_length_ += std::min(static_cast<std::size_t>(added), room - 1);
  return {step.consumed, step.produced, DecompressStep::Outcome::failed};
}

void Decompressor::fail(DecompressFault fault, const char* format, ...) {
  QUARL_ASSERT(fault != DecompressFault::none, "Decompressor::fail: a fault is to be named");
  // The first fault stands; a later one changes neither the code nor the text.
  if (failed()) return;
  fault_ = fault;
  const std::string_view name = format_name(format_);
  const int prefix = std::snprintf(failure_, sizeof failure_,
                                   "%.*s: ", static_cast<int>(name.size()), name.data());
  std::size_t length = prefix > 0 ? static_cast<std::size_t>(prefix) : 0;
  va_list values;
  va_start(values, format);
  const int text = std::vsnprintf(failure_ + length, sizeof failure_ - length, format, values);
  va_end(values);
  if (text > 0) length += static_cast<std::size_t>(text);
  // A text cut short still counts at its full length: a prefix of 6 and a text of 400 give 406,
  // held to 319, which leaves out the terminating null.
  failure_length_ = std::min(length, sizeof failure_ - 1);
}

bool Decompressor::next_stream_fits(std::string_view handed) {
  if (!looking_at_next_stream_) return true;
  // Takes only what the magic still lacks, so one split over several calls is joined in
  // next_magic_ and a long input cannot overrun it.
  const std::size_t seen = std::min(handed.size(), format_magic_length - next_magic_length_);
  std::copy_n(handed.begin(), seen, next_magic_ + next_magic_length_);
  next_magic_length_ += seen;
  switch (match_magic(format_, {next_magic_, next_magic_length_})) {
    case MagicMatch::whole:
      looking_at_next_stream_ = false;
      return true;
    case MagicMatch::beginning:
      // Too few bytes to decide: the library may have them, and the next call looks again with
      // more.
      return true;
    case MagicMatch::none:
      break;
  }
  looking_at_next_stream_ = false;
  if (a_stream_ended_) {
    fail(DecompressFault::trailing_data, "bytes after the end of a stream begin no other stream");
  } else {
    fail(DecompressFault::corrupt, "the input begins with no stream of this format");
  }
  return false;
}

namespace {

// The formats this build decompresses, a row each, and a last row for every other.
struct BuiltFormat {
  CompressedFormat format;
  std::unique_ptr<Decompressor> (*make)();
  std::string (*library)();
};

// The plain row must stay last, as built() stops there; a format whose macro is undefined ends up
// on it too.
constexpr BuiltFormat built_formats[] = {
#ifdef QUARL_READS_GZIP
    {CompressedFormat::gzip, make_gzip_decompressor, gzip_library},
#endif
#ifdef QUARL_READS_BZIP2
    {CompressedFormat::bzip2, make_bzip2_decompressor, bzip2_library},
#endif
#ifdef QUARL_READS_XZ
    {CompressedFormat::xz, make_xz_decompressor, xz_library},
#endif
#ifdef QUARL_READS_ZSTD
    {CompressedFormat::zstd, make_zstd_decompressor, zstd_library},
#endif
    {CompressedFormat::plain, nullptr, nullptr},
};

const BuiltFormat& built(CompressedFormat format) {
  const BuiltFormat* row = built_formats;
  while (row->format != format && row->format != CompressedFormat::plain)
    ++row;
  return *row;
}

}  // namespace

std::unique_ptr<Decompressor> make_decompressor(CompressedFormat format) {
  const BuiltFormat& row = built(format);
  return row.make ? row.make() : nullptr;
}

bool decompresses(CompressedFormat format) {
  return built(format).make != nullptr;
}

std::string decompression_library(CompressedFormat format) {
  const BuiltFormat& row = built(format);
  return row.library ? row.library() : std::string();
}

}  // namespace quarl
