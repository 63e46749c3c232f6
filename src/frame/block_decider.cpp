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

// The decision of one block's lines into its notes, as decide_block describes it: `at` is where
// the next line to note starts, `lines` the lines noted before it.
class BlockNoting {
 public:
  BlockNoting(const PublishedSearch& published, const ReadBlock& block, BlockNotes& notes,
              std::size_t first)
      : published_(published), bytes_(block.bytes), notes_(notes), at_(first) {}

  // Notes the lines from first to end, as far as they can be decided and noted.
  void note_up_to(std::size_t end) {
    const UnitPattern& sieve = *published_.search.sieve();
    const PlainLineRules rules{INT64_MAX, published_.exclusion_only};
    SiftedHit hits[hits_at_once];
    while (at_ < end) {
      const SiftedHits found = line_kernels().sift_hits(bytes_ + at_, end - at_, sieve.sieve(),
                                                        &sieve.forms(), rules, hits, hits_at_once);
      const std::size_t from = at_;
      const std::uint32_t lines_from = lines_;
      for (std::size_t i = 0; i < found.count; ++i) {
        const SiftedHit& hit = hits[i];
        if (!note_plain_lines(from + hit.line, lines_from + hit.lines_before)) return end_notes();
        if (!note_hit_line(hit.line_end - hit.line, hit.hit - hit.line, end)) return end_notes();
      }
      if (!note_plain_lines(from + found.bytes, lines_from + found.lines)) return end_notes();
      if (at_ >= end || found.count == hits_at_once) continue;
      // A line for the scan to read itself: one that is not plain, or whose hit line is not.
      if (!leave_next_line(end)) break;
    }
    end_notes();
  }

 private:
  static constexpr std::size_t hits_at_once = 64;

  void end_notes() { notes_.end_at(at_, lines_); }

  // The plain lines in which the sieve passes nowhere, up to the line start `to`, `to_lines`
  // lines after the first: counted, and when only an exclusion unit was given, noted as
  // accepted; false when the notes have no room for all of them.
  bool note_plain_lines(std::size_t to, std::uint32_t to_lines) {
    if (to == at_) return true;
    if (published_.exclusion_only) {
      const std::string_view run(bytes_ + at_, to - at_);
      const std::size_t noted = note_accepted(notes_, at_, run, lines_, to_lines - lines_);
      if (noted < run.size()) {
        if (noted > 0) {
          lines_ += notes_.line(notes_.count() - 1).count;
          at_ += noted;
        }
        return false;
      }
    }
    lines_ = to_lines;
    at_ = to;
    return true;
  }

  // The hit line at `at_`, `length` bytes with its LF, where the sieve passed at `place`:
  // decided where it stands when it can be, else left to the scan; false when the notes have
  // no room for it.
  bool note_hit_line(std::size_t length, std::size_t place, std::size_t end) {
    const Search& search = published_.search;
    const std::string_view line(bytes_ + at_, length);
    if (!search.decides_plain_lines() || std::memchr(line.data(), '\0', line.size()) != nullptr)
      return leave_next_line(end);
    if (search.accepts_plain_line(PlainLine::of(line).text, place) &&
        note_accepted(notes_, at_, line, lines_, 1) < line.size())
      return false;
    ++lines_;
    at_ += line.size();
    return true;
  }

  bool leave_next_line(std::size_t end) {
    return leave_line_to_scan(notes_, bytes_, at_, end, lines_);
  }

  const PublishedSearch& published_;
  const char* const bytes_;
  BlockNotes& notes_;
  std::size_t at_;
  std::uint32_t lines_ = 0;
};

}  // namespace

void decide_block(const PublishedSearch& published, const ReadBlock& block, BlockNotes& notes) {
  const UnitPattern* const sieve = published.search.sieve();
  const std::size_t first = first_line_start(block);
  if (sieve == nullptr || first >= block.size) return notes.clear();
  notes.begin(published.identity, first);
  BlockNoting(published, block, notes, first).note_up_to(lines_end(block, first));
  if (published.bells_wanted) notes.look_for_bells();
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
