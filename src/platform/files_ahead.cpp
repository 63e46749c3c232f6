#include "platform/files_ahead.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "platform/assertion.h"
#include "platform/compressed_format.h"
#include "platform/decompressor.h"
#include "platform/signal_free_threads.h"

namespace quarl {
namespace {

// A reader needs little stack: it lists, opens, reads and waits.
constexpr std::size_t reader_stack = 128 * 1024;

constexpr char ctrl_z = 26;

constexpr std::size_t page = 4096;

std::size_t in_pages(std::size_t bytes) {
  return (bytes + page - 1) / page * page;
}

// How often a waiting thread lets others run before it sleeps.
constexpr int yields_before_sleeping = 200;

// The paths a reader takes from the listing at each claim; one at a time after it decompressed a
// file, so that the next files go to the readers that are free, not to one that is busy.
constexpr std::size_t claimed_at_once = 8;
constexpr std::size_t claimed_after_decompressing = 1;

bool holds_binary_nul(const char* bytes, std::size_t size) {
  const void* nul = std::memchr(bytes, '\0', size);
  if (nul == nullptr) return false;
  const auto before = static_cast<std::size_t>(static_cast<const char*>(nul) - bytes);
  return std::memchr(bytes, ctrl_z, before) == nullptr;
}

// The pages of memory (size bytes from a page) that hold its bytes from `kept` up to `touched`
// are given back (they read as zeros afterwards): only whole pages within it. touched is then
// kept.
void give_back_pages(char* memory, std::size_t& touched, std::size_t kept, std::size_t size) {
  if (touched <= kept) return;
  const std::size_t from = in_pages(kept);
  const std::size_t to = std::min(in_pages(touched), size / page * page);
  if (to > from) (void)::madvise(memory + from, to - from, MADV_DONTNEED);
  touched = kept;
}

}  // namespace

FilesAhead::FilesAhead(PathListing& listing, const Shape& shape, int processors)
    : listing_(listing),
      shape_(shape),
      taker_watches_(static_cast<std::size_t>(processors) > shape.readers),
      slots_(new Slot[shape.slots]),
      threads_(new pthread_t[shape.readers]),
      scratch_(new Scratch[shape.readers]) {
  QUARL_ASSERT(shape.readers >= 1 && shape.slots > shape.readers,
               "a slot for each reader and one for the scan");
  const std::size_t lines_bytes = in_pages(shape.noted_lines * sizeof(NotedLines));
  const std::size_t records_bytes = in_pages(shape.record_bytes);
  notes_memory_ = make_untouched_page_buffer((lines_bytes + records_bytes) * shape.slots);
  char* at = notes_memory_.get();
  for (std::size_t i = 0; i < shape.slots; ++i) {
    Slot& slot = slots_[i];
    slot.file.bytes = make_untouched_page_buffer(shape.block_size + shape.overread);
    slot.noted_lines = at;
    slot.records = at + lines_bytes;
    slot.file.notes = BlockNotes(reinterpret_cast<NotedLines*>(slot.noted_lines), shape.noted_lines,
                                 slot.records, shape.record_bytes);
    at += lines_bytes + records_bytes;
    slot.compressed = make_untouched_page_buffer(compressed_block);
  }
  // The readers' memory for compressed files: a block of text with a line joined before it, and
  // the notes of a part of it (the notes of a block are made in parts).
  const std::size_t scratch_lines = 1024;
  const std::size_t scratch_records = 32 * 1024;
  for (std::size_t i = 0; i < shape.readers; ++i) {
    Scratch& scratch = scratch_[i];
    scratch.text = make_untouched_page_buffer(text_before + longest_joined + shape.block_size +
                                              shape.overread);
    scratch.text.get()[text_before - 1] = '\n';
    scratch.notes_memory =
        make_untouched_page_buffer(in_pages(scratch_lines * sizeof(NotedLines)) + scratch_records);
    char* const memory = scratch.notes_memory.get();
    scratch.notes =
        BlockNotes(reinterpret_cast<NotedLines*>(memory), scratch_lines,
                   memory + in_pages(scratch_lines * sizeof(NotedLines)), scratch_records);
  }
}

FilesAhead::~FilesAhead() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    quitting_.store(true);
  }
  readers_wait_.notify_all();
  for (std::size_t i = 0; i < thread_count_; ++i)
    pthread_join(threads_[i], nullptr);
  for (std::size_t i = 0; i < shape_.slots; ++i)
    release(slots_[i].file);
}

bool FilesAhead::start(BlockWork* work) {
  work_ = work;
  thread_count_ = start_signal_free_threads(threads_.get(), shape_.readers, reader_stack,
                                            &FilesAhead::reader_main, this);
  return thread_count_ > 0;
}

void* FilesAhead::reader_main(void* self) {
  pthread_setname_np(pthread_self(), "quarl-opener");
  FilesAhead& ahead = *static_cast<FilesAhead*>(self);
  ahead.read_files(ahead.started_.fetch_add(1));  // each thread its own index
  return nullptr;
}

bool FilesAhead::can_claim() const {
  return !listing_ended_.load() && slot_of(next_claim_.load()).state.load() == SlotState::free;
}

// A reader's life: it claims the next slots, takes the listing's next paths into them with the
// listing's lock held (so that the slots follow the listing's order), and opens and reads the
// files with the lock let go, a few at each claim, so that the readers seldom meet at the lock.
// The scan is woken when it sleeps for one of those slots.
void FilesAhead::read_files(std::size_t reader) {
  std::uint64_t first = 0;
  std::size_t count = 0;
  std::size_t most = claimed_after_decompressing;
  while (claim(first, count, most))
    most = open_claimed(reader, first, count) ? claimed_after_decompressing : claimed_at_once;
}

// True when a file of them was decompressed.
bool FilesAhead::open_claimed(std::size_t reader, std::uint64_t first, std::size_t count) {
  bool decompressed = false;
  for (std::uint64_t number = first; number < first + count; ++number) {
    Slot& slot = slot_of(number);
    if (slot.file.kind == FileAhead::Kind::file) open_and_read(reader, slot);
    decompressed = decompressed || slot.file.decompressed;
    slot.state.store(SlotState::ready);
    if (taker_sleeps_.load()) {
      { const std::lock_guard<std::mutex> lock(mutex_); }
      taker_waits_.notify_one();
    }
  }
  return decompressed;
}

// The next slots, at least one, and the listing's next paths in them; false once the reader is
// to end.
bool FilesAhead::claim(std::uint64_t& first, std::size_t& count, std::size_t most) {
  std::unique_lock<std::mutex> lock(listing_mutex_, std::defer_lock);
  lock_listing(lock);
  for (;;) {
    if (quitting_.load()) return false;
    if (can_claim()) break;
    lock.unlock();
    if (!yield_until_claimable()) sleep_until_claimable();
    lock_listing(lock);
  }
  claim_listed(first, count, most);
  const bool another = sleeping_readers_.load() > 0 && can_claim();
  lock.unlock();
  if (another) {
    { const std::lock_guard<std::mutex> sleeping(mutex_); }
    readers_wait_.notify_one();
  }
  return true;
}

// The listing's lock is held a moment at a time (but while a folder is read): it is watched a
// while before its taker sleeps.
void FilesAhead::lock_listing(std::unique_lock<std::mutex>& lock) {
  for (int look = 0; look < 256; ++look) {
    if (lock.try_lock()) return;
  }
  lock.lock();
}

// Under the listing's lock, with the next slot free.
void FilesAhead::claim_listed(std::uint64_t& first, std::size_t& count, std::size_t most) {
  first = next_claim_.load();
  count = 0;
  do {
    Slot& slot = slot_of(first + count);
    slot.state.store(SlotState::opening);
    list_into(slot.file);
    ++count;
    next_claim_.store(first + count);
  } while (count < most && can_claim());
}

// A thread that sleeps waits for a processor again when woken, which on a busy machine takes
// longer than the scan takes to free a few slots: a reader lets others run a while before it
// sleeps. True once a slot can be claimed.
bool FilesAhead::yield_until_claimable() const {
  for (int look = 0; look < yields_before_sleeping; ++look) {
    if (quitting_.load() || can_claim()) return true;
    sched_yield();
  }
  return false;
}

void FilesAhead::sleep_until_claimable() {
  std::unique_lock<std::mutex> lock(mutex_);
  sleeping_readers_.fetch_add(1);
  readers_wait_.wait(lock, [this] { return quitting_.load() || can_claim(); });
  sleeping_readers_.fetch_sub(1);
}

// The listing's next path, under the lock: a file to open, a path it could not look into, or
// its end, after which no slot is claimed.
void FilesAhead::list_into(FileAhead& file) {
  file.error = 0;
  file.opened_in = forgotten();
  try {
    const ListedPath path = listing_.next();
    switch (path.kind) {
      case ListedPath::Kind::file:
        file.kind = FileAhead::Kind::file;
        break;
      case ListedPath::Kind::unreadable:
        file.kind =
            path.error == ENOMEM ? FileAhead::Kind::out_of_memory : FileAhead::Kind::unreadable;
        file.error = path.error;
        break;
      case ListedPath::Kind::end:
      case ListedPath::Kind::none:
        file.kind = FileAhead::Kind::ended;
        file.listed = path.kind;
        break;
    }
    file.path.assign(path.path);
  } catch (const std::bad_alloc&) {
    file.kind = FileAhead::Kind::out_of_memory;
  }
  if (file.kind == FileAhead::Kind::ended || file.kind == FileAhead::Kind::out_of_memory)
    listing_ended_ = true;
}

// Opens the file without waiting (a FIFO put in a regular file's place is left to the taker,
// whose wait a stop signal breaks off), and reads its first block: a file that ends in it (its
// size when opened, and no more) is closed at once.
void FilesAhead::open_and_read(std::size_t reader, Slot& slot) const {
  FileAhead& file = slot.file;
  file.notes.clear();
  file.fd = -1;
  file.size = 0;
  file.whole = false;
  file.read_error = 0;
  file.binary = false;
  file.decompressed = false;
  file.text_ended = false;
  file.handed_at = 0;
  file.tail = 0;
  const int fd = ::open(file.path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0 || ::fstat(fd, &file.info) != 0) {
    file.kind = errno == ENOMEM ? FileAhead::Kind::out_of_memory : FileAhead::Kind::failed;
    file.error = errno;
    if (fd >= 0) ::close(fd);
    return;
  }
  if (!S_ISREG(file.info.st_mode)) {
    ::close(fd);
    file.kind = S_ISDIR(file.info.st_mode) ? FileAhead::Kind::failed : FileAhead::Kind::open_here;
    file.error = EISDIR;
    return;
  }
  file.first_block_read = static_cast<std::uint64_t>(file.info.st_size) <= shape_.kept;
  if (!file.first_block_read) {
    // A compressed file is decompressed here, or left to the taker, by its magic.
    char magic[format_magic_length];
    const ssize_t got = ::pread(fd, magic, sizeof magic, 0);
    const CompressedFormat format =
        format_of({magic, got > 0 ? static_cast<std::size_t>(got) : std::size_t{0}});
    if (decompresses(format)) return decompress_or_leave(reader, slot, fd, format);
    file.fd = fd;
    return;
  }
  ssize_t got;
  do {
    got = ::read(fd, file.bytes.get(), shape_.block_size);
  } while (got < 0 && errno == EINTR);
  if (got < 0) {
    file.read_error = errno;
    got = 0;
  }
  file.size = static_cast<std::size_t>(got);
  file.touched = std::max(file.touched, file.size);
  const CompressedFormat format =
      format_of({file.bytes.get(), std::min(file.size, format_magic_length)});
  if (decompresses(format)) return decompress_or_leave(reader, slot, fd, format);
  file.whole = file.read_error != 0 ||
               (file.size < shape_.block_size &&
                static_cast<std::uint64_t>(got) == static_cast<std::uint64_t>(file.info.st_size));
  file.binary = holds_binary_nul(file.bytes.get(), file.size);
  if (file.whole || file.binary) ::close(fd);
  if (file.whole && !file.binary) note(reader, slot);
  if (!file.whole && !file.binary) file.fd = fd;
}

// A compressed file is decompressed and decided by a reader (not by the scan, which would keep
// its own file waiting meanwhile), or else left for the taker to open, with its decompressor.
void FilesAhead::decompress_or_leave(std::size_t reader, Slot& slot, int fd,
                                     CompressedFormat format) const {
  FileAhead& file = slot.file;
  file.first_block_read = false;
  file.size = 0;
  file.read_error = 0;
  if (work_ != nullptr && reader < shape_.readers) {
    decompressing_.store(true, std::memory_order_relaxed);
    if (decompress_ahead(reader, slot, fd, format)) return;
  } else {
    ::close(fd);
  }
  file.kind = FileAhead::Kind::open_here;
}

// A file read whole is one block for the work, which notes its lines (up to the last line end:
// a last line without one is the scan's to read).
void FilesAhead::note(std::size_t reader, Slot& slot) const {
  FileAhead& file = slot.file;
  if (work_ == nullptr || file.read_error != 0 || file.size == 0) return;
  char* const bytes = file.bytes.get();
  std::fill(bytes + file.size, bytes + file.size + shape_.overread, '\0');
  ReadBlock block;
  block.bytes = bytes;
  block.size = file.size;
  block.after_line_end = true;
  work_->work(reader, block, file.notes);
  const BlockNotes& notes = file.notes;
  slot.lines_touched = std::max(slot.lines_touched, notes.count() * sizeof(NotedLines));
  if (notes.count() > 0) {
    const NotedLines& last = notes.line(notes.count() - 1);
    slot.records_touched =
        std::max<std::size_t>(slot.records_touched, last.record + last.record_length);
  }
}

// A slot given back holds about Shape::kept bytes taken, whatever file it held or the buffer the
// taker swapped in for it (into which the taker may have read a big file's block), and its notes
// a part of that in proportion.
void FilesAhead::trim(Slot& slot) const {
  give_back_pages(slot.file.bytes.get(), slot.file.touched, shape_.kept, shape_.block_size);
  give_back_pages(slot.noted_lines, slot.lines_touched, shape_.kept / 16,
                  shape_.noted_lines * sizeof(NotedLines));
  give_back_pages(slot.records, slot.records_touched, shape_.kept / 8, shape_.record_bytes);
  trim_compressed(slot);
}

void FilesAhead::trim_compressed(Slot& slot) {
  give_back_pages(slot.compressed.get(), slot.compressed_touched, 0, compressed_block);
}

void FilesAhead::release(FileAhead& file) const {
  file.decompressed = false;
  if (file.fd >= 0) ::close(file.fd);
  file.fd = -1;
}

FileAhead& FilesAhead::take() {
  if (next_take_ > 0) give_back(slot_of(next_take_ - 1));
  Slot& slot = slot_of(next_take_);
  while (slot.state.load() != SlotState::ready) {
    if (!help()) wait_until_ready(slot);
  }
  slot.state.store(SlotState::held);
  ++next_take_;
  return slot.file;
}

// While its slot is not ready, the scan opens the next files itself, as a reader does, when the
// listing is not busy: on few processors the readers would otherwise share them with a scan that
// only waits.
bool FilesAhead::help() {
  // Once the readers decompress files, the scan leaves the listing to them: a compressed file it
  // claimed would be its own to decompress, one at a time.
  if (decompressing_.load(std::memory_order_relaxed)) return false;
  std::unique_lock<std::mutex> lock(listing_mutex_, std::try_to_lock);
  if (!lock.owns_lock() || !can_claim()) return false;
  std::uint64_t first = 0;
  std::size_t count = 0;
  claim_listed(first, count, claimed_at_once);
  lock.unlock();
  open_claimed(shape_.readers, first, count);
  return true;
}

// Sleeping readers are woken once a few slots are free for them, as each wake costs the waker a
// system call and the woken two more.
void FilesAhead::give_back(Slot& slot) {
  release(slot.file);
  trim(slot);
  slot.state.store(SlotState::free);
  ++freed_unwoken_;
  if (freed_unwoken_ * 2 >= shape_.slots && sleeping_readers_.load() > 0) wake_readers();
}

// The lock is let go before the wake, so that the woken do not wait for it at once: a reader
// that looked at the slots before they were freed sleeps by then, and is woken.
void FilesAhead::wake_readers() {
  freed_unwoken_ = 0;
  { const std::lock_guard<std::mutex> lock(mutex_); }
  readers_wait_.notify_one();
}

// Watches the slot a while where a processor is there for it, about what a reader takes for a
// few small files, helping where it can, then sleeps; the readers are woken first, should they
// sleep.
void FilesAhead::wait_until_ready(const Slot& slot) {
  if (sleeping_readers_.load() > 0) wake_readers();
  if (taker_watches_) {
    for (int look = 0; look < 16384; ++look) {
      if (slot.state.load() == SlotState::ready) return;
      if (look % 1024 == 1023 && help()) return;
    }
  }
  for (int look = 0; look < yields_before_sleeping; ++look) {
    if (slot.state.load() == SlotState::ready || help()) return;
    sched_yield();
  }
  std::unique_lock<std::mutex> lock(mutex_);
  taker_sleeps_.store(true);
  taker_waits_.wait(lock, [&slot] { return slot.state.load() == SlotState::ready; });
  taker_sleeps_.store(false);
}

}  // namespace quarl
