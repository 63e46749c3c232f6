#include "cmdline/texts.h"

#include "cmdline/notice.h"

namespace quarl {

std::string program_banner() {
  std::string banner = "\nQUARL - Text file string search and copy utility ";
  banner += notice_first;
  banner += '\n';
  banner += notice_second;
  banner += '\n';
  banner.append(65, '\xCD');
  return banner;
}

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

const char illegal_switch_message[] = "\n Error: Illegal switch or operator! (%s) ..\n";
const char unit_too_long_message[] =
    "\n Error: Search unit too long, 79 characters at most! (%s) ..\n";
const char no_input_name_message[] =
    "\n Error: No Input filename specified on command line.\n"
    " Use Quarl /i<InPut_Filename> /s<search_unit>\n";
const char no_search_unit_message[] =
    "\n Error: No search unit specified on command line.\n"
    " Use Quarl /s<search_unit> /i<InPut_Filename>\n";
const char syntax_error_head[] = "%s\n ERROR: Quarl ";
const char syntax_error_tail[] =
    "\n\nCommand syntax error in - %s\nCommand arguments must be preceded by a / or -\n";

}  // namespace quarl
