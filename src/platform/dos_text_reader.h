#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <memory>

namespace quarl {

// Reads a DOS text file line by line through one large buffer: every CR byte is dropped
// wherever it stands, and a Ctrl-Z byte (26) ends the input as if the file ended there.
class DosTextReader {
 public:
  static constexpr std::size_t block_size = 256 * 1024;

  DosTextReader() = default;
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;
  ~DosTextReader() { close(); }

  // Opens path for reading; false when it is missing, unreadable or a directory. A regular
  // file is read only up to the size it had when it was opened, so bytes that this run adds
  // to it later are never read back.
  bool open(const char* path);

  // Reads no further than `bytes` raw bytes from the start of the file (when that is less
  // than what the file held at opening). Call it after open(); it may also be called after
  // reading has begun: bytes already buffered past the limit are then dropped as well.
  void limit_to(std::uint64_t bytes);

  // Stores the next line in buf: its bytes up to and including the LF, but at most
  // capacity - 1 bytes counted after CRs are dropped, then a NUL. A line longer than that
  // arrives in pieces, only the last with its LF. NUL bytes in the line are stored like any
  // other byte. Returns the number of bytes stored; 0 means there is no further line (the end
  // of the input, a Ctrl-Z, or a read error). A line of exactly capacity - 1 bytes before its
  // LF gives the LF alone as the next piece, as C fgets does. capacity must be at least 2 for
  // any byte to be stored (with 1 only the NUL is stored and 0 returned; with 0 nothing).
  std::size_t read_line(char* buf, std::size_t capacity);

  void close();
  bool is_open() const { return fd_ >= 0; }

  // The identity of the open file, to tell whether another path names the same file.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }

 private:
  static constexpr std::uint64_t no_limit = UINT64_MAX;

  bool refill();

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;  // block_size bytes, raw file bytes (CRs not yet dropped)
  std::size_t start_ = 0;           // next unread byte in buffer_
  std::size_t end_ = 0;             // one past the last valid byte in buffer_
  bool at_end_ = false;             // end of file, Ctrl-Z, the byte limit or a read error seen
  std::uint64_t limit_ = no_limit;  // raw bytes of the file that may be read at all
  std::uint64_t offset_ = 0;        // raw bytes read from the file so far
  std::uint64_t base_ = 0;          // file offset of buffer_[0]
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace quarl
