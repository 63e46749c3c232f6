#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "platform/assertion.h"
#include "platform/files_ahead.h"
#include "platform/input_source.h"
#include "platform/input_wait.h"
#include "platform/page_buffer.h"
#include "platform/read_ahead.h"

namespace quarl {

// Reads a DOS text file line by line through one large buffer: every CR byte is dropped
// wherever it stands, and a Ctrl-Z byte (26) ends the input as if the file ended there.
class DosTextReader {
 public:
  static constexpr std::size_t block_size = 256 * 1024;
  // The longest line the scan takes in one read: a longer one arrives in pieces of this many
  // bytes (read_line with room for piece_length bytes and the NUL), only the last with its LF.
  static constexpr std::size_t piece_length = 511;
  // Bytes past the end of the buffered data that may be read (never used): vector code may
  // look at whole 64-byte chunks, and one byte beyond, without checking where the data ends.
  static constexpr std::size_t overread = 128;

  // Asks once how many processors this process may run on: a big regular file is read ahead
  // by threads when there are more than one, from mapped windows when there is one.
  DosTextReader();
  DosTextReader(const DosTextReader&) = delete;
  DosTextReader& operator=(const DosTextReader&) = delete;
  ~DosTextReader() { close(); }

  // Opens path for reading; false when it is missing, unreadable or a directory. The file is
  // read to its end as the reader finds it there: a file that grows while it is read (a log)
  // is read as far as it reached, a /proc file that reports a size of 0 whole. An input that
  // begins with the magic of a compressed format this build reads is read as the text it
  // decompresses to, whatever its name (see InputSource); a compressed regular file's first
  // block is decompressed here. Throws std::bad_alloc when its decompressor, or the state that
  // its first stream asks for, cannot be had.
  bool open(const char* path);
  // What open_regular found at path.
  enum class RegularOpen : unsigned char {
    opened,       // a regular file, open as open() opens one
    not_regular,  // anything else (a FIFO, a device): not opened, nor waited for
    failed,       // missing, unreadable or a directory, errno telling why
  };
  // Opens path as open() does when it names a regular file (a link to one followed), without
  // waiting on the way: what a listing of regular files names may have been put in their place
  // since (a FIFO, whose opening would wait for a writer).
  RegularOpen open_regular(const char* path);
  // Opens standard input for reading, as open() opens a file: false when it is not open for
  // reading (or is a directory). It is read from where it stands: a file that an earlier
  // program read a part of is read from the first byte that program left. Its descriptor stays
  // open for the program; the reader reads through a copy of its own. A regular file is left,
  // at close(), just past the last byte handed out (taken_to), as the next program of a shell
  // group expects it, however far the reading went ahead of the lines handed out.
  bool open_standard_input();
  // Takes a file that readers opened ahead (FilesAhead), its descriptor and its first bytes
  // (swapped for the reader's buffer, which the slot keeps): the input then stands as open() and
  // a first read would leave it, and a file read whole is at its end once its bytes are taken.
  void take_file_ahead(FileAhead& file);
  // Takes the buffer now rather than at open(): a run takes its memory before it creates or
  // changes any file. Its pages are taken when it is first read into: a file read ahead never
  // reads into it.
  void reserve_buffer() {
    if (!buffer_) buffer_ = make_untouched_page_buffer(block_size + overread);
    source_.reserve();
  }
  // From now on a regular file is read ahead only when it is bigger than `bytes` (by default,
  // than a block): for a run over many files, in which the readers' start and end at each file
  // would cost more than they gain on a file of a few blocks.
  void read_ahead_only_above(std::uint64_t bytes) { read_ahead_above_ = bytes; }
  // From now on a compressed regular file is decompressed ahead by a thread of its own only when
  // it is bigger than `bytes` (by default, whatever its size): for a run over many files, in
  // which the thread's start and end at each small file would cost more than it gains.
  void decompress_ahead_only_above(std::uint64_t bytes) { decompress_ahead_above_ = bytes; }
  // When the file open is the one with the given identity (a file this run writes), reads no
  // further than `bytes`, what it held before this run wrote to it (see limit_to): a run never
  // reads back what it writes itself.
  void limit_if_same_file(dev_t device, ino_t inode, std::uint64_t bytes) {
    if (is_open() && device == device_ && inode == inode_) limit_to(bytes);
  }

  // Reads no further than `bytes` raw bytes from the start of the file (when that is less
  // than what the file held at opening). Call it after open(); it may also be called after
  // reading has begun: bytes already buffered past the limit are then dropped as well, and a
  // limit below the read position ends the input where it stands (after the line being
  // handled). The read position never passes the buffer's end.
  void limit_to(std::uint64_t bytes);

  // Stores the next line in buf: its bytes up to and including the LF, but at most
  // capacity - 1 bytes counted after CRs are dropped, then a NUL. A line longer than that
  // arrives in pieces, only the last with its LF. NUL bytes in the line are stored like any
  // other byte. Returns the number of bytes stored; 0 means there is no further line (the end
  // of the input, a Ctrl-Z, a read error (see read_error), or a wait for input that was broken
  // off, see wait_broken_off: the start of a line that had come then is dropped). A line
  // of exactly capacity - 1 bytes before its LF gives the LF alone as the next piece, as C fgets
  // does. capacity must be at least 2 for any byte to be stored (with 1 only the NUL is stored and
  // 0 returned; with 0 nothing).
  std::size_t read_line(char* buf, std::size_t capacity);

  // For scans that take many lines at once. The raw bytes buffered from the next unread one
  // through the last LF in the buffer, CRs, NULs and all, as read_line would see them; the
  // buffer is refilled first when it has been read to its end. Empty when no whole line is
  // buffered: the next line reaches past the buffer, or the input has ended. The view may hold
  // a Ctrl-Z, where the input ends: the bytes from the line that holds it on are for read_line.
  // The view stays valid until the next read_line, buffered_lines or limit_to, and overread
  // bytes may be read past its end.
  std::string_view buffered_lines();
  // The raw bytes buffered from the next unread one to the end of the buffer, whether or not
  // they end in an LF, refilled first as buffered_lines is: at the start, the input's first
  // block. It may hold a Ctrl-Z, where the input ends. Empty once the input has ended. Valid
  // as the view of buffered_lines is.
  std::string_view buffered();
  // Marks the first `bytes` bytes of buffered_lines() as read; they must be whole lines of the
  // view it gave last (none, or bytes that end with an LF, so that reading goes on at the start
  // of a line) and hold no Ctrl-Z (checked with the assertions). Skipping goes no further than
  // the buffer's end, should a limit (limit_to) have moved it back meanwhile.
  void skip_buffered(std::size_t bytes) {
    QUARL_ASSERT(skips_whole_viewed_lines(bytes),
                 "skip_buffered: the bytes skipped are to be whole lines of buffered_lines()");
    start_ += std::min(bytes, end_ - start_);
    at_line_start_ = true;
  }
  // The offset in the file of the next unread byte (where the notes are taken, of the line
  // start after the last accepted lines taken).
  std::uint64_t position() const { return noted_ ? boundary_ : base_ + start_; }
  // The offset just past the last byte handed out: position(), or past the Ctrl-Z that ended the
  // input once a read reached it.
  std::uint64_t taken_to() const { return position() + (ended_at_ctrl_z_ ? 1 : 0); }

  // Whether the input stands in notes: those of a file taken ahead whole (see take_file_ahead),
  // or of the readers of a big file, taken at noted_step.
  bool noted() const { return noted_; }

  // Reading ahead. A big regular file is read ahead by threads (see ReadAhead), or, where the
  // process may run on one processor only, by the scan itself from mapped windows of the file:
  // from the block after the one being read on, each reader decides the plain lines of its blocks
  // with `work` (see BlockWork), and the input is then taken as the notes they made (noted_step),
  // where they serve, and as raw bytes (buffered_lines, read_line) where they do not. Nothing when
  // the input is not read ahead.
  void read_ahead_with(BlockWork& work);
  // Makes the readers (their threads and memory) for read_ahead_with, once a file is open that
  // is to be read ahead; their number (1 where the scan reads ahead itself, on one processor),
  // 0 when there are none (a small file, a pipe, or no memory for them).
  std::size_t start_readers();
  // The readers take no more blocks, and none of them is in the work any more.
  void stop_reading_ahead();
  // The readers that read ahead (0 when none do).
  std::size_t readers() const { return ahead_ && ahead_->running() ? ahead_->readers() : 0; }
  // Whether threads of their own read ahead, beside the scan (not the scan itself, from mapped
  // windows), for tests that wait for them.
  bool threads_read_ahead() const { return readers() > 0 && !ahead_->shape().mapped; }
  // The blocks the readers have read so far, for tests.
  std::uint64_t blocks_read_ahead() const { return ahead_ ? ahead_->blocks_read() : 0; }

  // Where the input stands at the start of lines that the readers decided: the plain lines not
  // accepted before the next accepted ones, those accepted lines' count (0 where the notes end)
  // and their records (each line ending in CR LF), the identity of the decision (see
  // BlockNotes), and the block they are of, whose records stay valid until the notes of the
  // block after the next are taken. None where the input is to be taken as raw bytes. The
  // first call at the start of a block's notes takes them (and may wait for them).
  struct NotedStep {
    std::int64_t lines = 0;
    std::int64_t accepted = 0;
    std::string_view records;
    const void* decided_with = nullptr;
    std::uint64_t block = 0;
  };
  std::optional<NotedStep> noted_step();
  // Where the input stands in a block's notes (after noted_step gave a step), the rest of them
  // up to the next lines left to the scan or the notes' end, to be taken at once: all their lines
  // (the accepted ones too), the accepted lines' notes, and the notes' count of lines where the
  // input stands, which each accepted line's lines_before counts from.
  struct NotedRest {
    std::int64_t lines = 0;
    const BlockNotes* notes = nullptr;
    std::size_t first = 0;  // the first accepted lines' index in the notes
    std::size_t end = 0;    // one past the last's
    std::uint32_t lines_here = 0;
  };
  NotedRest noted_rest();
  // The rest is taken: the input stands after it.
  void take_noted_rest(const NotedRest& rest);
  // Of the step's plain lines, so many are taken (counted by the caller).
  void take_noted_lines(std::int64_t lines);
  // The step's accepted lines are taken, all its plain lines before them too: the input stands
  // after them.
  void take_noted_accepted();
  // The notes are left where the input stands: from there on (the plain lines taken of the step
  // skipped) it is taken as raw bytes, as read_line, buffered_lines and limit_to do themselves.
  void leave_notes();

  void close();
  bool is_open() const { return fd_ >= 0 || read_whole_; }
  // The errno of a read that failed (EIO from a failing disk, say), 0 while none did. A failed
  // read ends the input as its end does; an interrupted one is retried (or, after a stop
  // signal, ends the input without an error). The next open() clears it; close() does not.
  int read_error() const { return read_error_; }
  // The failed read for a person: for a compressed input's stream cut short or damaged (EIO) or
  // refused (over a cap), the decompressor's account; else the system's text of read_error;
  // empty while no read failed.
  std::string_view read_failure() const;
  // The decompressor's account of a compressed input's failed read alone; empty for any other.
  // Kept after close(), as read_error is.
  std::string_view decompression_failure() const { return source_.failure(); }
  // The input's format, as its first bytes tell (plain until an input that may wait is first
  // read): a compressed input's bytes are its decompressed text, and all the reader says of
  // bytes (positions, limits aside) is said of that text.
  CompressedFormat format() const { return source_.format(); }
  // True once a wait for input was broken off, by a stop signal or by the wait's hook (a stop
  // key typed, see WaitPlan::stop): the input ended there, and read_line drops the start of a
  // line that had come without its end, which no read will bring. The next open() clears it.
  bool wait_broken_off() const { return wait_broken_off_; }

  // What is done before a read of the input that is to wait for more (one that may wait, see
  // read_may_wait, when nothing is there to read yet), and again as the hook's plan asks while
  // the wait goes on (see WaitHook): none by default. It is kept across open and close.
  void set_before_wait(WaitHook hook) { before_wait_ = hook; }
  // True when the next read of the input may wait for more: the input is a pipe, a FIFO, a
  // socket or a terminal, or it is no regular file and the last read gave less than it asked
  // for. A regular file never waits, so it never pays for the hook, nor for the question.
  bool read_may_wait() const { return every_read_may_wait_ || (!regular_ && short_read_); }

  // The identity of the open file, to tell whether another path names the same file.
  dev_t device() const { return device_; }
  ino_t inode() const { return inode_; }
  // The terminal the input is (see terminal_identity.h), 0 when it is none.
  std::uint64_t terminal() const;

 private:
  static constexpr std::uint64_t no_limit = UINT64_MAX;

  bool take_descriptor(int fd, const struct stat& st, std::uint64_t start);
  void take_identity(int fd, const struct stat& st, std::uint64_t start);
  void take_decompressed_ahead(FileAhead& file, int fd);
  void take_bytes_ahead(FileAhead& file, std::uint64_t at, std::size_t size);
  void take_notes_of_whole_file(const FileAhead& file, std::size_t size);
  void decompress_again_up_to(std::uint64_t position);
  void take_first_decompressed_block();
  bool reads_ahead(const struct stat& st) const;
  void make_read_ahead_ring();
  bool refill();
  ssize_t read_raw(std::size_t want);
  void skip_lines_left();
  void cap_stretch();
  std::string_view noted_records() const;
  void switch_to_notes_where_they_begin();
  void read_raw_from(std::uint64_t position, std::int64_t skipped_lines);
  std::uint64_t noted_block_start() const;
  void empty_buffer();
  void find_lines_end();
  bool end_at_ctrl_z(const char* from, std::size_t& span);
  bool skips_whole_viewed_lines(std::size_t bytes) const;

  int fd_ = -1;
  // A compressed file decompressed ahead (take_decompressed_ahead), of compressed_size_ bytes,
  // and whether the buffer holds the rest of its text, after its notes.
  bool decompressed_ahead_ = false;
  bool tail_held_ = false;
  std::uint64_t compressed_size_ = 0;
  bool read_whole_ = false;         // a file taken ahead that ended in its first block: no fd
  InputSource source_;              // the descriptor's bytes, or a compressed input's text
  PageBuffer buffer_;               // block_size + overread bytes, raw file bytes (CRs kept)
  std::size_t buffer_touched_ = 0;  // the bytes of buffer_ that may have been written
  std::size_t start_ = 0;           // next unread byte in buffer_
  std::size_t end_ = 0;             // one past the last valid byte in buffer_
  std::size_t lines_end_ = 0;       // one past the last LF in buffer_[0, end_), 0 when none
  std::size_t viewed_end_ = 0;      // one past the view buffered_lines() gave last in this block
  bool at_end_ = false;             // end of file, Ctrl-Z, the byte limit or a read error seen
  int read_error_ = 0;              // errno of a failed read, 0 while none
  bool wait_broken_off_ = false;    // a wait for input was broken off: the input ended there
  bool ended_at_ctrl_z_ = false;    // a read reached the Ctrl-Z that ends the input
  bool leaves_offset_ = false;      // standard input that is a regular file: left at taken_to()
  std::uint64_t limit_ = no_limit;  // raw bytes of the file that may be read at all
  std::uint64_t offset_ = 0;        // raw bytes read from the file so far
  std::uint64_t base_ = 0;          // file offset of buffer_[0]
  dev_t device_ = 0;
  ino_t inode_ = 0;

  bool regular_ = false;              // the input is a regular file
  bool every_read_may_wait_ = false;  // a pipe, FIFO, socket or terminal: any read may wait
  bool short_read_ = false;           // the last read gave less than it asked for
  WaitHook before_wait_;              // runs before a read that is to wait
  // A big regular file is read ahead by the readers of a ring; the scan reads the bytes it takes
  // raw into buffer_ with pread, the readers' notes aside.
  int processors_ = 1;                           // that this process may run on
  std::uint64_t read_ahead_above_ = block_size;  // the size a file must exceed to be read ahead
  std::uint64_t decompress_ahead_above_ = 0;     // and to be decompressed ahead
  bool may_read_ahead_ = false;                  // a big regular file, read from its start
  std::optional<ReadAhead> ahead_;               // in place: its memory is mapped, never allocated
  const char* data_ = nullptr;                   // buffer_'s bytes
  // Raw reading while the readers read ahead: the lines given in bulk end with the line that
  // crosses into block next_block_ (stretch_end_), where its notes may begin.
  bool reading_ahead_ = false;
  bool alone_ = false;  // the readers read no more: no notes are looked for
  std::uint64_t next_block_ = 0;
  std::size_t stretch_end_ = 0;
  std::int64_t lines_to_skip_ = 0;  // raw lines still to be passed over (taken from notes)
  bool at_line_start_ = true;       // the next unread byte starts a line
  // Taking a block's notes (noted_): where the notes are (`next_line_` the next accepted lines),
  // the line start the input stands at or after (boundary_, a file offset, with the notes' line
  // ends before it) and the plain lines taken after it.
  bool noted_ = false;
  bool notes_of_whole_file_ = false;  // the notes are of a file taken ahead whole, in buffer_
  ReadAhead::Taken slot_;
  std::uint64_t slot_index_ = 0;
  std::size_t next_line_ = 0;
  std::uint64_t boundary_ = 0;
  std::uint32_t boundary_lines_ = 0;
  std::int64_t gap_taken_ = 0;
  // Where the rest of the notes taken ends (the next lines left to the scan), found from
  // rest_from_ on while rest_known_ (cleared whenever other notes are taken): the scan asks at
  // every step of a block whose rest it cannot take at once, and looking each time from where the
  // input stands made a block of many accepted lines cost their count squared.
  bool rest_known_ = false;
  std::size_t rest_from_ = 0;
  std::size_t rest_end_ = 0;
  // Reading raw the lines the notes left to the scan: where they end, and where the notes go on.
  bool resume_pending_ = false;
  std::uint64_t resume_at_ = 0;
  std::size_t resume_line_ = 0;
  std::uint32_t resume_lines_ = 0;
};

}  // namespace quarl
