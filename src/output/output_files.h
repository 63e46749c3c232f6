#pragma once

namespace quarl {

class Console;
struct RunState;

// Creates the /O file (emptied when it exists) as outfp and writes its file banner. A name
// that reaches the input file, by any path or link, is refused before anything is opened for
// writing, so the input is never emptied. On failure: "Can't create Output file" on the
// console and the end of the program with code 6.
void open_output_file(RunState& rs, Console& con);

// Opens the /A file for adding at its end (created when missing) as outfp and writes its
// appending header; after /O it is the same file, which then holds the banner and the header.
// On failure: the same message and code 7.
void open_append_file(RunState& rs, Console& con);

}  // namespace quarl
