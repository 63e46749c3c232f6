#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/dos_text_reader.h"
#include "platform/dos_text_writer.h"
#include "platform/tick_clock.h"

namespace quarl {

inline constexpr std::size_t unit_buffer_size = 80;   // a unit of at most 79 characters
inline constexpr std::size_t line_buffer_size = 512;  // one read stores at most 511 bytes
inline constexpr int unit_length_limit = unit_buffer_size - 1;

using Flag = std::uint8_t;  // 0 off, 1 on; keys flip them
using UnitBuffer = char[unit_buffer_size];
using LineBuffer = char[line_buffer_size];

// Everything one run knows, from the command line to the summary. It starts all zero: flags
// off, counters 0, buffers empty, texts absent (nullptr), no files open. Texts point into the
// argument vector, which outlives the run and whose units are folded and blanked in place.
struct RunState {
  // Command-line settings; Case, pause, lnum and whole are flipped by keys during the scan.
  char* ip = nullptr;    // input file name (/I)
  char* op = nullptr;    // output file name (/O or /A; the later of the two wins)
  char* sp1 = nullptr;   // first search unit; once prepared its underscore form, folded unless Case
  char* sp2 = nullptr;   // second search unit (the last /S after the first), prepared alike
  std::int8_t sul1 = 0;  // length of sp1
  std::int8_t sul2 = 0;  // length of sp2
  Flag srch2 = 0;        // a second search unit was given
  char* np = nullptr;    // exclusion unit (/N); once prepared its blank form, folded unless Case
  std::int8_t npl = 0;   // length of np
  Flag neg = 0;          // /N was given
  Flag negsrch = 0;      // exclusion-only mode: /N and no /S
  Flag q = 0;            // quiet: no screen display
  Flag Case = 0;         // case-sensitive comparison
  Flag pause = 0;        // the result pane waits for a key when full
  Flag lnum = 0;         // matches are labelled with their line numbers
  Flag whole = 0;        // a unit counts only where it stands as a whole word
  Flag ofile = 0;        // /O: the output file is created
  Flag afile = 0;        // /A: the output file is appended to
  Flag kfile = 0;        // capture requested (/K, or the first K key outside output mode)

  // Search units in both forms, with copies saved before folding for the case key.
  Flag alt1 = 0;          // sp1 holds an underscore, so p1 holds its blank form
  Flag alt2 = 0;          // the same for sp2 and p2
  std::int8_t usc1 = 0;   // underscores in sp1
  std::int8_t usc2 = 0;   // underscores in sp2
  Flag uline = 0;         // a search unit holds more than one underscore: lines get blanks
  UnitBuffer p1buf = {};  // storage of p1
  char* p1 = nullptr;     // blank form of sp1 as typed; present exactly when alt1
  UnitBuffer p2buf = {};
  char* p2 = nullptr;
  UnitBuffer su1 = {};  // working unit 1: p1 when alt1, else sp1; folded unless Case
  UnitBuffer su2 = {};
  UnitBuffer su1sav = {};
  UnitBuffer su2sav = {};
  UnitBuffer sp1sav = {};
  UnitBuffer sp2sav = {};
  UnitBuffer nsrch = {};  // underscore form of the exclusion unit; folded unless Case
  UnitBuffer nsrchsav = {};
  UnitBuffer npsav = {};

  // Files.
  DosTextReader infp;   // the input file
  DosTextWriter outfp;  // the one file written: output, append or capture file
  Flag kopen = 0;       // the capture file has been opened in this run

  // The current line.
  LineBuffer line = {};         // as read, with its LF when it had one; its text ends at a NUL
  LineBuffer cline = {};        // compare copy: folded unless Case, underscores blanked when uline
  std::size_t line_length = 0;  // bytes of line (and of cline) before the terminating NUL
  int hit1 = 0;  // index in cline of the occurrence of unit 1 that the decision found
  int hit2 = 0;  // the same for unit 2

  // Counters, 64-bit so that a file of more than 2^31 lines is counted right.
  std::int64_t lineno = 0;   // lines read; while a line is handled, its number
  std::int64_t matches = 0;  // accepted matches
  std::int64_t first = 0;    // line number of the first accepted match, 0 while none
  Flag gotfirst = 0;
  std::int64_t last = 0;  // line number of the latest accepted match, 0 while none

  // Display state of the result pane, and the latest key.
  std::int8_t curx = 0;
  std::int8_t cury = 0;
  std::uint8_t key = 0;  // folded to upper case

  // Live toggles.
  Flag kon = 0;            // matched lines are copied to the capture file
  std::int32_t ohold = 0;  // copying to the output or append file is suspended
  Flag brk = 0;            // the user stopped the scan with a key while the display was on

  // Ticks since the run started, for the elapsed time of the summary.
  TickClock clock;

  // Every line goes through the per-line steps of the scan, none through its fast path; for the
  // tests that hold the two against each other.
  Flag plain_scan = 0;
};

// A text that may be absent reads as the empty text.
inline const char* text_or_empty(const char* text) {
  return text ? text : "";
}

}  // namespace quarl
