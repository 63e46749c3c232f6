#include "platform/dos_text_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/assertion.h"
#include "platform/open_file.h"
#include "platform/stop_signal.h"
#include "platform/terminal_identity.h"

namespace quarl {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = 26;

// The read-ahead ring for regular files bigger than a block, when more than one processor runs
// this process. From three processors on, a reader for each processor but the scan's, up to the
// most that pay (the page cache gives no more beyond them, and their buffers would pass the
// memory a run may take), with blocks of 256 KiB, which stay in a reader's cache; on two, two
// readers with blocks of 1 MiB (fewer hand-overs, as the scan shares their processors) and
// fewer slots. A slot holds the records of half its block's bytes (a quarter of a 1 MiB one), and
// a line noted for every 64 bytes; its pages are taken only as far as they are written, and all
// of them stay within the memory a run may take.
constexpr std::size_t most_readers = 6;

ReadAhead::Shape ring_shape(int processors, std::size_t readers) {
  ReadAhead::Shape shape;
  const bool two = processors == 2;
  shape.block_size = two ? 1024 * 1024 : 256 * 1024;
  shape.readers = readers;
  shape.slots = readers + (two ? 2 : 6);
  shape.record_bytes = two ? shape.block_size / 4 : shape.block_size / 2;
  shape.noted_lines = shape.block_size / 64;
  return shape;
}

std::size_t ring_readers(int processors) {
  if (processors <= 2) return 2;
  return std::min<std::size_t>(static_cast<std::size_t>(processors) - 1, most_readers);
}

// Every signal held back while it lives, so that one that arrives meanwhile waits for the
// ppoll that lets in those of before(), the mask in force at its making.
class SignalsHeldBack {
 public:
  SignalsHeldBack() {
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before_);
  }
  ~SignalsHeldBack() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }
  SignalsHeldBack(const SignalsHeldBack&) = delete;
  SignalsHeldBack& operator=(const SignalsHeldBack&) = delete;
  const sigset_t& before() const { return before_; }

 private:
  sigset_t before_;
};

// How many processors this process may run on.
int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace

DosTextReader::DosTextReader() : processors_(usable_processors()) {}

bool DosTextReader::open(const char* path) {
  close();
  struct stat st {};
  const int fd = open_file(path, O_RDONLY, st);
  if (fd < 0) return false;
  return take_descriptor(fd, st, 0);
}

bool DosTextReader::open_standard_input() {
  close();
  const int fd = ::fcntl(STDIN_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return false;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_WRONLY || ::fstat(fd, &st) != 0 ||
      S_ISDIR(st.st_mode)) {
    ::close(fd);
    return false;
  }
  // A regular file is read from where the file's offset stands, which it shares with the
  // programs before and after this one.
  std::uint64_t start = 0;
  off_t at = -1;
  if (S_ISREG(st.st_mode)) {
    at = ::lseek(fd, 0, SEEK_CUR);
    if (at > 0) start = static_cast<std::uint64_t>(at);
  }
  if (!take_descriptor(fd, st, start)) return false;
  leaves_offset_ = at >= 0;
  return true;
}

// Reads fd from the file offset start on: positions and limits count from the file's start.
bool DosTextReader::take_descriptor(int fd, const struct stat& st, std::uint64_t start) {
  reserve_buffer();

  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  limit_ = no_limit;
  read_error_ = 0;
  wait_broken_off_ = false;
  ended_at_ctrl_z_ = false;
  leaves_offset_ = false;
  regular_ = S_ISREG(st.st_mode);
  every_read_may_wait_ =
      S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd));
  short_read_ = false;
  offset_ = start;
  base_ = start;
  empty_buffer();
  at_end_ = false;
  data_ = buffer_.get();
  reading_ahead_ = false;
  alone_ = false;
  next_block_ = 0;
  lines_to_skip_ = 0;
  at_line_start_ = true;
  noted_ = false;
  resume_pending_ = false;
#ifdef POSIX_FADV_SEQUENTIAL
  if (S_ISREG(st.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // The readers read the file from its first blocks on.
  may_read_ahead_ = start == 0 && reads_ahead(st);
  return true;
}

std::uint64_t DosTextReader::terminal() const {
  return terminal_number(fd_);
}

bool DosTextReader::reads_ahead(const struct stat& st) const {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > read_ahead_above_ &&
         processors_ > 1;
}

// The memory for the readers is had where some is left beside it for the run's other needs;
// where it cannot be, the file is read ahead by fewer readers, or by none.
void DosTextReader::make_read_ahead_ring() {
  constexpr std::size_t left_beside = 4 * 1024 * 1024;
  for (std::size_t readers = ring_readers(processors_); readers > 0 && !ahead_; readers /= 2) {
    ahead_.emplace(ring_shape(processors_, readers), processors_);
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

void DosTextReader::limit_to(std::uint64_t bytes) {
  if (bytes >= limit_) return;
  limit_ = bytes;
  if (ahead_) ahead_->limit_to(bytes);
  // The notes may stand for lines past the limit: the input is read from where it stands.
  leave_notes();
  // Bytes already in the buffer beyond the new limit are not to be read either, and the notes of
  // the block no longer stand for them.
  if (base_ + end_ > bytes) {
    const std::uint64_t keep = bytes > base_ ? bytes - base_ : 0;
    end_ = std::max(start_, static_cast<std::size_t>(keep));
    find_lines_end();
    stretch_end_ = std::min(stretch_end_, end_);
  }
  if (offset_ >= limit_ && start_ == end_) at_end_ = true;
}

void DosTextReader::find_lines_end() {
  const void* lf_at = end_ > 0 ? ::memrchr(data_, lf, end_) : nullptr;
  lines_end_ = lf_at ? static_cast<std::size_t>(static_cast<const char*>(lf_at) - data_) + 1 : 0;
}

// A Ctrl-Z ends the input where it stands: nothing after it is ever read.
bool DosTextReader::end_at_ctrl_z(const char* from, std::size_t& span) {
  const void* z = std::memchr(from, ctrl_z, span);
  if (z == nullptr) return false;
  span = static_cast<std::size_t>(static_cast<const char*>(z) - from);
  end_ = start_ + span;
  at_end_ = true;
  ended_at_ctrl_z_ = true;
  find_lines_end();
  stretch_end_ = std::min(stretch_end_, end_);
  return true;
}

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
  bool to_wait = before_wait_.call != nullptr && read_may_wait() && !input_ready();
  ssize_t got;
  for (;;) {
    if (to_wait && !wait_with_hook()) {
      wait_broken_off_ = true;
      at_end_ = true;
      return false;
    }
    got = read_raw(want);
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
  if (!ahead_ || !ahead_->running()) return ::read(fd_, buffer_.get(), want);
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

// Runs the hook, and again as often as its plan asks while no input comes: after its time, or
// when the descriptor it watches has something, or after a signal that lets the wait go on.
// True when a read gives at once what is there (bytes, the end of the input, or an error that
// the read tells); false when a stop signal broke off the wait (or came before it, or during the
// hook: a terminal that hung up), or the hook's plan stops it. The wait is in ppoll with the
// signals let in only there: a stop signal that arrives after the last look at it, just before
// the wait, ends the wait as one during it does, instead of leaving the run waiting for input
// that may never come.
bool DosTextReader::wait_with_hook() {
  for (;;) {
    if (stop_signal() != 0) return false;
    const WaitPlan plan = before_wait_.call(before_wait_.context);
    if (plan.stop) return false;
    const SignalsHeldBack held;
    if (stop_signal() != 0) return false;
    // ppoll leaves out the entry of a negative descriptor: nothing watched.
    struct pollfd ready[2] = {{fd_, POLLIN, 0}, {plan.watched, POLLIN, 0}};
    struct timespec again {};
    const struct timespec* timeout = nullptr;  // no time given: until something comes
    if (plan.again_ms >= 0) {
      const long ms = std::min(plan.again_ms, 60000L);
      again = {ms / 1000, (ms % 1000) * 1000000L};
      timeout = &again;
    }
    const int got = ::ppoll(ready, 2, timeout, &held.before());
    if (got > 0 && ready[0].revents != 0) return true;
    if (got < 0 && errno != EINTR) return true;  // the read tells what is wrong
  }
}

// True when a read would return at once: bytes, the end of the input, or an error are there.
bool DosTextReader::input_ready() const {
  struct pollfd input = {fd_, POLLIN, 0};
  return ::poll(&input, 1, 0) > 0;
}

std::size_t DosTextReader::read_line(char* buf, std::size_t capacity) {
  if (capacity == 0) return 0;
  leave_notes();
  const std::size_t room = capacity - 1;  // bytes stored, CRs not counted
  std::size_t stored = 0;

  while (stored < room) {
    if (start_ == end_ && !refill()) {
      if (wait_broken_off_) stored = 0;  // the rest of the line will never come
      break;
    }

    const char* const src = data_ + start_;
    // At most as many raw bytes as there is room left: the CRs among them only leave more.
    const std::size_t window = std::min(end_ - start_, room - stored);
    const char* line_end = static_cast<const char*>(std::memchr(src, lf, window));
    std::size_t span = line_end != nullptr ? static_cast<std::size_t>(line_end - src) + 1 : window;
    if (end_at_ctrl_z(src, span)) line_end = nullptr;

    // Copy the span in runs between its CRs, which are dropped.
    const char* p = src;
    const char* const stop = src + span;
    for (;;) {
      const char* const cr_at =
          static_cast<const char*>(std::memchr(p, cr, static_cast<std::size_t>(stop - p)));
      const char* const run_end = cr_at != nullptr ? cr_at : stop;
      const std::size_t run = static_cast<std::size_t>(run_end - p);
      std::memcpy(buf + stored, p, run);
      stored += run;
      if (cr_at == nullptr) break;
      p = cr_at + 1;
    }
    start_ += span;
    at_line_start_ = line_end != nullptr;
    if (line_end != nullptr) break;
  }

  buf[stored] = '\0';
  return stored;
}

void DosTextReader::close() {
  if (ahead_) ahead_->finish();
  // The descriptor shares its offset with standard input: the next program reads on from there.
  if (fd_ >= 0 && leaves_offset_) ::lseek(fd_, static_cast<off_t>(taken_to()), SEEK_SET);
  leaves_offset_ = false;
  may_read_ahead_ = false;
  noted_ = false;
  reading_ahead_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  empty_buffer();
  at_end_ = true;
  regular_ = false;
  every_read_may_wait_ = false;
  short_read_ = false;
  limit_ = no_limit;
  offset_ = 0;
  base_ = 0;
}

}  // namespace quarl

namespace quarl {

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
    // Lines the reader left to the scan: read raw, and the notes go on after them.
    const std::uint64_t block_start = slot_index_ * ahead_->shape().block_size;
    read_raw_from(block_start + next.start, 0);
    resume_pending_ = true;
    resume_at_ = block_start + next.start + next.raw_length;
    resume_line_ = next_line_ + 1;
    resume_lines_ = next.lines_before + next.count;
    return std::nullopt;
  }
  const std::int64_t left = notes.lines() - boundary_lines_ - gap_taken_;
  if (left > 0) return NotedStep{left, 0, {}, notes.decided_with(), slot_index_};
  // The notes end: the input is read on from their end, where the next block's may begin.
  const std::uint64_t end = slot_index_ * ahead_->shape().block_size + notes.end();
  const bool came_short = slot_.came_short;
  read_raw_from(end, 0);
  if (came_short) alone_ = true;
  return noted_step();
}

DosTextReader::NotedRest DosTextReader::noted_rest() const {
  QUARL_ASSERT(noted_, "the rest of the notes while none are read");
  const BlockNotes& notes = *slot_.notes;
  NotedRest rest;
  rest.notes = &notes;
  rest.first = next_line_;
  rest.lines_here = boundary_lines_ + static_cast<std::uint32_t>(gap_taken_);
  std::size_t end = next_line_;
  while (end < notes.count() && !notes.line(end).left_to_scan)
    ++end;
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
    boundary_ = slot_index_ * ahead_->shape().block_size + last.start + last.raw_length;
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
  boundary_ = slot_index_ * ahead_->shape().block_size + taken.start + taken.raw_length;
  boundary_lines_ = taken.lines_before + taken.count;
  gap_taken_ = 0;
  ++next_line_;
}

void DosTextReader::leave_notes() {
  if (!noted_) return;
  read_raw_from(boundary_, gap_taken_);
}

// Raw reading from a line start, the first lines of it taken already.
void DosTextReader::read_raw_from(std::uint64_t position, std::int64_t skipped_lines) {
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

void DosTextReader::empty_buffer() {
  start_ = 0;
  end_ = 0;
  lines_end_ = 0;
  viewed_end_ = 0;
  stretch_end_ = 0;
}

}  // namespace quarl
