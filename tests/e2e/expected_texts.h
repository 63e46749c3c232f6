#pragma once

// The texts the program writes, as the tests expect them byte for byte, and the masking of the
// parts that change from run to run (the elapsed time and the date stamp).

#include <string>
#include <string_view>
#include <vector>

namespace quarl::e2e {

// The maker's notice, first and second line.
inline constexpr std::string_view notice1 = "(c) 2026 The Quarl developers";
inline constexpr std::string_view notice2 = "Free to use, copy and share";

// --- Standard output -------------------------------------------------------------------------

// The program banner as it stands in the usage output and the syntax-error report: it ends on
// its rule of 65 bytes 0xCD, without a line feed of its own.
std::string program_banner();
// The usage text, without a line feed after its last line.
std::string usage_text();
// Banner and usage text, each line-written: what fewer than two arguments or a '?' give.
std::string banner_and_usage();
// The syntax-error report for the arguments `args`, the offending one being `bad`.
std::string syntax_error_report(const std::vector<std::string>& args, std::string_view bad);
// The message for a switch letter that is not known, or for a unit that is too long.
std::string illegal_switch(std::string_view arg);
std::string unit_too_long(std::string_view arg);
// Messages for a missing /I and for neither /S nor /N, each followed by the usage text.
std::string no_input_report();
std::string no_unit_report();

// What the headless console leaves on standard output after a message of the form
// "\r\n text\n\r" written on a fresh console: an empty first row, then the text, in rows of 80
// columns (a long file name goes on in the next row).
std::string console_dump_of_message(std::string_view text);
inline std::string input_not_found_dump(std::string_view name) {
  return console_dump_of_message(" Error: Input filename not found! (" + std::string(name) + ")");
}
inline std::string cant_create_dump(std::string_view name) {
  return console_dump_of_message(" Error: Can't create Output file (" + std::string(name) + ")");
}

// What the headless console leaves on standard output after a run with the display: the title
// row, the command row, the two status rows, the rule row, then the result pane's rows as given
// (screen rows 6 to 23; rows 24 and 25 are blank at the end). Pass the elapsed field as it
// stands after mask_elapsed.
std::string final_screen_dump(std::string_view command_row, std::string_view status_row1,
                              std::string_view status_row2, const std::vector<std::string>& pane);
// The elapsed field's text "Scan took M min. S sec." replaced by elapsed_mark.
inline constexpr std::string_view elapsed_mark = "<elapsed>";
std::string mask_elapsed(const std::string& text);

// --- File contents (every LF of the program's texts written as CR LF) -----------------------

// Stand-ins put in place of the version line's text and of the appending header's date stamp by
// mask_run_texts.
inline constexpr std::string_view version_mark = "<version line>";
inline constexpr std::string_view stamp_mark = "<date stamp>";

std::string file_banner();
std::string appending_header();  // with stamp_mark for the date stamp

struct Totals {
  std::string input;
  long long s = 0, m = 0, f = 0, e = 0;
  int q = 0, c = 0, l = 0, b = 0, w = 0, k = 0;
};
// The footer: leading line end, the quoted units, the fields line, the version line (as
// version_mark), the rule of 80 bytes 0xC4 and the closing line end.
std::string footer(const std::vector<std::string>& units, const Totals& totals);

// The run-dependent texts found in `bytes`.
struct RunTexts {
  std::vector<std::string> version_lines;  // each the whole line, without its CR LF
  std::vector<std::string> stamps;         // each "Www Mmm dd hh:mm:ss yyyy"
};
// Replaces each version line "Quarl 0.4 <notice> ... Scan took M min. S sec." that begins a line
// and is well formed by version_mark, and the date stamp of each well-formed appending header by
// stamp_mark; what does not have the expected form is left as it is, so comparisons show it.
std::string mask_run_texts(const std::string& bytes, RunTexts* found = nullptr);

// The fields line of the last footer in a file, "I=... K=n", or "<no footer>".
inline std::string totals(const std::string& file) {
  const auto at = file.rfind("I=");
  if (at == std::string::npos) return "<no footer>";
  return file.substr(at, file.find('\r', at) - at);
}

// True when every LF in `bytes` comes right after a CR.
bool every_lf_after_cr(std::string_view bytes);

}  // namespace quarl::e2e

namespace quarl::e2e {

// `args` with /Q added at the end for a quiet run.
inline std::vector<std::string> maybe_quiet(std::vector<std::string> args, bool quiet) {
  if (quiet) args.emplace_back("/Q");
  return args;
}

// True when `stamp` is the local date and time of one of the seconds from `from` to `to`, in the
// form "Www Mmm dd hh:mm:ss yyyy".
bool stamp_within(const std::string& stamp, long long from, long long to);

}  // namespace quarl::e2e
