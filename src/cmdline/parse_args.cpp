#include "cmdline/parse_args.h"

#include <cstring>

#include "cmdline/exit_codes.h"
#include "cmdline/texts.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "output/capture_file.h"
#include "platform/standard_output.h"

namespace quarl {
namespace {

[[noreturn]] void show_usage(StandardOutput& out) {
  out.line(program_banner());
  out.line(usage_text);
  end_program(exit_usage);
}

// Only the first two characters are looked at, so "/s?" is a unit made of one "?".
bool asks_for_usage(const char* arg) {
  return arg[0] == '?' || (arg[0] != '\0' && arg[1] == '?');
}

bool has_switch_prefix(const char* arg) {
  return arg[0] == '/' || arg[0] == '-';
}

[[noreturn]] void report_syntax_error(StandardOutput& out, int argc, char** argv,
                                      const char* offending) {
  out.format(syntax_error_head, program_banner().c_str());
  for (int i = 1; i < argc; ++i) {
    out.echo(argv[i]);
    out.write(" ");
  }
  out.format_echoing(syntax_error_tail, offending);
  end_program(exit_syntax);
}

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// A unit must fit its 80-byte buffer; a longer one is refused like an illegal switch.
std::int8_t unit_length(StandardOutput& out, const char* arg, const char* value) {
  const std::size_t length = std::strlen(value);
  if (length > static_cast<std::size_t>(unit_length_limit)) {
    out.format_echoing(unit_too_long_message, arg);
    end_program(exit_usage);
  }
  return static_cast<std::int8_t>(length);
}

void take_search_unit(RunState& rs, StandardOutput& out, char* arg, char* value) {
  const std::int8_t length = unit_length(out, arg, value);
  if (rs.sp1 == nullptr) {
    rs.sp1 = value;
    rs.sul1 = length;
  } else {
    rs.sp2 = value;
    rs.sul2 = length;
    rs.srch2 = 1;
  }
}

// Applies one switch; every flag is set to 1, never toggled, however often it is given.
void apply_switch(RunState& rs, StandardOutput& out, char* arg) {
  char* value = arg + 2;  // the text behind the letter, empty for a two-character argument
  switch (upper_ascii(arg[1])) {
    case 'C':
      rs.Case = 1;
      break;
    case 'Q':
      rs.q = 1;
      break;
    case 'P':
      rs.pause = 1;
      break;
    case 'L':
      rs.lnum = 1;
      break;
    case 'W':
      rs.whole = 1;
      break;
    case 'K':
      rs.kon = rs.kfile = 1;
      break;
    case 'A':
      rs.afile = 1;
      rs.op = value;
      break;
    case 'S':
      take_search_unit(rs, out, arg, value);
      break;
    case 'I':
      rs.ip = value;
      break;
    case 'O':
      rs.op = value;
      rs.ofile = 1;
      break;
    case 'N':
      rs.npl = unit_length(out, arg, value);
      rs.np = value;
      rs.neg = 1;
      break;
    default:
      out.format_echoing(illegal_switch_message, arg);
      end_program(exit_usage);
  }
}

}  // namespace

void parse_args(RunState& rs, Console& con, StandardOutput& out, int argc, char** argv) {
  if (argc < 3) show_usage(out);

  for (int i = 1; i < argc; ++i) {
    char* arg = argv[i];
    if (asks_for_usage(arg)) show_usage(out);
    if (!has_switch_prefix(arg)) report_syntax_error(out, argc, argv, arg);
    apply_switch(rs, out, arg);
    // Capture never survives an /O or /A anywhere on the line, before or after the /K.
    if (rs.ofile || rs.afile) rs.kfile = rs.kon = 0;
  }

  // The capture file opens before the checks below, so a run that fails them has its header.
  if (rs.kfile) opencap(rs, con);

  if (rs.ip == nullptr) {
    out.format("%s", no_input_name_message);
    out.line(usage_text);
    end_program(exit_no_input_name);
  }
  if (rs.neg && rs.sp1 == nullptr) rs.negsrch = 1;
  if (rs.sp1 == nullptr && !rs.negsrch) {
    out.format("%s", no_search_unit_message);
    out.line(usage_text);
    end_program(exit_no_search_unit);
  }
}

}  // namespace quarl
