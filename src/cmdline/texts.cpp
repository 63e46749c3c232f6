/*
 * Holds the fixed wording of the command line's answers and builds the three texts that depend on
 * other parts of the program. The parser writes the usage and help texts as they stand, while the
 * messages with a %s are format strings that take one text each. The banner and the version text
 * share the maker's notice, and the version text ends with the line on decompressors. Each builder
 * returns a fresh string and nothing here changes at run time, so the texts can be asked for in
 * any order.
 */
#include "cmdline/texts.h"

#include "cmdline/notice.h"
#include "cmdline/version.h"
#include "platform/compressed_format.h"
#include "platform/decompressor.h"

namespace quarl {

// The title line is 49 characters plus the 29 of notice_first, 78 in all, so a longer notice soon
// overruns an 80-column line. The missing line feed at the end is left to the caller:
// syntax_error_head brings its own right after the banner.
std::string program_banner() {
  std::string banner = "\nQUARL - Text file string search and copy utility ";
  banner += notice_first;
  banner += '\n';
  banner += notice_second;
  banner += '\n';
  // The count comes before the character; swapped, the call would still compile but repeat 'A'
  // (65). 0xCD is the double line of code page 437 and no complete character in UTF-8.
  banner.append(65, '\xCD');
  return banner;
}

// A const array is private to its source file unless declared extern first, so the include of
// texts.h is what lets other files link to these texts. The errorlevels here stop at 7; help_text
// lists the later ones too.
const char usage_text[] =
    "\n"
    "Usage:  Quarl /s<search_unit> /i<search_file> /o<save_file> /c /q\n"
    "\n"
    "Minimum command line requirement:\n"
    "Quarl /s<search_unit> /i<search_file>\n"
    "\n"
    "Example:\n"
    "Quarl /sMorvain_BBS /s,9600 /Inodelist.273 /oDupe.Lst /C /L /W /P\n"
    "\n"
    "Errorlevel returns:\n"
    " .. 1  insufficient command line arguments or '?'\n"
    " .. 2  missing switch on command line argument(s)\n"
    " .. 3  no input filename on command line\n"
    " .. 4  no search unit on command line\n"
    " .. 5  input filename not found\n"
    " .. 6  unable to create output file in write mode\n"
    " .. 7  unable to create output file in append mode\n"
    "\n"
    "Please read the accompanying documentation for all Quarl features.";

// The numbers are typed by hand: 79 repeats unit_length_limit and the exit statuses repeat
// ExitCode, such as 141 for 128 + 13. A change to either has to be made here as well.
const char help_text[] =
    "Usage: quarl /s<unit> /i<file> [/s<unit2>] [/n<unit>] [/o<file>|/a<file>|/k]\n"
    "             [/c] [/w] [/l] [/p] [/q]\n"
    "       quarl /n<unit> /i<file> [switches]\n"
    "       quarl --help | -h | --version\n"
    "\n"
    "Searches text files for the lines that hold one unit, or two in any order,\n"
    "shows them on a full-screen display and copies them to a file. A switch starts\n"
    "with / or -, its letter may be given in either case, and its value follows the\n"
    "letter without a blank (/sfoo, -Ifile.txt). An underscore in a unit matches an\n"
    "underscore or a blank.\n"
    "\n"
    "Switches:\n"
    "  /s<unit>    search unit, at most 79 characters; a later /s gives unit 2\n"
    "  /i<file>    the input (required): a file, - for standard input, a folder or\n"
    "              a wildcard path (below)\n"
    "  /n<unit>    exclusion unit: lines holding it are left out; alone, all others\n"
    "  /o<file>    output file, created or emptied; /o- writes to standard output\n"
    "  /a<file>    append file, added to at its end or created; /a- adds to stdout\n"
    "  /k          capture: the matches are added to quarl.cap (void with /o or /a)\n"
    "  /c          case-sensitive matching\n"
    "  /w          whole words: no letter or digit just before or after a unit\n"
    "  /l          line numbers: each copied line below its line \"@line: N\"\n"
    "  /p          pause when the result pane is full, at a \"- more -\" prompt\n"
    "  /q          quiet: no display\n"
    "  /?          the short usage text (exit status 1)\n"
    "  --help, -h  this text, alone on the command line\n"
    "  --version   the version, the licence and the decompressors built in, alone\n"
    "\n"
    "Several files: a folder stands for every file below it, a wildcard path for the\n"
    "files it matches, as the shell's wildcards do (* ? [...]; ** alone between two\n"
    "slashes for any depth of folders): quote it for the shell, '/i*.log'. Names\n"
    "beginning with . are passed over unless typed, links to folders are not gone\n"
    "into below a folder, and a binary file (a NUL in its first block) is skipped.\n"
    "The files are read in the byte order of their paths, each with its own footer\n"
    "(I= its name); a file without a match writes nothing, unless no file did.\n"
    "A file that cannot be read is named and the run goes on.\n"
    "\n"
    "Compressed files: a file (standard input, a FIFO, each of several files) that\n"
    "begins as gzip, bzip2, xz or zstd files do is read as the text it decompresses\n"
    "to, whatever its name; streams in a row are one text. A file cut short or\n"
    "damaged is read to where its good bytes end, then named (exit status 9).\n"
    "\n"
    "Keys, while it scans and at the \"- more -\" prompt (in either case):\n"
    "  K           capture on or off; with /o or /a, suspend or resume copying\n"
    "  P           paging on or off (at the prompt: off, and the scan goes on)\n"
    "  C           case-sensitive matching on or off\n"
    "  L           line numbers on or off\n"
    "  W           whole words on or off\n"
    "  Q, X, Esc   stop the run: the summary shows Brk, the footer B=1\n"
    "  other keys  at the prompt: the next page\n"
    "  Fn, arrows  act as the letter of their PC scan code: Left as K, Down as P\n"
    "\n"
    "Exit status:\n"
    "  0       the run ended with its summary, or a quiet run had nothing to write\n"
    "  1       fewer than two arguments, '?', an illegal switch, a unit too long\n"
    "  2       an argument that does not start with / or -\n"
    "  3       no input file name (/i)\n"
    "  4       no search unit (/s) and no exclusion unit (/n)\n"
    "  5       the input file cannot be opened for reading, a folder or wildcard\n"
    "          stands for no file, or one of several files could not be opened\n"
    "  6       the output file cannot be created, or is the input or the display\n"
    "  7       the append file cannot be opened for appending, or is the display\n"
    "  8       a write to the output, append or capture file failed\n"
    "  9       a read of the input (of one of several files) failed, or a\n"
    "          compressed one was cut short, damaged or over a cap on memory\n"
    "  10      not enough memory (several files: the run ended between two files)\n"
    "  11      a write to standard output failed\n"
    "  12      the input is the terminal the keys are read from\n"
    "  128+N   stopped by signal N: 129 SIGHUP, 130 Ctrl-C (SIGINT), 143 SIGTERM\n"
    "  141     standard output's reader has gone (128 + SIGPIPE): ended at once\n"
    "\n"
    "Environment:\n"
    "  TERM           unset, empty or dumb: no display on the terminal, no keys\n"
    "  NO_COLOR       set and not empty: the display uses no colour\n"
    "  ESCDELAY       ms a lone Esc waits to be the Esc key (25 unset, 1000 at most)\n"
    "  QUARL_CHARSET  cp437 or utf-8: how text is shown (unset: locale and input)\n"
    "  LC_ALL         or LC_CTYPE or LANG: the locale, whose character set counts\n"
    "  TZ             the time zone of the appending header's date and time\n"
    "\n"
    "Every file is read and written as DOS text: CR LF line ends, Ctrl-Z ends input.\n"
    "See man quarl for the whole of it.\n";

std::string version_text() {
  std::string text = "quarl ";
  text += release_version;
  text += "\nCopyright ";
  text += notice_first;
  text += ", under the MIT licence\n";
  // decompressors_line returns its text without a line feed, so the one that ends the last line is
  // added after it.
  text += decompressors_line();
  text += '\n';
  return text;
}

// One pass sorts the formats into two comma-separated lists, and an empty library name is what
// marks a format as not built in.
std::string decompressors_line() {
  std::string built, without;
  // This order is the order of the names in both lists. A format missing from these braces would
  // appear in neither, so a new one must be added by hand.
  for (const CompressedFormat format : {CompressedFormat::gzip, CompressedFormat::bzip2,
                                        CompressedFormat::xz, CompressedFormat::zstd}) {
    const std::string library = decompression_library(format);
    // A reference, not a copy: the lines below extend whichever list was chosen. With gzip and xz
    // built in, bzip2 starts the second list and zstd, finding it filled, puts ", " before its
    // name.
    std::string& list = library.empty() ? without : built;
    if (!list.empty()) list += ", ";
    list += format_name(format);
    if (!library.empty()) list += " (" + library + ")";
  }
  std::string line = "Decompressors: " + (built.empty() ? std::string("none") : built);
  // Left out when every format is built in, so the line then ends after the last library.
  if (!without.empty()) line += "; built without " + without;
  return line;
}

const char illegal_switch_message[] = "\n Error: Illegal switch or operator! (%s) ..\n";
// Shown for /s and /n alike: a unit of 79 characters passes, one of 80 is refused.
const char unit_too_long_message[] =
    "\n Error: Search unit too long, 79 characters at most! (%s) ..\n";
// Passed as the value of a "%s", not as a format. The usage text follows and starts with a line
// feed, which leaves an empty line between them.
const char no_input_name_message[] =
    "\n Error: No Input filename specified on command line.\n"
    " Use Quarl /i<InPut_Filename> /s<search_unit>\n";
// Reached only once an input name is present, so a command line lacking both gets the message
// above alone.
const char no_search_unit_message[] =
    "\n Error: No search unit specified on command line.\n"
    " Use Quarl /s<search_unit> /i<InPut_Filename>\n";
// The arguments are echoed right after this, each followed by a blank, so "Quarl " makes them read
// as the command typed: "ERROR: Quarl foo /sx".
const char syntax_error_head[] = "%s\n ERROR: Quarl ";
// Filled with the two arguments joined: "-i" and then "notes.txt" give "-inotes.txt".
const char value_after_blank_hint[] =
    "quarl: a switch's value follows its letter without a blank: %s\n";
const char records_to_standard_output_hint[] =
    "quarl: nothing went to standard output: /o- writes the records there\n";
// The first line feed ends the line of echoed arguments, the second leaves an empty one.
const char syntax_error_tail[] =
    "\n\nCommand syntax error in - %s\nCommand arguments must be preceded by a / or -\n";

}  // namespace quarl
