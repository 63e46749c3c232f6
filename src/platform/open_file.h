#pragma once

#include <sys/stat.h>

namespace quarl {

// Opens path with the open(2) flags given (mode 0666 for a file it creates), retrying an
// interrupted call, and fills info from the opened file. Returns the descriptor, or -1 when
// the file cannot be opened or is a directory, which no text file can be (errno EISDIR), or
// when a stop signal (stop_signal.h) broke off the wait of an open that waits (a FIFO without
// its other end); errno then tells why.
int open_file(const char* path, int flags, struct stat& info);

// Opens a file of a fixed name in a folder others may write to (the capture file), for adding at
// its end (O_APPEND), never emptying it. A missing file is created (O_EXCL); one that another
// process made a moment before is taken as existing. A symbolic link is followed only when it
// belongs to the user running the program (the effective user id), so that a link planted by
// someone else never points the writes at a file of theirs choosing; its target is opened by the
// name the link held when it was checked, not by the link again, and made when missing. path
// names a file of the current folder (no slash), against which a relative target is taken. An
// existing file without any write permission bit is not opened, even by a user whom the system
// would let write. Returns the descriptor (created tells whether this call made the file), or -1 as
// open_file does.
int open_shared_name_for_append(const char* path, bool& created, struct stat& info);

}  // namespace quarl
