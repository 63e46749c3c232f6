#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "output/written_file.h"

namespace quarl {

class Console;
class DosTextReader;

// Opens the capture file once a run (nothing when it is open already): an existing quarl.cap
// that may be read and written is added to, with an appending header; otherwise a new one is
// created with a file banner; it is never emptied, and a link of that name is followed only when
// it is the user's own. On failure report_capture_error reports it and no capture file is open for
// the rest of the run. The input's buffer is taken first, and the input is never read past what the
// capture file held before this run, should the two be one file.
void open_capture_file(WrittenFile& file, DosTextReader& input, Console& con);

// Makes ready now what open_capture_file needs when the first K press of the scan calls it, so that
// the scan allocates nothing: the local time zone, for the appending header of an existing capture
// file, and the file's buffer. Nothing to do when no key can open the capture file in this run
// (a quiet run, output mode, capture requested already).
void ready_capture_file_for_keys(WrittenFile& file, const Settings& settings,
                                 const Toggles& toggles);

// Reports a failed capture opening at the cursor: "io error: QUARL.CAP ", a wait for one key
// (discarded; of a two-code key only the 0 is taken), then "\r- more -" over the same row and
// the rest of the row cleared. The run goes on.
void report_capture_error(Console& con);

}  // namespace quarl
