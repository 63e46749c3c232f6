// A big regular file read ahead (see ReadAhead): the readers made for it, and the input taken
// as the notes they made where they serve, and as raw bytes where they do not.

#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>

#include "platform/assertion.h"
#include "platform/dos_text_reader.h"
#include "platform/read_ahead_policy.h"

namespace quarl {

bool DosTextReader::reads_ahead(const struct stat& st) const {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > read_ahead_above_;
}

// The memory for the readers is had where some is left beside it for the run's other needs;
// where it cannot be, the file is read ahead by fewer readers, or by none.
void DosTextReader::make_read_ahead_ring() {
  constexpr std::size_t left_beside = 4 * 1024 * 1024;
  for (std::size_t readers = read_ahead_readers(processors_); readers > 0 && !ahead_;
       readers /= 2) {
    ahead_.emplace(read_ahead_shape(processors_, readers), processors_);
    void* beside = ::mmap(nullptr, left_beside, PROT_READ | PROT_WRITE,
                          MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (beside != MAP_FAILED) ::munmap(beside, left_beside);
    if (!ahead_->had() || beside == MAP_FAILED) ahead_.reset();
  }
}

std::size_t DosTextReader::start_readers() {
  if (!may_read_ahead_ || fd_ < 0 || at_end_) return 0;
  if (!ahead_) make_read_ahead_ring();
  if (!ahead_) {
    may_read_ahead_ = false;
    return 0;
  }
  if (!ahead_->running() && !ahead_->start(fd_, limit_)) may_read_ahead_ = false;
  return readers();
}

void DosTextReader::read_ahead_with(BlockWork& work) {
  if (!ahead_ || !ahead_->running() || reading_ahead_ || noted_ || at_end_) return;
  // A limit the ring does not know yet.
  ahead_->limit_to(limit_);
  reading_ahead_ = true;
  alone_ = false;
  // The block after the one being read is the readers' first.
  next_block_ = position() / ahead_->shape().block_size + 1;
  ahead_->read_from(next_block_, work);
  cap_stretch();
}

void DosTextReader::stop_reading_ahead() {
  if (!ahead_ || !ahead_->running()) return;
  leave_notes();
  ahead_->stop_reading();
  alone_ = true;
  stretch_end_ = end_;
}

// Where raw reading has come to the start of the next block's first line, its notes are taken
// from there, if they serve. Past it (a long line, or notes that do not serve) the next block's
// are looked for; from a block that came short on, none.
void DosTextReader::switch_to_notes_where_they_begin() {
  if (noted_ || !reading_ahead_ || alone_ || at_end_ || !at_line_start_) return;
  if (resume_pending_) {
    // The lines the notes left to the scan are read: the notes go on after them.
    const std::uint64_t here = base_ + start_;
    if (here < resume_at_) return;
    resume_pending_ = false;
    if (here == resume_at_) {
      noted_ = true;
      next_line_ = resume_line_;
      boundary_ = here;
      boundary_lines_ = resume_lines_;
      gap_taken_ = 0;
      return;
    }
  }
  const std::size_t block = ahead_->shape().block_size;
  const std::uint64_t here = base_ + start_;
  if (here < next_block_ * block) return;  // before the next block's first line
  const std::uint64_t index = next_block_;
  const ReadAhead::Taken taken = ahead_->take(index);
  if (taken.notes != nullptr && taken.notes->decided_with() != nullptr &&
      here == index * block + taken.notes->first()) {
    slot_ = taken;
    slot_index_ = index;
    rest_known_ = false;
    next_line_ = 0;
    boundary_ = here;
    boundary_lines_ = 0;
    gap_taken_ = 0;
    noted_ = true;
    return;
  }
  // Read on raw: the notes do not serve, or the input has passed where they begin.
  if (taken.came_short || !taken.readers_on) alone_ = true;
  next_block_ = std::max(index + 1, here / block + 1);
  cap_stretch();
}

std::optional<DosTextReader::NotedStep> DosTextReader::noted_step() {
  switch_to_notes_where_they_begin();
  if (!noted_) return std::nullopt;
  const BlockNotes& notes = *slot_.notes;
  if (next_line_ < notes.count()) {
    const NotedLines& next = notes.line(next_line_);
    const std::int64_t before = next.lines_before - boundary_lines_ - gap_taken_;
    if (!next.left_to_scan) {
      return NotedStep{before, next.count, notes.records(next), notes.decided_with(), slot_index_};
    }
    if (before > 0) return NotedStep{before, 0, {}, notes.decided_with(), slot_index_};
    // Lines the reader left to the scan: read raw, and the notes go on after them (those of a
    // file taken whole are left: its lines are read raw from there on).
    const std::uint64_t block_start = noted_block_start();
    read_raw_from(block_start + next.start, 0);
    if (notes_of_whole_file_) return std::nullopt;
    resume_pending_ = true;
    resume_at_ = block_start + next.start + next.raw_length;
    resume_line_ = next_line_ + 1;
    resume_lines_ = next.lines_before + next.count;
    return std::nullopt;
  }
  const std::int64_t left = notes.lines() - boundary_lines_ - gap_taken_;
  if (left > 0) return NotedStep{left, 0, {}, notes.decided_with(), slot_index_};
  // The notes end: the input is read on from their end, where the next block's may begin.
  const std::uint64_t end = noted_block_start() + notes.end();
  const bool came_short = slot_.came_short;
  read_raw_from(end, 0);
  if (came_short) alone_ = true;
  return noted_step();
}

DosTextReader::NotedRest DosTextReader::noted_rest() {
  QUARL_ASSERT(noted_, "the rest of the notes while none are read");
  const BlockNotes& notes = *slot_.notes;
  NotedRest rest;
  rest.notes = &notes;
  rest.first = next_line_;
  rest.lines_here = boundary_lines_ + static_cast<std::uint32_t>(gap_taken_);
  if (!rest_known_ || next_line_ < rest_from_ || next_line_ > rest_end_) {
    std::size_t end = next_line_;
    while (end < notes.count() && !notes.line(end).left_to_scan)
      ++end;
    rest_known_ = true;
    rest_from_ = next_line_;
    rest_end_ = end;
  }
  const std::size_t end = rest_end_;
  rest.end = end;
  const std::uint32_t lines_to = end < notes.count() ? notes.line(end).lines_before : notes.lines();
  rest.lines = lines_to - rest.lines_here;
  return rest;
}

void DosTextReader::take_noted_rest(const NotedRest& rest) {
  QUARL_ASSERT(noted_ && rest.first == next_line_, "the rest taken is the rest of the notes");
  const BlockNotes& notes = *slot_.notes;
  if (rest.end > rest.first) {
    const NotedLines& last = notes.line(rest.end - 1);
    boundary_ = noted_block_start() + last.start + last.raw_length;
    boundary_lines_ = last.lines_before + last.count;
  }
  gap_taken_ = rest.lines_here + rest.lines - boundary_lines_;
  next_line_ = rest.end;
}

void DosTextReader::take_noted_lines(std::int64_t lines) {
  QUARL_ASSERT(noted_, "lines taken from notes while none are read");
  gap_taken_ += lines;
}

void DosTextReader::take_noted_accepted() {
  QUARL_ASSERT(noted_ && next_line_ < slot_.notes->count(), "no accepted lines to take");
  const NotedLines& taken = slot_.notes->line(next_line_);
  QUARL_ASSERT(gap_taken_ == static_cast<std::int64_t>(taken.lines_before - boundary_lines_),
               "the plain lines before accepted ones are taken first");
  boundary_ = noted_block_start() + taken.start + taken.raw_length;
  boundary_lines_ = taken.lines_before + taken.count;
  gap_taken_ = 0;
  ++next_line_;
}

void DosTextReader::leave_notes() {
  if (!noted_) return;
  read_raw_from(boundary_, gap_taken_);
}

// The file offset of the block whose notes are taken: the readers of a big file note none of
// its first block, whose notes are those of a file taken whole.
std::uint64_t DosTextReader::noted_block_start() const {
  return notes_of_whole_file_ ? 0 : slot_index_ * ahead_->shape().block_size;
}

// Raw reading from a line start, the first lines of it taken already: from the bytes in the
// buffer for a file taken whole, else read again from the file.
void DosTextReader::read_raw_from(std::uint64_t position, std::int64_t skipped_lines) {
  if (notes_of_whole_file_) {
    noted_ = false;
    notes_of_whole_file_ = false;
    if (decompressed_ahead_ && (!tail_held_ || position < base_)) {
      decompress_again_up_to(position);
    } else {
      QUARL_ASSERT(base_ <= position && position - base_ <= end_,
                   "a file taken whole is in the buffer");
      start_ = static_cast<std::size_t>(position - base_);
    }
    viewed_end_ = start_;
    lines_to_skip_ = skipped_lines;
    at_line_start_ = true;
    skip_lines_left();
    return;
  }
  noted_ = false;
  resume_pending_ = false;
  next_block_ = std::max(next_block_, slot_index_ + 1);
  base_ = position;
  offset_ = position;
  empty_buffer();
  lines_to_skip_ = skipped_lines;
  at_line_start_ = true;
  if (offset_ >= limit_) at_end_ = true;
}

}  // namespace quarl
