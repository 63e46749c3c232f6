#pragma once

#include <cstddef>
#include <optional>

#include "platform/files_ahead.h"

#include "platform/read_ahead.h"

namespace quarl {

// How a regular file bigger than a block is read ahead, by the processors this process may run
// on. From three processors on, a reader for each processor but the scan's, up to the most that
// pay, with blocks of 256 KiB, which stay in a reader's cache; on two, two readers with blocks of
// 1 MiB (fewer hand-overs, as the scan shares their processors) and fewer slots. A slot holds the
// records of half its block's bytes (a quarter of a 1 MiB one), and a line noted for every 64
// bytes; its pages are taken only as far as they are written, and all of them stay within the
// memory a run may take. On one processor no thread reads ahead: the scan reads each block itself
// from a window of the file mapped into memory, with three slots (the two it holds and the one it
// reads).
//
// The ring's shape for `readers` readers.
ReadAhead::Shape read_ahead_shape(int processors, std::size_t readers);
// The readers to try first: fewer are made where their memory cannot be had.
std::size_t read_ahead_readers(int processors);
// How the files of a run over several files are opened ahead of the scan: a reader for each
// processor but the scan's, up to the most that pay, two on two processors (the scan, whose
// share of the work is small, opens files itself while it would wait), and none on one, where a
// thread that opens ahead has no processor to run on. A slot ahead holds one file's first block,
// its pages trimmed between files; the slots together stay within what a run's memory allows beside
// a big file's readers.
std::optional<FilesAhead::Shape> files_ahead_shape(int processors);
// How many processors this process may run on (this thread's affinity).
int usable_processors();

}  // namespace quarl
