#include "frame/noted_lines.h"

#include <cstring>

namespace quarl {

void NotedLines::look_at(const DosTextReader::BufferNotes& buffer, std::uint64_t sieve_number,
                         std::string_view text) {
  if (buffer.notes == nullptr || buffer.notes->sieve_number() != sieve_number) {
    notes_ = nullptr;
    return;
  }
  if (buffer.notes != notes_ || buffer.block_offset != block_offset_) {
    notes_ = buffer.notes;
    block_offset_ = buffer.block_offset;
    next_ = 0;
    known_place_ = 0;
    known_lines_ = 0;
    noted_start_ = 0;
    noted_lines_before_ = 0;
  }
  text_start_ = buffer.at;
  block_ = text.data() - buffer.at;
}

std::optional<NotedLines::Answer> NotedLines::answer(std::size_t at, long polls) {
  if (notes_ == nullptr) return std::nullopt;
  const std::size_t place = text_start_ + at;
  if (place >= notes_->covered() || (place > 0 && block_[place - 1] != '\n')) return std::nullopt;
  const std::uint32_t lines_here = lines_before(place);
  while (next_ < notes_->count() && notes_->line(next_).start < place)
    ++next_;

  Answer answer;
  SiftedLines& found = answer.found;
  if (next_ == notes_->count()) {
    found.lines = notes_->lines_in_covered() - lines_here;
    if (found.lines > polls) return std::nullopt;
    found.bytes = notes_->covered() - place;
    answer.notes_end = true;
    known_place_ = notes_->covered();
    known_lines_ = notes_->lines_in_covered();
    return answer;
  }
  const NotedLine& noted = notes_->line(next_);
  prefetch_lines_after(next_);
  found.lines = noted.lines_before - lines_here;
  if (found.lines + (noted.is_hit() ? 1 : 0) > polls) return std::nullopt;
  found.bytes = noted.start - place;
  // The scan goes on after the line, or the per-line steps read it: either way the next place
  // asked for is after it, which the lines are counted on from.
  noted_start_ = noted.start;
  noted_lines_before_ = noted.lines_before;
  known_place_ = noted.start;
  known_lines_ = noted.lines_before;
  if (noted.is_hit()) {
    found.hit = found.bytes + noted.hit;
    found.hit_line_end = found.bytes + noted.length;
    known_place_ += noted.length;
    ++known_lines_;
  }
  return answer;
}

void NotedLines::taken(std::size_t at, const SiftedLines& found) {
  if (notes_ == nullptr) return;
  const std::size_t place = text_start_ + at;
  known_lines_ = lines_before(place) + static_cast<std::uint32_t>(found.lines);
  known_place_ = place + found.bytes;
}

// The bytes of a block were read by another thread, into another processor's cache, and the
// scan looks at little more than its noted lines: each would cost a wait for memory of its
// own. Asking for a later noted line's bytes now lets those waits overlap.
void NotedLines::prefetch_lines_after(std::size_t index) const {
  constexpr std::size_t lines_ahead = 8;
  if (index + lines_ahead >= notes_->count()) return;
  const NotedLine& later = notes_->line(index + lines_ahead);
  const char* const start = block_ + later.start;
  __builtin_prefetch(start - 1);  // the LF before it, which tells that a line starts there
  __builtin_prefetch(start + 63);
  __builtin_prefetch(start + 127);
}

// The LFs of the block before place, counted on from the place known (or from the start of the
// line answered last, or from the block's start).
std::uint32_t NotedLines::lines_before(std::size_t place) {
  if (place < known_place_) {
    const bool from_noted = noted_start_ <= place;
    known_place_ = from_noted ? noted_start_ : 0;
    known_lines_ = from_noted ? noted_lines_before_ : 0;
  }
  const char* at = block_ + known_place_;
  const char* const end = block_ + place;
  while (at < end) {
    const void* lf = std::memchr(at, '\n', static_cast<std::size_t>(end - at));
    if (lf == nullptr) break;
    ++known_lines_;
    at = static_cast<const char*>(lf) + 1;
  }
  known_place_ = place;
  return known_lines_;
}

}  // namespace quarl
