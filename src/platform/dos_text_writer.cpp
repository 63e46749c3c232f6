#include "platform/dos_text_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/format_buffer.h"
#include "platform/open_file.h"
#include "platform/simd/line_kernels.h"
#include "platform/stop_signal.h"

namespace quarl {

bool DosTextWriter::open(const char* path, Mode mode) {
  close();
  reserve_buffer();
  struct stat st {};
  bool created = false;
  int fd;
  if (mode == Mode::shared_append) {
    fd = open_shared_name_for_append(path, created, st);
  } else {
    fd = open_file(path, O_WRONLY | O_CREAT | (mode == Mode::create ? O_TRUNC : O_APPEND), st);
  }
  if (fd < 0) return false;
  take_descriptor(fd, st, created);
  return true;
}

bool DosTextWriter::open_standard_output() {
  close();
  reserve_buffer();
  const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  if (fd < 0) return false;
  struct stat st {};
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY || ::fstat(fd, &st) != 0) {
    ::close(fd);
    return false;
  }
  take_descriptor(fd, st, false);
  to_standard_output_ = true;
  return true;
}

void DosTextWriter::take_descriptor(int fd, const struct stat& st, bool created) {
  fd_ = fd;
  used_ = 0;
  lines_end_ = 0;
  failed_ = false;
  to_standard_output_ = false;
  reader_gone_ = false;
  created_ = created;
  device_ = st.st_dev;
  inode_ = st.st_ino;
  size_at_open_ = S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

void DosTextWriter::write(std::string_view bytes) {
  if (fd_ < 0) return;
  const char* p = bytes.data();
  const char* const end = p + bytes.size();
  while (p < end) {
    const char* const lf =
        static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    const char* const run_end = lf != nullptr ? lf : end;
    put_run(p, static_cast<std::size_t>(run_end - p));
    if (lf == nullptr) break;
    put('\r');
    put('\n');
    lines_end_ = used_;
    p = lf + 1;
  }
}

void DosTextWriter::put_run(const char* bytes, std::size_t length) {
  while (length > 0) {
    if (used_ == buffer_size) flush_lines();
    if (used_ == 0 && length >= buffer_size) {  // no use copying it through the buffer
      write_out(bytes, length);
      return;
    }
    const std::size_t chunk = std::min(length, buffer_size - used_);
    std::memcpy(buffer_.get() + used_, bytes, chunk);
    used_ += chunk;
    bytes += chunk;
    length -= chunk;
  }
}

// The kernel fills the buffer as far as it can; when the lines do not all fit, the buffer's
// whole lines go to the file and the rest follows.
void DosTextWriter::write_lines(std::string_view lines) {
  if (fd_ < 0) return;
  const LineKernels& kernels = line_kernels();
  bool cr_before = false;
  while (!lines.empty()) {
    const Widened done = kernels.widen_line_ends(lines.data(), lines.size(), buffer_.get() + used_,
                                                 buffer_size - used_, cr_before);
    if (done.read > 0) {
      const char last = lines[done.read - 1];
      note_lines_end(done.written, last == '\n');
      cr_before = last == '\r';
    }
    used_ += done.written;
    lines.remove_prefix(done.read);
    if (!lines.empty()) flush_lines();
  }
}

void DosTextWriter::note_lines_end(std::size_t written, bool ends_with_lf) {
  if (ends_with_lf) {
    lines_end_ = used_ + written;
    return;
  }
  const void* lf = ::memrchr(buffer_.get() + used_, '\n', written);
  if (lf != nullptr)
    lines_end_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.get()) + 1;
}

void DosTextWriter::print(const char* format, ...) {
  if (fd_ < 0) return;
  FormatBuffer buffer;
  va_list values;
  va_start(values, format);
  const std::string_view text = buffer.vformat(format, values);
  va_end(values);
  write(text);
}

void DosTextWriter::write_out(const char* bytes, std::size_t length) {
  if (failed_) return;
  while (length > 0) {
    const ssize_t done = ::write(fd_, bytes, length);
    if (done < 0 && errno == EINTR && stop_signal() == 0) continue;
    if (done <= 0) {  // this data and all that follows is lost; the run goes on to its end
      if (done < 0 && errno == EPIPE && to_standard_output_) standard_output_reader_gone();
      failed_ = true;
      return;
    }
    bytes += done;
    length -= static_cast<std::size_t>(done);
    // A write to a pipe comes back short (or with EINTR) only when a signal broke off its wait
    // for the reader. After a stop signal that reader may never come back: the rest is lost.
    if (length > 0 && stop_signal() != 0) {
      failed_ = true;
      return;
    }
  }
}

// The next program of the pipe has ended: nobody will read what the run writes from now on, and
// it stops as the signal stops a program that does not ignore it (it is ignored so that a named
// file that is a FIFO reports its lost records).
void DosTextWriter::standard_output_reader_gone() {
  reader_gone_ = true;
  note_stop_signal(SIGPIPE);
}

void DosTextWriter::flush() {
  if (fd_ < 0 || used_ == 0) return;
  write_out(buffer_.get(), used_);
  used_ = 0;
  lines_end_ = 0;
}

void DosTextWriter::flush_lines() {
  if (lines_end_ == 0) {  // a line longer than the whole buffer: it goes in pieces
    flush();
    return;
  }
  flush_whole_lines();
}

void DosTextWriter::flush_whole_lines() {
  if (fd_ < 0 || lines_end_ == 0) return;
  write_out(buffer_.get(), lines_end_);
  const std::size_t rest = used_ - lines_end_;
  std::memmove(buffer_.get(), buffer_.get() + lines_end_, rest);
  used_ = rest;
  lines_end_ = 0;
}

void DosTextWriter::close() {
  if (fd_ < 0) return;
  flush();
  if (::close(fd_) != 0 && errno != EINTR) failed_ = true;
  fd_ = -1;
  used_ = 0;
  lines_end_ = 0;
}

}  // namespace quarl
