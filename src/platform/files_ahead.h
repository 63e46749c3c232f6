#pragma once

#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/block_notes.h"
#include "platform/compressed_format.h"
#include "platform/input_source.h"
#include "platform/page_buffer.h"
#include "platform/path_listing.h"
#include "platform/read_ahead.h"

namespace quarl {

// A path of a listing as the readers left it for its turn: the file opened and its first block
// read, or why it was not.
struct FileAhead {
  enum class Kind : unsigned char {
    file,           // opened, its first block in bytes (info from the opened file)
    open_here,      // listed, but no regular file when opened: the taker opens it itself
    failed,         // a file that could not be opened (error)
    unreadable,     // the listing could not look into a folder or name (error)
    ended,          // the listing's end (listed: end, or none when it gave no file)
    out_of_memory,  // the listing or the opening ran out of memory: nothing comes after it
  };
  Kind kind = Kind::ended;
  ListedPath::Kind listed = ListedPath::Kind::end;  // of an end
  std::string path;
  int error = 0;
  // A file: its descriptor (-1 once the file is read whole: it ended in its first block), its
  // identity and size when opened, its first bytes (block_size + overread bytes), and the errno
  // of a first read that failed. A file bigger than Shape::kept is not read (first_block_read
  // false, size 0): the taker reads it, as the slots' memory is kept small.
  int fd = -1;
  struct stat info {};
  PageBuffer bytes;
  bool first_block_read = false;
  std::size_t touched = 0;  // the bytes of `bytes` that may have been written: their pages taken
  std::size_t size = 0;
  bool whole = false;
  int read_error = 0;
  // A NUL in the first block, before any Ctrl-Z (after which nothing is read): a binary file.
  bool binary = false;
  // Of a text file read whole, what the work made of its bytes as the one block of the file (see
  // BlockWork); no notes (decided_with null) for any other file, or when the work made none.
  BlockNotes notes;
  // The count of forget_opened calls when the file was opened (see forget_opened).
  std::uint64_t opened_in = 0;
  // A compressed file a reader decompressed ahead (decompressed true, fd open): the notes stand
  // for its text from its start to `handed_at`, a line start (none when it is 0). Where the
  // reader read the text to its end (text_ended), `bytes` holds the `tail` bytes after it, the
  // rest of the text; else the taker decompresses the file again and reads on from handed_at.
  bool decompressed = false;
  bool text_ended = false;
  std::uint64_t handed_at = 0;
  std::size_t tail = 0;
};

// Opens the files of a listing ahead of the scan: reader threads take the listing's paths in turn
// (the listing is theirs alone from start on), open each file, read its first block and tell
// whether it is binary, and leave the result in a slot of a ring; the scan takes the slots in the
// listing's order. So opening, the first read and the listing's own reading of folders stay off
// the scan's path. No more than `slots` files are held ahead; their memory is had when the ring
// is made, and taking a slot allocates nothing.
class FilesAhead {
 public:
  static constexpr std::size_t kept_bytes = 64 * 1024;  // see Shape::kept
  // A reader decompresses a compressed file in the steps the taker reads one in (a block of text
  // at a time, from compressed bytes read as many at a time as the taker's): so it makes the text
  // the taker would, to the byte, even of a damaged stream.
  static constexpr std::size_t compressed_block = InputSource::input_size;
  // A line that crosses from one block of text into the next is joined by the reader up to
  // this length; at a longer one, the file is handed to the taker there.
  static constexpr std::size_t longest_joined = 16 * 1024;
  // Bytes before a reader's block of text, the last an LF: the block's first line starts one.
  static constexpr std::size_t text_before = 64;
  struct Shape {
    std::size_t readers = 2;
    std::size_t slots = 6;  // at least readers + 1: the scan holds one
    std::size_t block_size = 256 * 1024;
    std::size_t overread = 128;  // bytes after a block's that may be read
    // The biggest file whose first block the readers read, and the pages of a slot's bytes kept
    // taken between files (and a sixteenth and an eighth of that of its notes' lines and
    // records): those of a bigger block the taker read into the buffer it swapped in are given
    // back, so that the slots hold about this much each, whatever files came before.
    std::size_t kept = kept_bytes;
    // Of each slot's notes (see ReadAhead::Shape).
    std::size_t noted_lines = 4096;
    std::size_t record_bytes = 128 * 1024;
  };

  // processors: those this process may run on, which tell whether the scan may watch a moment
  // for its slot before it sleeps.
  FilesAhead(PathListing& listing, const Shape& shape, int processors);
  FilesAhead(const FilesAhead&) = delete;
  FilesAhead& operator=(const FilesAhead&) = delete;
  // Ends the readers and closes the files opened ahead and not taken.
  ~FilesAhead();

  // Starts the readers, which have the work note each text file read whole (work(reader, ...)
  // with reader below readers + 1: the last is the scan's, which opens files too while it would
  // wait), or note none when work is null; false when no thread can be made: the listing is then
  // the caller's still.
  bool start(BlockWork* work);

  // The listing's next path as the readers left it, waiting for it; valid until the next take,
  // which gives the slot back. The taker may take its descriptor (setting fd to -1) and swap its
  // bytes for a buffer of the same size.
  FileAhead& take();

  // The files opened ahead so far may have changed since (someone waited at a prompt meanwhile):
  // those taken from now on with an older opened_in are for the taker to open again.
  void forget_opened() { forgotten_.fetch_add(1, std::memory_order_relaxed); }
  std::uint64_t forgotten() const { return forgotten_.load(std::memory_order_relaxed); }

 private:
  enum class SlotState : unsigned char { free, opening, ready, held };
  struct Slot {
    std::atomic<SlotState> state{SlotState::free};
    FileAhead file;
    PageBuffer compressed;  // compressed_block bytes, for a compressed file's input
    std::size_t compressed_touched = 0;
    // The slot's notes' memory, and how much of it may have been written.
    char* noted_lines = nullptr;
    char* records = nullptr;
    std::size_t lines_touched = 0;
    std::size_t records_touched = 0;
  };

  // A reader's own memory for the compressed files it decompresses: a block of text and the
  // notes of one.
  struct Scratch {
    PageBuffer text;
    PageBuffer notes_memory;
    BlockNotes notes;
  };
  class Decompressing;

  static void* reader_main(void* self);
  void decompress_or_leave(std::size_t reader, Slot& slot, int fd, CompressedFormat format) const;
  bool decompress_ahead(std::size_t reader, Slot& slot, int fd, CompressedFormat format) const;
  void read_files(std::size_t reader);
  bool claim(std::uint64_t& first, std::size_t& count, std::size_t most);
  void lock_listing(std::unique_lock<std::mutex>& lock);
  void claim_listed(std::uint64_t& first, std::size_t& count, std::size_t most);
  bool open_claimed(std::size_t reader, std::uint64_t first, std::size_t count);
  bool help();
  bool can_claim() const;
  bool yield_until_claimable() const;
  void sleep_until_claimable();
  void list_into(FileAhead& file);
  void open_and_read(std::size_t reader, Slot& slot) const;
  void note(std::size_t reader, Slot& slot) const;
  void trim(Slot& slot) const;
  static void trim_compressed(Slot& slot);
  void give_back(Slot& slot);
  void wake_readers();
  void wait_until_ready(const Slot& slot);
  void release(FileAhead& file) const;
  Slot& slot_of(std::uint64_t number) { return slots_[number % shape_.slots]; }
  const Slot& slot_of(std::uint64_t number) const { return slots_[number % shape_.slots]; }

  PathListing& listing_;
  const Shape shape_;
  const bool taker_watches_;  // a processor is there for the scan to watch its slot a moment
  std::unique_ptr<Slot[]> slots_;
  std::unique_ptr<pthread_t[]> threads_;
  std::unique_ptr<Scratch[]> scratch_;  // one for each reader
  std::size_t thread_count_ = 0;
  std::atomic<std::size_t> started_{0};  // reader threads that took their index
  PageBuffer notes_memory_;              // the slots' notes
  BlockWork* work_ = nullptr;
  std::atomic<std::uint64_t> forgotten_{0};
  mutable std::atomic<bool> decompressing_{false};  // a reader decompressed a file ahead

  // The listing and the claims, the readers' alone.
  std::mutex listing_mutex_;
  std::atomic<std::uint64_t> next_claim_{0};  // the listing's next path goes into this slot
  std::atomic<bool> listing_ended_{false};
  // Sleeping and waking: a thread that changes a slot's state looks whether another sleeps
  // for it, and wakes it under mutex_.
  std::mutex mutex_;
  std::condition_variable readers_wait_;  // for a slot to claim
  std::condition_variable taker_waits_;   // for its slot
  std::atomic<bool> quitting_{false};
  std::atomic<std::size_t> sleeping_readers_{0};
  std::atomic<bool> taker_sleeps_{false};
  // The scan's own.
  std::uint64_t next_take_ = 0;    // the slot number the scan takes next
  std::size_t freed_unwoken_ = 0;  // slots given back since the readers were last woken
};

}  // namespace quarl
