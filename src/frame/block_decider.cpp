#include "frame/block_decider.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "platform/plain_line.h"
#include "platform/simd/line_kernels.h"

namespace quarl {
namespace {

// Where the first line of the block starts: at its start when the line before ended just
// before it, else after its first LF (the line before the one that crosses into it is the
// previous block's); the block's size when no line starts in it.
std::size_t first_line_start(const ReadBlock& block) {
  if (block.after_line_end) return 0;
  const void* lf = std::memchr(block.bytes, '\n', block.size);
  return lf == nullptr ? block.size
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - block.bytes) + 1;
}

// Where the lines that start in the block end: after the LF of the line that crosses into the
// next block (its first byte there or in the following bytes), else after the block's last LF,
// the line after it being one the scan reads itself.
std::size_t lines_end(const ReadBlock& block, std::size_t first) {
  const char* const last = block.bytes + block.size - 1;
  if (const void* lf = std::memchr(last, '\n', block.following + 1))
    return static_cast<std::size_t>(static_cast<const char*>(lf) - block.bytes) + 1;
  const void* lf = ::memrchr(block.bytes + first, '\n', block.size - first);
  return lf == nullptr ? first
                       : static_cast<std::size_t>(static_cast<const char*>(lf) - block.bytes) + 1;
}

// Notes plain lines (each ending in LF or CR LF) as accepted, their records each ending in CR
// LF: all of them, or as many whole lines as the notes have room for. The bytes of the lines
// noted.
std::size_t note_accepted(BlockNotes& notes, std::size_t start, std::string_view lines,
                          std::uint32_t lines_before, std::uint32_t count) {
  const LineKernels& kernels = line_kernels();
  // The lines start where a line starts: no CR stands before them. Each LF may gain a CR.
  if (notes.has_room(lines.size() + count)) {
    const Widened widened = kernels.widen_line_ends(
        lines.data(), lines.size(), notes.record_space(), lines.size() + count, false);
    notes.add(start, lines.size(), lines_before, count, widened.written);
    return lines.size();
  }
  const std::size_t room = notes.record_room();
  if (room == 0) return 0;
  const Widened fits =
      kernels.widen_line_ends(lines.data(), lines.size(), notes.record_space(), room, false);
  const void* lf = ::memrchr(lines.data(), '\n', fits.read);
  if (lf == nullptr) return 0;
  const std::string_view whole = lines.substr(0, static_cast<const char*>(lf) - lines.data() + 1);
  std::uint32_t whole_lines = 0;
  for (const char* at = whole.data();
       (at = static_cast<const char*>(std::memchr(at, '\n', whole.end() - at))) != nullptr; ++at)
    ++whole_lines;
  const Widened widened =
      kernels.widen_line_ends(whole.data(), whole.size(), notes.record_space(), room, false);
  notes.add(start, whole.size(), lines_before, whole_lines, widened.written);
  return whole.size();
}

// Notes the line at `at` as one for the scan to read itself, when it ends (with its LF) before
// end, and moves past it; false when it does not, or the notes have no room.
bool leave_line_to_scan(BlockNotes& notes, const char* bytes, std::size_t& at, std::size_t end,
                        std::uint32_t& lines) {
  const void* lf = std::memchr(bytes + at, '\n', end - at);
  if (lf == nullptr) return false;
  const std::size_t after = static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) + 1;
  if (!notes.leave_to_scan(at, after - at, lines)) return false;
  ++lines;
  at = after;
  return true;
}

}  // namespace

void decide_block(const PublishedSearch& published, const ReadBlock& block, BlockNotes& notes) {
  const Search& search = published.search;
  const UnitPattern* const sieve = search.sieve();
  const std::size_t first = first_line_start(block);
  if (sieve == nullptr || first >= block.size) return notes.clear();
  notes.begin(published.identity, first);
  const std::size_t end = lines_end(block, first);
  const PlainLineRules rules{INT64_MAX, published.exclusion_only};
  const char* const bytes = block.bytes;
  std::size_t at = first;
  std::uint32_t lines = 0;
  while (at < end) {
    const SiftedLines found =
        line_kernels().sift_lines(bytes + at, end - at, sieve->sieve(), &sieve->forms(), rules);
    if (found.lines > 0) {
      const auto count = static_cast<std::uint32_t>(found.lines);
      // Without a unit to look for, the lines without the exclusion unit are the matches.
      if (published.exclusion_only) {
        const std::string_view run(bytes + at, found.bytes);
        const std::size_t noted = note_accepted(notes, at, run, lines, count);
        if (noted < run.size()) {
          if (noted > 0) {
            lines += notes.line(notes.count() - 1).count;
            at += noted;
          }
          break;
        }
      }
      lines += count;
      at += found.bytes;
    }
    if (at >= end) break;
    // A line for the scan to read itself (not plain), or the hit line.
    if (!found.has_hit()) {
      if (!leave_line_to_scan(notes, bytes, at, end, lines)) break;
      continue;
    }
    const std::string_view line(bytes + at, found.hit_line_end - found.bytes);
    if (!search.decides_plain_lines() || std::memchr(line.data(), '\0', line.size()) != nullptr) {
      if (!leave_line_to_scan(notes, bytes, at, end, lines)) break;
      continue;
    }
    if (search.accepts_plain_line(PlainLine::of(line).text, found.hit - found.bytes) &&
        note_accepted(notes, at, line, lines, 1) < line.size())
      break;
    ++lines;
    at += line.size();
  }
  notes.end_at(at, lines);
}

BlockDecider::~BlockDecider() {
  free_copies();
}

void BlockDecider::free_copies() {
  for (std::size_t i = 0; i < readers_; ++i)
    copies_[i].~Copy();
  std::free(copies_);
  copies_ = nullptr;
  readers_ = 0;
}

bool BlockDecider::make_room_for(std::size_t readers) {
  if (readers_ >= readers) return true;
  void* memory = std::malloc(sizeof(Copy) * readers);
  if (memory == nullptr) return false;
  free_copies();
  copies_ = static_cast<Copy*>(memory);
  for (std::size_t i = 0; i < readers; ++i)
    new (&copies_[i]) Copy();
  readers_ = readers;
  return true;
}

void BlockDecider::publish(const PublishedSearch& published) {
  std::lock_guard<std::mutex> lock(mutex_);
  published_ = published;
  version_.fetch_add(1, std::memory_order_release);
}

const BlockDecider::Copy& BlockDecider::copy_for(std::size_t reader) {
  Copy& copy = copies_[reader];
  if (copy.version != version_.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> lock(mutex_);
    copy.published = published_;
    copy.version = version_.load(std::memory_order_relaxed);
  }
  return copy;
}

void BlockDecider::work(std::size_t reader, const ReadBlock& block, BlockNotes& notes) {
  if (reader >= readers_) return notes.clear();
  const Copy& copy = copy_for(reader);
  if (copy.version == 0) return notes.clear();
  decide_block(copy.published, block, notes);
}

}  // namespace quarl
