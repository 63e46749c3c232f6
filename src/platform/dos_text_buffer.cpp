// The reader's buffer, for scans that take many lines at once: the lines buffered, refilled a
// block at a time (waiting for input where it may wait), and the stretch of them that ends where
// the read-ahead's notes of the next block may begin.

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

constexpr char lf = '\n';
constexpr char ctrl_z = 26;

}  // namespace

std::string_view DosTextReader::buffered_lines() {
  leave_notes();
  if (start_ == end_) refill();
  const std::size_t end = std::min(lines_end_, stretch_end_);
  viewed_end_ = std::max(start_, end);
  if (end <= start_) return {};
  return {data_ + start_, end - start_};
}

std::string_view DosTextReader::buffered() {
  leave_notes();
  if (start_ == end_) refill();
  return {data_ + start_, end_ - start_};
}

// The bytes stand in the view buffered_lines() gave last, which a limit may have cut since but
// whose bytes are still there, end with an LF and hold no Ctrl-Z.
bool DosTextReader::skips_whole_viewed_lines(std::size_t bytes) const {
  if (bytes == 0) return true;
  return start_ + bytes <= viewed_end_ && data_[start_ + bytes - 1] == lf &&
         std::memchr(data_ + start_, ctrl_z, bytes) == nullptr;
}

bool DosTextReader::refill() {
  base_ += start_;  // what was read stays read: position() does not move
  empty_buffer();
  if (at_end_ || fd_ < 0) return false;

  std::size_t want = block_size;
  if (offset_ >= limit_) {
    want = 0;
  } else if (limit_ - offset_ < want) {
    want = static_cast<std::size_t>(limit_ - offset_);
  }
  if (want == 0) {
    at_end_ = true;
    return false;
  }

  // A pipe that brings no more lines must not keep a stopped run waiting: a wait that a stop
  // signal breaks off ends the input; any other signal (a resize, a continue) waits on.
  // Before a read that is to wait, the hook runs (the display is brought up to date), and again
  // after a signal that lets the wait go on (a resize, a continue). A read that may wait is
  // first asked whether it would: input that is there already (a fast pipe) costs one poll.
  bool to_wait = before_wait_.call != nullptr && read_may_wait() && !source_.ready();
  ssize_t got;
  for (;;) {
    if (to_wait && !wait_with_hook(fd_, before_wait_)) {
      wait_broken_off_ = true;
      at_end_ = true;
      return false;
    }
    got = read_raw(want);
    if (got == InputSource::wait_first) {  // the bytes there made no text yet
      to_wait = true;
      continue;
    }
    if (got >= 0 || errno != EINTR) break;
    if (stop_signal() != 0) {
      wait_broken_off_ = true;
      break;
    }
    to_wait = before_wait_.call != nullptr;  // only a read that waited is broken off
  }
  if (got <= 0) {  // the end of the file, or a read error, which ends the input the same way
    if (got < 0 && errno != EINTR) read_error_ = errno;
    at_end_ = true;
    return false;
  }
  short_read_ = static_cast<std::size_t>(got) < want;

  base_ = offset_;
  offset_ += static_cast<std::uint64_t>(got);
  end_ = static_cast<std::size_t>(got);
  buffer_touched_ = std::max(buffer_touched_, end_);
  // A Ctrl-Z is looked for only in the bytes that read_line takes (see end_at_ctrl_z), not in
  // the whole block here: bulk scans find it themselves, on their single pass over the bytes.
  find_lines_end();
  stretch_end_ = end_;
  skip_lines_left();
  cap_stretch();
  return true;
}

// A file read ahead is read where the scan stands, with pread: the readers read it too. While
// they read ahead, a read goes no further than the lines that start before the next block,
// whose notes may begin after them.
ssize_t DosTextReader::read_raw(std::size_t want) {
  if (!ahead_ || !ahead_->running())
    return source_.read(buffer_.get(), want, before_wait_.call != nullptr);
  if (reading_ahead_ && !alone_) {
    const std::uint64_t next =
        resume_pending_ ? resume_at_
                        : next_block_ * ahead_->shape().block_size + ReadAhead::following;
    if (next > offset_)
      want = static_cast<std::size_t>(std::min<std::uint64_t>(want, next - offset_));
  }
  return ::pread(fd_, buffer_.get(), want, static_cast<off_t>(offset_));
}

// Lines taken from notes before the input was left to raw reading are passed over.
void DosTextReader::skip_lines_left() {
  while (lines_to_skip_ > 0 && start_ < end_) {
    const void* lf_at = std::memchr(data_ + start_, lf, end_ - start_);
    if (lf_at == nullptr) {
      start_ = end_;
      return;
    }
    start_ = static_cast<std::size_t>(static_cast<const char*>(lf_at) - data_) + 1;
    --lines_to_skip_;
  }
}

// While the readers read ahead, the lines given in bulk end with the one that crosses into the
// next block, after which its notes may begin.
void DosTextReader::cap_stretch() {
  stretch_end_ = end_;
  if (!reading_ahead_ || alone_ || resume_pending_) return;
  const std::uint64_t next = next_block_ * ahead_->shape().block_size;
  if (next <= base_ || next > base_ + end_) return;
  const std::size_t last_before = static_cast<std::size_t>(next - base_) - 1;
  const void* lf_at = std::memchr(data_ + last_before, lf, end_ - last_before);
  if (lf_at != nullptr)
    stretch_end_ = static_cast<std::size_t>(static_cast<const char*>(lf_at) - data_) + 1;
}

void DosTextReader::empty_buffer() {
  start_ = 0;
  end_ = 0;
  lines_end_ = 0;
  viewed_end_ = 0;
  stretch_end_ = 0;
}

}  // namespace quarl
