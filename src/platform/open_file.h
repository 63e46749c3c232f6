#pragma once

#include <sys/stat.h>

namespace quarl {

// Opens path with the open(2) flags given (mode 0666 for a file it creates), retrying an
// interrupted call, and fills info from the opened file. Returns the descriptor, or -1 when
// the file cannot be opened or is a directory, which no text file can be, or when a stop signal
// (Ctrl-C, SIGTERM, SIGHUP) came while the opening waited, as a FIFO's waits for its other end.
int open_file(const char* path, int flags, struct stat& info);

}  // namespace quarl
