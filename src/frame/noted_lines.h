#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/block_notes.h"
#include "platform/dos_text_reader.h"
#include "platform/simd/line_kernels.h"

namespace quarl {

// The lines of the buffered block as the read-ahead noted them (see BlockNotes), read by the
// fast path in order: from a line start, the answer that sift_lines would give for the text from
// there, without a look at the bytes of the lines between the noted ones.
class NotedLines {
 public:
  // What the notes say of the lines from a place on.
  struct Answer {
    SiftedLines found;
    // The lines found run to where the notes end, no noted line after them: the lines from
    // there on are to be asked for again (of the kernel, when the notes end before the text).
    bool notes_end = false;
  };

  // For a batch of the fast path on text, which starts where the buffer stands: the buffer's
  // notes are read when they were made with the sieve numbered sieve_number.
  void look_at(const DosTextReader::BufferNotes& buffer, std::uint64_t sieve_number,
               std::string_view text);
  // The lines from text offset at on, when the notes tell them: at is the start of a line as
  // the notes see it (the block's start, or after an LF), the notes go on past it, and the lines
  // up to the next noted one, that one's too when it is a hit line, are no more than polls.
  std::optional<Answer> answer(std::size_t at, long polls);
  // sift_lines found these lines from text offset at on, so their line ends are counted.
  void taken(std::size_t at, const SiftedLines& found);

 private:
  std::uint32_t lines_before(std::size_t place);
  void prefetch_lines_after(std::size_t index) const;

  const BlockNotes* notes_ = nullptr;  // null when they are not to be read
  std::uint64_t block_offset_ = 0;     // of the block noted, in the file
  const char* block_ = nullptr;        // its bytes
  std::size_t text_start_ = 0;         // where the batch's text starts in it
  std::size_t next_ = 0;               // the first noted line not yet passed
  // A place of the block and the LFs before it, from which others are counted.
  std::size_t known_place_ = 0;
  std::uint32_t known_lines_ = 0;
  // The start of the line answered last and the LFs before it, should the scan stop before it.
  std::size_t noted_start_ = 0;
  std::uint32_t noted_lines_before_ = 0;
};

}  // namespace quarl
