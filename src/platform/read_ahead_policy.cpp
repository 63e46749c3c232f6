#include "platform/read_ahead_policy.h"

#include "platform/dos_text_reader.h"

#include <sched.h>

#include <algorithm>

namespace quarl {
namespace {

// The most readers that pay: beyond them the readers wait for free slots and wake each other
// more than they read (a rare unit in 1 GiB took 10% longer with six than with five, 18% longer
// with eight), and their buffers would pass the memory a run may take.
constexpr std::size_t most_readers = 5;

// The most readers that open files ahead, and the files held ahead, a few batches for each. A
// reader decompresses and decides a compressed file whole, so a folder of compressed logs is read
// as many files at once as there are readers; each holds a block of text and its notes (about
// 0.35 MiB) and a decompressor's state, so four keep a run within 8 MiB (six took 9.2 MiB over
// gzip logs, fourteen 16). Over small plain files more than four met each other in the system's
// locks on a busy machine.
constexpr std::size_t most_openers = 4;
constexpr std::size_t most_files_ahead = 24;

}  // namespace

ReadAhead::Shape read_ahead_shape(int processors, std::size_t readers) {
  ReadAhead::Shape shape;
  if (processors == 1) {
    shape.mapped = true;
    shape.readers = 1;
    shape.slots = 3;
    shape.record_bytes = shape.block_size / 2;
    shape.noted_lines = shape.block_size / 64;
    return shape;
  }
  const bool two = processors == 2;
  shape.block_size = two ? 1024 * 1024 : 256 * 1024;
  shape.readers = readers;
  shape.slots = readers + (two ? 2 : 6);
  shape.record_bytes = two ? shape.block_size / 4 : shape.block_size / 2;
  shape.noted_lines = shape.block_size / 64;
  return shape;
}

std::size_t read_ahead_readers(int processors) {
  if (processors == 1) return 1;
  if (processors == 2) return 2;
  return std::min<std::size_t>(static_cast<std::size_t>(processors) - 1, most_readers);
}

std::optional<FilesAhead::Shape> files_ahead_shape(int processors) {
  if (processors <= 1) return std::nullopt;
  FilesAhead::Shape shape;
  shape.readers = processors == 2 ? 2
                                  : std::min<std::size_t>(static_cast<std::size_t>(processors) - 1,
                                                          most_openers);
  shape.slots = processors == 2 ? most_files_ahead / 2 : most_files_ahead;
  shape.block_size = DosTextReader::block_size;
  shape.noted_lines = shape.block_size / 64;
  shape.record_bytes = shape.block_size / 2;
  shape.overread = DosTextReader::overread;
  return shape;
}

int usable_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
  return CPU_COUNT(&set);
}

}  // namespace quarl
