#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/page_buffer.h"
#include "platform/printf_attribute.h"
#include "platform/terminal_identity.h"

namespace quarl {

// Writes a DOS text file through one large buffer: each LF becomes CR LF, no other byte
// changes and nothing is added at the end of the file. Every write(2) but the last ends just
// after a CR LF: runs that add to one file at once (O_APPEND, on a regular file) interleave
// whole lines, never pieces of them. Only a line longer than the buffer is written in pieces.
class DosTextWriter {
 public:
  enum class Mode {
    create,  // a new empty file: created, or emptied when it exists
    append,  // added to at its end: created when missing
    // added to at its end, or created when missing, never emptied, through a name in the current
    // folder that others may plant a link under (open_shared_name_for_append in open_file.h)
    shared_append,
  };
  static constexpr std::size_t buffer_size = 256 * 1024;

  DosTextWriter() = default;
  DosTextWriter(const DosTextWriter&) = delete;
  DosTextWriter& operator=(const DosTextWriter&) = delete;
  ~DosTextWriter() { close(); }

  // Opens path in the given mode; false when it cannot be opened (or names a directory). The
  // buffer is taken first: a file is never created or emptied by a run that has no memory for
  // it (std::bad_alloc leaves every file as it was).
  bool open(const char* path, Mode mode);
  // Writes to standard output, as to a file that open() opened: false when it is not open for
  // writing. Nothing is created or emptied; the writer writes through a copy of the descriptor,
  // which close() closes, and standard output stays open for the program. When its reader has
  // gone (a pipe whose other end was closed), the write fails as any other, and the run is
  // asked to stop as SIGPIPE would stop it (see reader_gone).
  bool open_standard_output();
  // True when the last open() made the file (it did not exist).
  bool created() const { return created_; }
  // Takes the file buffer now rather than at the first open().
  void reserve_buffer() {
    if (!buffer_) buffer_ = make_page_buffer(buffer_size);
  }

  // Writes bytes, each LF as CR LF. Does nothing when no file is open.
  void write(std::string_view bytes);
  // Writes lines whose CRs all stand just before an LF (DOS text, today's LF text, or lines of
  // both), each LF without a CR before it as CR LF: the bytes that write() makes of the same
  // lines once their CRs are dropped, as a read of them drops them. Does nothing when no file
  // is open.
  void write_lines(std::string_view lines);
  // Writes a printf-style text, each LF as CR LF.
  void print(const char* format, ...) QUARL_PRINTF(2, 3);

  // Hands everything buffered to the file.
  void flush();
  // Hands the buffer's whole lines to the file, keeping the start of a line that follows them,
  // as a full buffer does: the file then ends with a CR LF of its own.
  void flush_whole_lines();
  // Flushes and closes; does nothing when no file is open. failed() still tells afterwards
  // (a failing close counts as a failed write); the next open() clears it.
  void close();

  bool is_open() const { return fd_ >= 0; }
  // True once any write to the file has failed (a full disk, a removed medium). From then on
  // nothing more is written, so the file holds an exact beginning of what it should hold
  // rather than a text with a gap somewhere inside it.
  bool failed() const { return failed_; }
  // Counts an earlier failure against the file open now (the same file, reopened).
  void mark_failed() { failed_ = true; }
  // True once a write to standard output (open_standard_output) failed because its reader has
  // gone: the failure then stands for SIGPIPE, noted as a stop signal (stop_signal.h), rather
  // than for a lost file. A named file whose reader has gone (a FIFO) is a failed file.
  bool reader_gone() const { return reader_gone_; }

  // The identity of the open file and its size when it was opened.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  std::uint64_t size_at_open() const { return size_at_open_; }
  // The terminal the file is (see terminal_identity.h), 0 when it is none.
  std::uint64_t terminal() const { return terminal_number(fd_); }

 private:
  void put(char byte) {
    if (used_ == buffer_size) flush_lines();
    buffer_[used_++] = byte;
  }
  // Adds bytes that hold no LF to the buffer (or, for a long run, writes it straight out).
  void put_run(const char* bytes, std::size_t length);
  // After `written` bytes were put at the buffer's end: where its last line ends, from what
  // the last byte put is when that is known to be an LF.
  void note_lines_end(std::size_t written, bool ends_with_lf);
  // Hands the buffer's whole lines to the file and keeps the rest at its start; all of it when
  // it holds no line end.
  void flush_lines();
  // Writes bytes to the file, in as many write(2) calls as it takes; on failure sets failed_.
  void write_out(const char* bytes, std::size_t length);
  void standard_output_reader_gone();
  void take_descriptor(int fd, const struct stat& st, bool created);

  int fd_ = -1;
  PageBuffer buffer_;
  std::size_t used_ = 0;
  std::size_t lines_end_ = 0;  // one past the last LF in the buffer, 0 when none
  bool failed_ = false;
  bool to_standard_output_ = false;
  bool reader_gone_ = false;
  bool created_ = false;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  std::uint64_t size_at_open_ = 0;
};

}  // namespace quarl
