// A compressed file decompressed ahead of the scan by a reader: its text decided block by block
// with the work (see BlockWork), the accepted lines' records gathered in the slot's notes, and
// the file handed to the taker at its text's end, or at the first line start the notes cannot go
// past (the taker then decompresses the file again and reads on from there).

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

#include "platform/assertion.h"
#include "platform/decompressed_input.h"
#include "platform/decompressor.h"
#include "platform/files_ahead.h"

namespace quarl {
namespace {

constexpr char lf = '\n';
constexpr char nul = '\0';
constexpr char ctrl_z = 26;

// The text the taker looks through for a NUL to tell a binary file (its first block): a file
// with a NUL there is the taker's to tell.
constexpr std::uint64_t binary_window = 256 * 1024;

// The notes name their lines with 32-bit offsets of the file's text.
constexpr std::uint64_t most_noted_text = UINT32_MAX / 2;
// The records a compressed file's notes may hold: a slot's room is for a small file read whole,
// and two dozen slots of full records would pass the memory a run may take; a file whose
// accepted lines need more is the scan's to read on (see notes_would_not_last).
constexpr std::size_t most_decompressed_records = 32 * 1024;

std::size_t after_last_lf(const char* bytes, std::size_t size) {
  const void* at = ::memrchr(bytes, lf, size);
  return at == nullptr ? 0 : static_cast<std::size_t>(static_cast<const char*>(at) - bytes) + 1;
}

}  // namespace

// One file's decompression, from its first byte to where the reader hands it on.
class FilesAhead::Decompressing {
 public:
  Decompressing(BlockWork& work, std::size_t reader, Scratch& scratch, FileAhead& file,
                DecompressedInput& input, std::size_t block_size)
      : work_(work),
        reader_(reader),
        text_(scratch.text.get() + text_before),
        block_(scratch.notes),
        file_(file),
        input_(input),
        block_size_(block_size) {}

  // False when the taker is to open the file itself: its first read failed, or a NUL stands
  // where the taker tells a binary file.
  bool run();

 private:
  enum class Step : unsigned char { on, hand_on, taker_opens };

  Step decide_filled(std::size_t filled, std::size_t& carried);
  std::size_t decidable_end(std::size_t filled);
  bool decide_from(std::size_t& at, std::size_t end);
  bool take_block_notes(std::size_t at, std::size_t& stop);
  bool notes_would_not_last(std::size_t filled) const;
  void hand_on(std::size_t at, std::size_t filled);

  BlockWork& work_;
  const std::size_t reader_;
  // longest_joined + block_size_ bytes, and the overread after them (see ReadBlock)
  char* const text_;
  BlockNotes& block_;
  FileAhead& file_;
  DecompressedInput& input_;
  const std::size_t block_size_;
  std::size_t read_at_ = 0;    // where the block read last begins in text_, after a joined line
  std::uint64_t text_at_ = 0;  // the offset in the file's text of text_[0]
  std::uint32_t lines_ = 0;    // line ends noted before text_[0]
  bool begun_ = false;         // the file's notes were begun
  bool ctrl_z_ = false;        // the text ends at a Ctrl-Z in the block filled
};

bool FilesAhead::Decompressing::run() {
  std::size_t carried = 0;  // the start of a line that crosses on, at text_[0]
  for (;;) {
    read_at_ = carried;
    const ssize_t got = input_.read(text_ + carried, block_size_, false);
    if (got < 0 && text_at_ == 0 && carried == 0) return false;
    if (got <= 0) {
      // The end, or a failure the taker meets again when it reads on from the line's start.
      file_.text_ended = got == 0;
      hand_on(0, carried);
      return true;
    }
    const std::size_t filled = carried + static_cast<std::size_t>(got);
    const Step step = decide_filled(filled, carried);
    if (step == Step::taker_opens) return false;
    if (step == Step::hand_on) return true;
  }
}

// The lines of the block filled, all that end in it; the start of the one that crosses on moved
// to the block's start, to be joined with the text after it.
FilesAhead::Decompressing::Step FilesAhead::Decompressing::decide_filled(std::size_t filled,
                                                                         std::size_t& carried) {
  if (text_at_ < binary_window) {
    const auto window =
        static_cast<std::size_t>(std::min<std::uint64_t>(filled, binary_window - text_at_));
    if (std::memchr(text_, nul, window) != nullptr) return Step::taker_opens;
  }
  const std::size_t end = decidable_end(filled);
  std::size_t at = 0;
  if (!decide_from(at, end) || ctrl_z_ || text_at_ + filled > most_noted_text) {
    hand_on(at, filled);
    return Step::hand_on;
  }
  if (text_at_ == 0 && notes_would_not_last(filled)) return Step::taker_opens;
  carried = filled - at;
  if (carried > longest_joined || at < read_at_) {
    hand_on(at, filled);
    return Step::hand_on;
  }
  std::memmove(text_, text_ + at, carried);
  text_at_ += at;
  return Step::on;
}

// Whether, going by the first block, the file's accepted lines would outgrow the notes before its
// text ends (its size told from the compressed bytes it took): the taker would then decompress
// all that the reader did again, so it is left the file from its start, one block wasted.
bool FilesAhead::Decompressing::notes_would_not_last(std::size_t filled) const {
  const BlockNotes& notes = file_.notes;
  const std::uint64_t consumed = input_.consumed_to();
  if (consumed == 0 || file_.info.st_size <= 0 || notes.records_used() == 0) return false;
  const double expected_text = static_cast<double>(file_.info.st_size) *
                               static_cast<double>(filled) / static_cast<double>(consumed);
  const double expected_records =
      static_cast<double>(notes.records_used()) * expected_text / static_cast<double>(filled);
  return expected_records > static_cast<double>(most_decompressed_records);
}

// The lines the reader decides in the block: up to its last LF, or to the line of a Ctrl-Z,
// where the text ends (which the taker reads itself).
std::size_t FilesAhead::Decompressing::decidable_end(std::size_t filled) {
  const void* z = std::memchr(text_, ctrl_z, filled);
  if (z == nullptr) return after_last_lf(text_, filled);
  ctrl_z_ = true;
  return after_last_lf(text_, static_cast<std::size_t>(static_cast<const char*>(z) - text_));
}

// Decides the lines from `at` to `end` (whole lines), moving `at` past those noted; false where
// the notes stop short of `end`: the file is handed on from `at`.
bool FilesAhead::Decompressing::decide_from(std::size_t& at, std::size_t end) {
  while (at < end) {
    ReadBlock block;
    block.bytes = text_ + at;
    block.size = end - at;
    block.after_line_end = true;
    work_.work(reader_, block, block_);
    std::size_t stop = 0;
    const bool whole = take_block_notes(at, stop);
    at += stop;
    if (!whole || stop == 0) return at == end;
  }
  return true;
}

// Appends the block's notes from `at` to the file's, up to the first lines left to the scan,
// where the notes run out of room, or where they were decided with another search than the
// file's first lines; `stop` is where they end. False when they end before the block's notes do.
bool FilesAhead::Decompressing::take_block_notes(std::size_t at, std::size_t& stop) {
  const void* decided_with = block_.decided_with();
  BlockNotes& notes = file_.notes;
  if (!begun_) {
    notes.begin(decided_with, 0);
    begun_ = true;
  } else if (notes.decided_with() != decided_with) {
    return false;
  }
  const std::uint64_t base = text_at_ + at;
  for (std::size_t i = 0; i < block_.count(); ++i) {
    const NotedLines& noted = block_.line(i);
    if (noted.left_to_scan || !notes.has_room(noted.record_length) ||
        notes.records_used() + noted.record_length > most_decompressed_records) {
      stop = noted.start;
      lines_ += noted.lines_before;
      return false;
    }
    std::memcpy(notes.record_space(), block_.records(noted).data(), noted.record_length);
    notes.add(base + noted.start, noted.raw_length, lines_ + noted.lines_before, noted.count,
              noted.record_length);
  }
  stop = block_.end();
  lines_ += block_.lines();
  return true;
}

// The file goes to the taker from the line start `at` of the block: the rest of the text, in
// the slot's bytes, where the text ended.
void FilesAhead::Decompressing::hand_on(std::size_t at, std::size_t filled) {
  file_.handed_at = text_at_ + at;
  file_.tail = 0;
  if (file_.text_ended) {
    file_.tail = filled - at;
    std::memcpy(file_.bytes.get(), text_ + at, file_.tail);
    file_.touched = std::max(file_.touched, file_.tail);
  }
  if (begun_) {
    file_.notes.end_at(static_cast<std::size_t>(file_.handed_at), lines_);
    file_.notes.look_for_bells();
  }
  QUARL_ASSERT(begun_ || file_.handed_at == 0, "text handed on after notes");
}

// The reader decompresses the file from its start; false, the descriptor then closed, when it
// is for the taker to open (no memory for the decompressor, a first read that failed, a binary
// file).
bool FilesAhead::decompress_ahead(std::size_t reader, Slot& slot, int fd,
                                  CompressedFormat format) const {
  FileAhead& file = slot.file;
  file.notes.clear();
  bool decompressed = false;
  try {
    DecompressedInput input(make_decompressor(format), fd, false, 0, slot.compressed.get(),
                            compressed_block, 0);
    // As the taker reads it: as far as it reached when opened.
    if (file.info.st_size > 0) input.limit_to(static_cast<std::uint64_t>(file.info.st_size));
    decompressed =
        ::lseek(fd, 0, SEEK_SET) == 0 &&
        Decompressing(*work_, reader, scratch_[reader], file, input, shape_.block_size).run();
  } catch (const std::bad_alloc&) {
    decompressed = false;
  }
  // The compressed bytes are read no more: their pages go back at once.
  slot.compressed_touched = compressed_block;
  trim_compressed(slot);
  slot.lines_touched = std::max(slot.lines_touched, file.notes.count() * sizeof(NotedLines));
  if (file.notes.count() > 0) {
    const NotedLines& last = file.notes.line(file.notes.count() - 1);
    slot.records_touched =
        std::max<std::size_t>(slot.records_touched, last.record + last.record_length);
  }
  if (!decompressed) {
    file.notes.clear();
    ::close(fd);
    return false;
  }
  file.fd = fd;
  file.decompressed = true;
  return true;
}

}  // namespace quarl
