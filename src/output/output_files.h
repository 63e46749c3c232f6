#pragma once

#include <optional>

#include "cmdline/settings.h"
#include "output/written_file.h"

namespace quarl {

class Console;
class DosTextReader;

// Creates the /O file at path, the output name of settings (emptied when it exists), or takes
// standard output for the name "-", and writes its file banner; takes no memory but the file's
// buffer. A name that reaches the open input, by any path or link, whatever kind of file it is,
// is refused before anything is opened for writing, so that the input is never emptied and the
// run never reads what it writes. On failure "Can't create Output file" goes to the console and
// the exit code 6 is returned (0 when a stop signal broke off the opening: the run ends as
// stopped, with nothing reported). With the display on, the terminal it is drawn on is refused
// as well, with its own message and the same code.
std::optional<int> open_output_file(WrittenFile& file, const Settings& settings, const char* path,
                                    const DosTextReader& input, Console& con);

// Opens the /A file at path for adding at its end (created when missing), or takes standard
// output for the name "-", and writes its appending header; after /O it is the same file, which
// then holds the banner and the header, and nothing is allocated between the two. On failure
// the same messages as for /O, and the exit code 7.
std::optional<int> open_append_file(WrittenFile& file, const Settings& settings, const char* path,
                                    Console& con);

}  // namespace quarl
