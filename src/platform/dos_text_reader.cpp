#include "platform/dos_text_reader.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/open_file.h"
#include "platform/stop_signal.h"
#include "platform/terminal_identity.h"

namespace quarl {

namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = 26;

// The read-ahead ring for regular files bigger than a block, when more than one processor runs
// this process: the threads that fill blocks of block_size (and note their lines), one for each
// processor (the scan waits for them more than it works when a unit is rare), up to the most that
// pay (a page cache gives no more beyond them), and the blocks, two for each reader within the
// memory the run may take.
constexpr std::size_t most_readers = 8;
constexpr std::size_t fewest_blocks = 8;
constexpr std::size_t most_blocks = 16;

std::size_t read_ahead_readers(int processors) {
  return std::clamp<std::size_t>(static_cast<std::size_t>(processors), 1, most_readers);
}

std::size_t read_ahead_blocks(std::size_t readers) {
  return std::clamp(2 * readers, fewest_blocks, most_blocks);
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

// The readers note the lines of their blocks where there are processors to spare for it: on
// two, the readers that only read and the scan that sifts share them better (a rare unit in a
// cached 1 GiB file: 60 to 80 ms against 90 to 110 with the readers sifting), from three on the
// readers that sift are the faster (65 ms against 95 on six).
constexpr int fewest_processors_to_sift_ahead = 3;

}  // namespace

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
  if (S_ISREG(st.st_mode)) {
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at > 0) start = static_cast<std::uint64_t>(at);
  }
  return take_descriptor(fd, st, start);
}

// Reads fd from the file offset start on: positions and limits count from the file's start.
bool DosTextReader::take_descriptor(int fd, const struct stat& st, std::uint64_t start) {
  reserve_buffer();

  fd_ = fd;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  limit_ = no_limit;
  read_error_ = 0;
  regular_ = S_ISREG(st.st_mode);
  every_read_may_wait_ =
      S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || (S_ISCHR(st.st_mode) && ::isatty(fd));
  short_read_ = false;
  offset_ = start;
  base_ = start;
  start_ = 0;
  end_ = 0;
  lines_end_ = 0;
  viewed_end_ = 0;
  at_end_ = false;
  data_ = buffer_.get();
  notes_ = nullptr;
#ifdef POSIX_FADV_SEQUENTIAL
  if (S_ISREG(st.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
  // The ring reads the file from its first byte on.
  if (start == 0 && reads_ahead(st)) {
    make_read_ahead_ring();
    ahead_->start(fd, limit_);  // when no thread can be made, the file is read as a pipe is
  }
  return true;
}

std::uint64_t DosTextReader::terminal() const {
  return terminal_number(fd_);
}

bool DosTextReader::reads_ahead(const struct stat& st) {
  return S_ISREG(st.st_mode) && static_cast<std::uint64_t>(st.st_size) > block_size &&
         ReadAhead::usable_processors() > 1;
}

void DosTextReader::make_read_ahead_ring() {
  if (!ahead_) {
    const int processors = ReadAhead::usable_processors();
    const std::size_t readers = read_ahead_readers(processors);
    ahead_ = std::make_unique<ReadAhead>(block_size, overread, read_ahead_blocks(readers), readers);
    sifts_ahead_ = processors >= fewest_processors_to_sift_ahead;
  }
}

void DosTextReader::reserve_read_ahead_for(const char* path) {
  struct stat st {};
  if (::stat(path, &st) == 0 && reads_ahead(st)) make_read_ahead_ring();
}

void DosTextReader::reserve_read_ahead_for_standard_input() {
  struct stat st {};
  if (::fstat(STDIN_FILENO, &st) == 0 && reads_ahead(st)) make_read_ahead_ring();
}

void DosTextReader::limit_to(std::uint64_t bytes) {
  if (bytes >= limit_) return;
  limit_ = bytes;
  if (ahead_) ahead_->limit_to(bytes);
  // Bytes already in the buffer beyond the new limit are not to be read either, and the notes of
  // the block no longer stand for them.
  if (base_ + end_ > bytes) {
    const std::uint64_t keep = bytes > base_ ? bytes - base_ : 0;
    end_ = std::max(start_, static_cast<std::size_t>(keep));
    find_lines_end();
    notes_ = nullptr;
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
  find_lines_end();
  notes_ = nullptr;  // they were made of the bytes after it too
  return true;
}

bool DosTextReader::line_buffered_after(std::size_t bytes) const {
  std::size_t at = start_ + bytes;
  while (at < lines_end_ && data_[at] == cr)
    ++at;
  return at < lines_end_ && data_[at] != ctrl_z;
}

std::string_view DosTextReader::buffered_lines() {
  if (start_ == end_) refill();
  viewed_end_ = std::max(start_, lines_end_);
  if (lines_end_ <= start_) return {};
  return {data_ + start_, lines_end_ - start_};
}

std::string_view DosTextReader::buffered() {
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
  start_ = 0;
  end_ = 0;
  lines_end_ = 0;
  viewed_end_ = 0;
  notes_ = nullptr;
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
  if (ahead_ && ahead_->running()) {
    const ReadAhead::Block block = ahead_->next();
    data_ = block.data;
    notes_ = block.notes;
    got = static_cast<ssize_t>(block.size);
    if (got == 0 && ahead_->error() != 0) {  // the readers' read failed: as a read of our own
      errno = ahead_->error();
      got = -1;
    }
  } else {
    data_ = buffer_.get();
    for (;;) {
      if (to_wait && !wait_with_hook()) {
        at_end_ = true;
        return false;
      }
      got = ::read(fd_, buffer_.get(), want);
      if (got >= 0 || errno != EINTR || stop_signal() != 0) break;
      to_wait = before_wait_.call != nullptr;  // only a read that waited is broken off
    }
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
  return true;
}

// Runs the hook, and again as often as its plan asks while no input comes: after its time, or
// when the descriptor it watches has something, or after a signal that lets the wait go on.
// True when a read gives at once what is there (bytes, the end of the input, or an error that
// the read tells); false when a stop signal broke off the wait (or came before it, or during the
// hook: a terminal that hung up). The wait is in ppoll with the signals let in only there: a
// stop signal that arrives after the last look at it, just before the wait, ends the wait as
// one during it does, instead of leaving the run waiting for input that may never come.
bool DosTextReader::wait_with_hook() {
  for (;;) {
    if (stop_signal() != 0) return false;
    const WaitPlan plan = before_wait_.call(before_wait_.context);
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
  const std::size_t room = capacity - 1;  // bytes stored, CRs not counted
  std::size_t stored = 0;

  while (stored < room) {
    if (start_ == end_ && !refill()) break;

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
    if (line_end != nullptr) break;
  }

  buf[stored] = '\0';
  return stored;
}

void DosTextReader::close() {
  if (ahead_) ahead_->finish();
  notes_ = nullptr;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  start_ = 0;
  end_ = 0;
  lines_end_ = 0;
  viewed_end_ = 0;
  at_end_ = true;
  regular_ = false;
  every_read_may_wait_ = false;
  short_read_ = false;
  limit_ = no_limit;
  offset_ = 0;
  base_ = 0;
}

}  // namespace quarl
