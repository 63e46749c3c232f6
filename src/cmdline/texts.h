#pragma once

#include <string>

namespace quarl {

// The program banner: an empty line, the title line with the maker's notice, the notice's
// second line and a rule of 65 double lines (0xCD), without a line feed after the rule.
std::string program_banner();

// The usage text: it begins with a line feed and has none after its last line.
extern const char usage_text[];

// The full usage that --help writes: every switch, key, exit code and environment variable, one
// line each, in plain ASCII; it ends with a line feed.
extern const char help_text[];

// What --version writes: "quarl <release version>", the licence, and the decompressors built
// in, each line ended by a line feed (see decompressors_line).
std::string version_text();

// The formats this build decompresses, each with its library and the version the program runs
// with, and those it was built without: "Decompressors: gzip (zlib 1.2.13), xz (liblzma 5.4.1);
// built without bzip2, zstd", or "Decompressors: none; built without gzip, bzip2, xz, zstd".
std::string decompressors_line();

// Messages written to standard output by the formatted write; each carries its own line feeds.
extern const char illegal_switch_message[];  // %s: the whole argument
extern const char unit_too_long_message[];   // %s: the whole argument
extern const char no_input_name_message[];
extern const char no_search_unit_message[];
extern const char syntax_error_head[];  // %s: the program banner
extern const char syntax_error_tail[];  // %s: the offending argument

// Words on standard error, when it is a terminal, where a habit from other programs fails.
extern const char value_after_blank_hint[];  // %s: the argument as it was likely meant
extern const char records_to_standard_output_hint[];

}  // namespace quarl
