// DOS text read line by line: opening a file or standard input, a line's bytes with its CRs
// dropped, a Ctrl-Z where the input ends, a limit, and closing. (The buffer the lines come from is
// dos_text_buffer.cpp's, the reading ahead of a big file dos_text_read_ahead.cpp's.)

#include "platform/dos_text_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/open_file.h"
#include "platform/read_ahead_policy.h"
#include "platform/terminal_identity.h"

namespace quarl {
namespace {

constexpr char cr = '\r';
constexpr char lf = '\n';
constexpr char ctrl_z = 26;

}  // namespace

DosTextReader::DosTextReader() : processors_(usable_processors()) {}

bool DosTextReader::open(const char* path) {
  close();
  struct stat st {};
  const int fd = open_file(path, O_RDONLY, st);
  if (fd < 0) return false;
  return take_descriptor(fd, st, 0);
}

// O_NONBLOCK keeps the opening of a FIFO from waiting; it changes nothing in the reading of a
// regular file.
DosTextReader::RegularOpen DosTextReader::open_regular(const char* path) {
  close();
  struct stat st {};
  const int fd = open_file(path, O_RDONLY | O_NONBLOCK, st);
  if (fd < 0) return RegularOpen::failed;
  if (!S_ISREG(st.st_mode)) {
    ::close(fd);
    return RegularOpen::not_regular;
  }
  return take_descriptor(fd, st, 0) ? RegularOpen::opened : RegularOpen::failed;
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

void DosTextReader::take_file_ahead(FileAhead& file) {
  QUARL_ASSERT(file.kind == FileAhead::Kind::file && !file.binary, "a text file opened ahead");
  close();
  const int fd = file.fd;
  file.fd = -1;
  if (file.decompressed) return take_decompressed_ahead(file, fd);
  // A file whose bytes were not read is opened here as any file is (it may be compressed).
  if (!file.first_block_read) {
    take_descriptor(fd, file.info, 0);
    return;
  }
  take_identity(fd, file.info, 0);
  source_.open_plain(fd, 0);
  may_read_ahead_ = fd >= 0 && reads_ahead(file.info);
  read_whole_ = fd < 0;
  take_bytes_ahead(file, 0, file.size);
  read_error_ = file.read_error;
  at_end_ = file.whole;
  if (file.notes.decided_with() == nullptr) return;
  // The readers' notes of its bytes, as the one block of a file read ahead: taken from its start.
  take_notes_of_whole_file(file, file.size);
}

// The file's first `size` bytes (those from `at` on in the file) into the buffer: they change
// places with the buffer, but for a buffer that a big file was read into: it is kept (the slot
// would hold all its pages), and the bytes copied into it.
void DosTextReader::take_bytes_ahead(FileAhead& file, std::uint64_t at, std::size_t size) {
  if (buffer_touched_ > FilesAhead::kept_bytes) {
    std::memcpy(buffer_.get(), file.bytes.get(), size);
  } else {
    std::swap(buffer_, file.bytes);
    std::swap(buffer_touched_, file.touched);
  }
  data_ = buffer_.get();
  base_ = at;
  end_ = size;
  offset_ = at + size;
  find_lines_end();
  stretch_end_ = end_;
}

// The notes of a file taken ahead, as the one block of a file read ahead, up to `size`.
void DosTextReader::take_notes_of_whole_file(const FileAhead& file, std::size_t size) {
  notes_of_whole_file_ = true;
  slot_ = ReadAhead::Taken{&file.notes, size, true, false};
  slot_index_ = 0;
  rest_known_ = false;
  next_line_ = 0;
  boundary_ = 0;
  boundary_lines_ = 0;
  gap_taken_ = 0;
  noted_ = true;
}

// A compressed file a reader decompressed ahead: its notes taken from its start, as those of a
// file taken whole, then the rest of its text, which the reader handed on where it read the text
// to its end. Elsewhere, and where the notes are left before their end (a key, another search),
// the file is decompressed again from its start (read_raw_from).
void DosTextReader::take_decompressed_ahead(FileAhead& file, int fd) {
  take_identity(fd, file.info, 0);
  compressed_size_ = static_cast<std::uint64_t>(std::max<off_t>(file.info.st_size, 0));
  decompressed_ahead_ = true;
  tail_held_ = file.text_ended;
  if (tail_held_) {
    take_bytes_ahead(file, file.handed_at, file.tail);
    at_end_ = true;
  }
  if (file.notes.decided_with() == nullptr) {
    if (!tail_held_) decompress_again_up_to(0);
    return;
  }
  take_notes_of_whole_file(file, static_cast<std::size_t>(file.handed_at));
}

// A compressed file decompressed ahead, left before the text the reader handed on: decompressed
// again from its start, up to `position`.
void DosTextReader::decompress_again_up_to(std::uint64_t position) {
  source_.close();
  tail_held_ = false;
  struct stat st {};
  st.st_mode = S_IFREG;
  st.st_size = static_cast<off_t>(compressed_size_);
  if (::lseek(fd_, 0, SEEK_SET) != 0) {
    read_error_ = errno;
    at_end_ = true;
    return;
  }
  base_ = 0;
  offset_ = 0;
  empty_buffer();
  lines_to_skip_ = 0;
  try {
    source_.open(fd_, st, 0, processors_ > 1 && compressed_size_ >= decompress_ahead_above_);
  } catch (const std::bad_alloc&) {
    read_error_ = ENOMEM;
    at_end_ = true;
    return;
  }
  at_end_ = false;
  while (offset_ <= position && refill()) {
  }
  if (position >= base_)
    start_ = static_cast<std::size_t>(std::min<std::uint64_t>(position - base_, end_));
}

// Reads fd from the file offset start on: positions and limits count from the file's start.
bool DosTextReader::take_descriptor(int fd, const struct stat& st, std::uint64_t start) {
  take_identity(fd, st, start);
  source_.open(
      fd, st, start,
      processors_ > 1 && static_cast<std::uint64_t>(st.st_size) >= decompress_ahead_above_);
  // The readers read the file from its first blocks on, and a compressed file's text has no
  // offsets in the file to read it at.
  may_read_ahead_ = start == 0 && reads_ahead(st) && !source_.decompresses();
  if (source_.decompresses() && regular_) take_first_decompressed_block();
  return true;
}

// The reader's state for fd, read from the file offset start on, before its source is opened.
void DosTextReader::take_identity(int fd, const struct stat& st, std::uint64_t start) {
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
  notes_of_whole_file_ = false;
  decompressed_ahead_ = false;
  tail_held_ = false;
  rest_known_ = false;
  resume_pending_ = false;
#ifdef POSIX_FADV_SEQUENTIAL
  if (fd >= 0 && S_ISREG(st.st_mode)) (void)::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
#endif
}

// A compressed file's first block is decompressed at its opening, so that its decompressor has
// its state for the first stream before the run creates or changes any file, not in the scan.
void DosTextReader::take_first_decompressed_block() {
  refill();
  if (read_error_ == ENOMEM) {
    close();
    throw std::bad_alloc();
  }
}

std::string_view DosTextReader::read_failure() const {
  const std::string_view decompressing = source_.failure();
  if (!decompressing.empty() || read_error_ == 0) return decompressing;
  return std::strerror(read_error_);
}

std::uint64_t DosTextReader::terminal() const {
  return terminal_number(fd_);
}

void DosTextReader::limit_to(std::uint64_t bytes) {
  // A compressed file's limit is on its compressed bytes: the text ends where they do.
  if (source_.decompresses()) return source_.limit_to(bytes);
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
  if (fd_ >= 0 && leaves_offset_)
    ::lseek(fd_, static_cast<off_t>(source_.descriptor_offset(taken_to())), SEEK_SET);
  source_.close();
  leaves_offset_ = false;
  may_read_ahead_ = false;
  noted_ = false;
  notes_of_whole_file_ = false;
  reading_ahead_ = false;
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  read_whole_ = false;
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
