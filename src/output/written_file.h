#pragma once

#include <string_view>

#include "platform/dos_text_writer.h"

namespace quarl {

// The capture file's name, in the current directory.
inline constexpr char capture_file_name[] = "quarl.cap";

// The one file a run writes matched lines to: the output file (/O), the append file (/A) or
// the capture file. At most one of them serves a run, since /K is void with /O or /A.
struct WrittenFile {
  DosTextWriter writer;
  bool capture_open = false;  // the capture file has been opened in this run
  // A run over several files wrote a file's footer since the banner or the last appending
  // header: the next file to write anything gets an appending header before it.
  bool appending_header_due = false;
};

}  // namespace quarl
