/*
 * Builds the texts that tests compare a run's output with, and brings the changing parts of real
 * output into a fixed form. The builders for standard output end lines in LF, while those for file
 * contents give CR LF, through crlf or by spelling it out. The masks work on the other side of the
 * comparison: they put into the real output the same marks that the expected text carries. Date
 * stamps that mask_run_texts collects have the form stamp_within compares, so a masked stamp can
 * still be checked against the clock.
 */
#include "expected_texts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>

namespace quarl::e2e {

namespace {

// Puts a CR before every LF without looking at what precedes it, so the text passed in must hold
// bare LFs: "a\r\n" would become "a\r\r\n".
std::string crlf(std::string_view text) {
  std::string out;
  for (char ch : text) {
    if (ch == '\n') out += '\r';
    out += ch;
  }
  return out;
}

}  // namespace

std::string program_banner() {
  return "\nQUARL - Text file string search and copy utility " + std::string(notice1) + "\n" +
         std::string(notice2) + "\n" + std::string(65, '\xCD');
}

std::string usage_text() {
  return "\n"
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
}

std::string banner_and_usage() {
  // The first "\n" ends the banner's rule; the one that usage_text starts with then gives an empty
  // line between them.
  return program_banner() + "\n" + usage_text() + "\n";
}

std::string syntax_error_report(const std::vector<std::string>& args, std::string_view bad) {
  std::string out = program_banner() + "\n ERROR: Quarl ";
  // Each argument brings its own trailing space, the last one too: "/Scat" and "foo" give "Quarl
  // /Scat foo " before the line feeds.
  for (const auto& a : args)
    out += a + " ";
  out += "\n\nCommand syntax error in - " + std::string(bad) +
         "\nCommand arguments must be preceded by a / or -\n";
  return out;
}

std::string illegal_switch(std::string_view arg) {
  return "\n Error: Illegal switch or operator! (" + std::string(arg) + ") ..\n";
}

std::string unit_too_long(std::string_view arg) {
  return "\n Error: Search unit too long, 79 characters at most! (" + std::string(arg) + ") ..\n";
}

std::string no_input_report() {
  return "\n Error: No Input filename specified on command line.\n"
         " Use Quarl /i<InPut_Filename> /s<search_unit>\n" +
         usage_text() + "\n";
}

std::string no_unit_report() {
  return "\n Error: No search unit specified on command line.\n"
         " Use Quarl /s<search_unit> /i<InPut_Filename>\n" +
         usage_text() + "\n";
}

std::string console_dump_of_message(std::string_view text) {
  constexpr std::size_t columns = 80;  // a longer text goes on in the next row
  std::string out(1, '\n');
  // The test comes after the body so that an empty text still gives one empty row. A text of 96
  // bytes gives rows of 80 and 16; one of exactly 80 gives a single row with no empty one after
  // it.
  do {
    out.append(text.substr(0, columns));
    out += '\n';
    // The minimum matters on the last row, as remove_prefix must not be given more than the view
    // holds.
    text.remove_prefix(std::min(text.size(), columns));
  } while (!text.empty());
  return out;
}

std::string final_screen_dump(std::string_view command_row, std::string_view status_row1,
                              std::string_view status_row2, const std::vector<std::string>& pane) {
  std::string out = "Quarl/Tamzo v0.4 " + std::string(notice1) + " " + std::string(notice2);
  out += "\n" + std::string(command_row) + "\n" + std::string(status_row1) + "\n" +
         std::string(status_row2) + "\n";
  for (int column = 0; column < 80; ++column)
    out += "\u2550";  // the double line, as UTF-8
  out += '\n';
  for (const std::string& row : pane)
    out += row + '\n';
  return out;
}

std::string mask_elapsed(const std::string& text) {
  // Static, so the pattern is compiled only on the first call.
  static const std::regex elapsed("Scan took [0-9]+ min\\. [0-9]+ sec\\.");
  return std::regex_replace(text, elapsed, std::string(elapsed_mark));
}

std::string file_banner() {
  return crlf("\n ,+'''+, Quarl 0.4 * " + std::string(notice1) + "\n        `+,.,+`  *  " +
              std::string(notice2) + "\n\n");
}

std::string appending_header() {
  // The words before the mark must stay equal to header_start in mask_run_texts, or masked files
  // no longer match this header.
  return crlf("\n** [Appending] ** QUARL " + std::string(stamp_mark) + "\n\n");
}

std::string footer(const std::vector<std::string>& units, const Totals& t) {
  // CR LF is written out here instead of going through crlf, which would double the CRs.
  std::string out = "\r\n";
  for (const auto& u : units)
    out += "\"" + u + "\" ";
  out += "I=" + t.input + " S=" + std::to_string(t.s) + " M=" + std::to_string(t.m) +
         " F=" + std::to_string(t.f) + " E=" + std::to_string(t.e) + " Q=" + std::to_string(t.q) +
         " C=" + std::to_string(t.c) + " L=" + std::to_string(t.l) + " B=" + std::to_string(t.b) +
         " W=" + std::to_string(t.w) + " K=" + std::to_string(t.k) + "\r\n";
  out += std::string(version_mark) + "\r\n" + std::string(80, '\xC4') + "\r\n";
  return out;
}

// Walks the bytes line by line, splitting only at CR LF, and copies each line either masked or as
// it stands. A bare LF does not end a line, so it stays inside the text around it.
std::string mask_run_texts(const std::string& bytes, RunTexts* found) {
  static const std::regex version(
      R"(Quarl 0\.4 (.+) \.\.\. Scan took ([0-9]+) min\. ([0-9]+) sec\.)");
  static const std::regex stamp(
      "(Sun|Mon|Tue|Wed|Thu|Fri|Sat) (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
      "(0[1-9]|[12][0-9]|3[01]) ([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] [0-9]{4}");
  const std::string header_start = "** [Appending] ** QUARL ";
  std::string out;
  std::size_t pos = 0;
  while (pos < bytes.size()) {
    const std::size_t eol = bytes.find("\r\n", pos);
    const std::size_t end = eol == std::string::npos ? bytes.size() : eol;
    std::string line = bytes.substr(pos, end - pos);
    std::smatch m;
    // The prefix test spares most lines the regex. The match must come before the seconds are
    // read, since it fills m: "75 sec." matches the pattern but fails the limit of 60, so that
    // line stays unmasked.
    if (line.starts_with("Quarl 0.4 ") && std::regex_match(line, m, version) &&
        std::stoul(m[3].str()) < 60) {
      // Saved before the next statement overwrites line, which m also points into.
      if (found != nullptr) found->version_lines.push_back(line);
      line = std::string(version_mark);
    } else if (line.starts_with(header_start) && line.size() == header_start.size() + 24) {
      // The length test leaves exactly the 24 characters of a stamp here: 3+1+3+1+2+1+8+1+4, as in
      // "Sun Jan 04 10:20:30 2026".
      const std::string date = line.substr(header_start.size());
      if (std::regex_match(date, stamp)) {
        if (found != nullptr) found->stamps.push_back(date);
        line = header_start + std::string(stamp_mark);
      }
    }
    out += line;
    // The last piece had no CR LF, so none is added; input without anything to mask comes back
    // byte for byte.
    if (eol == std::string::npos) break;
    out += "\r\n";
    pos = eol + 2;
  }
  return out;
}

bool every_lf_after_cr(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The index test comes first so that an LF at the very start fails without reading before the
    // view. A CR without an LF is accepted, and empty input gives true.
    if (bytes[i] == '\n' && (i == 0 || bytes[i - 1] != '\r')) return false;
  }
  return true;
}

}  // namespace quarl::e2e

namespace quarl::e2e {

// Formats every second of the range, both ends included, and compares text, so nothing has to be
// parsed. The result depends on the process's time zone, and a range with from after to gives
// false.
bool stamp_within(const std::string& stamp, long long from, long long to) {
  static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  for (long long t = from; t <= to; ++t) {
    const std::time_t when = static_cast<std::time_t>(t);
    std::tm local{};
    if (::localtime_r(&when, &local) == nullptr) continue;
    char text[64];
    // tm_mon and tm_wday count from 0 and so index the tables directly, while tm_year counts from
    // 1900: 126 prints as 2026. Day and time are padded with zeros, as the stamp pattern in
    // mask_run_texts requires.
    std::snprintf(text, sizeof text, "%s %s %02d %02d:%02d:%02d %4d", days[local.tm_wday],
                  months[local.tm_mon], local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  local.tm_year + 1900);
    if (stamp == text) return true;
  }
  return false;
}

}  // namespace quarl::e2e
