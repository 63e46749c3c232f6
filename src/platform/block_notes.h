#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace quarl {

// Lines of a block that its reader noted: accepted ones (one line, or in a run that reports
// the lines without the exclusion unit several in a row), or lines it left for the scan to read
// itself (not plain, or with a NUL where it would be copied): their bytes, without records.
struct NotedLines {
  std::uint32_t start;         // of the first, in the block
  std::uint32_t raw_length;    // the raw bytes of all of them, their line ends included
  std::uint32_t lines_before;  // line ends of the notes' lines before the first
  std::uint32_t count;         // line ends among them
  std::uint32_t record;        // offset of their records in the records' bytes
  std::uint32_t record_length;
  bool left_to_scan;  // to be read by the scan itself: no records
};

// What the reader of a block of a big file leaves of it for the scan, which then need not look
// at the block's bytes (see ReadAhead): from the block's first line start on, the plain lines
// that the reader decided with a search (its identity tells which), how many they are, and the
// accepted ones among them with their records (each line ending in CR LF, ready for the
// writer). The notes stand for the lines from `first` to `end` (a line start, maybe in the next
// block's bytes: the end of the line that crosses into it); from `end` on, the scan reads the
// bytes itself, up to the next block whose notes begin where it stands.
//
// The memory is the ring's; the notes are made by the reader's work, taken by the scan.
class BlockNotes {
 public:
  BlockNotes() = default;
  BlockNotes(NotedLines* lines, std::size_t line_capacity, char* records,
             std::size_t record_capacity)
      : lines_(lines),
        line_capacity_(line_capacity),
        records_(records),
        record_capacity_(record_capacity) {}

  // For the work: notes that stand for nothing (the scan reads the block itself) until made.
  void clear() {
    decided_with_ = nullptr;
    count_ = 0;
    records_used_ = 0;
    records_without_bells_ = false;
  }
  // Notes made with the decision whose identity the work gives (not null), from the line start
  // first on.
  void begin(const void* decided_with, std::size_t first) {
    clear();
    decided_with_ = decided_with;
    first_ = static_cast<std::uint32_t>(first);
    end_ = first_;
    lines_in_notes_ = 0;
  }
  // Room for `count` more accepted lines whose records take record_bytes bytes.
  bool has_room(std::size_t record_bytes) const {
    return count_ < line_capacity_ && record_bytes <= record_capacity_ - records_used_;
  }
  // The bytes of records there is room for, 0 when no more lines can be noted.
  std::size_t record_room() const {
    return count_ < line_capacity_ ? record_capacity_ - records_used_ : 0;
  }
  // The records' bytes used so far.
  std::size_t records_used() const { return records_used_; }
  // The bytes the next accepted lines' records go to (has_room first), then note them.
  char* record_space() { return records_ + records_used_; }
  void add(std::size_t start, std::size_t raw_length, std::uint32_t lines_before,
           std::uint32_t count, std::size_t record_length);
  // Notes lines that the scan is to read itself, from start on, raw_length bytes ending with
  // an LF; false when there is no room. Joined to the lines left before them when they follow
  // them.
  bool leave_to_scan(std::size_t start, std::size_t raw_length, std::uint32_t lines_before);
  // The notes stand for the lines up to end, `lines` line ends after first.
  void end_at(std::size_t end, std::uint32_t lines) {
    end_ = static_cast<std::uint32_t>(end);
    lines_in_notes_ = lines;
  }

  // For the scan.
  const void* decided_with() const { return decided_with_; }  // null: no notes
  std::size_t first() const { return first_; }
  std::size_t end() const { return end_; }
  std::uint32_t lines() const { return lines_in_notes_; }
  std::size_t count() const { return count_; }
  const NotedLines& line(std::size_t index) const { return lines_[index]; }
  std::string_view records(const NotedLines& noted) const {
    return {records_ + noted.record, noted.record_length};
  }
  // Once the lines are noted: the records are looked through for BEL bytes, and whether they
  // hold none is kept (for a display, which rings them where their lines scroll away unseen).
  void look_for_bells() {
    records_without_bells_ = std::memchr(records_, '\a', records_used_) == nullptr;
  }
  // True when look_for_bells found no BEL in the records; false when it was not asked.
  bool records_without_bells() const { return records_without_bells_; }

 private:
  NotedLines* lines_ = nullptr;
  std::size_t line_capacity_ = 0;
  char* records_ = nullptr;
  std::size_t record_capacity_ = 0;

  const void* decided_with_ = nullptr;
  std::uint32_t first_ = 0;
  std::uint32_t end_ = 0;
  std::uint32_t lines_in_notes_ = 0;
  std::size_t count_ = 0;
  std::size_t records_used_ = 0;
  bool records_without_bells_ = false;
};

}  // namespace quarl
