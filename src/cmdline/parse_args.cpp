#include "cmdline/parse_args.h"

#include <cstring>
#include <string_view>

#include "cmdline/exit_codes.h"
#include "cmdline/texts.h"
#include "platform/fold.h"
#include "platform/standard_output.h"

namespace quarl {
namespace {

int show_usage(StandardOutput& out) {
  out.line(program_banner());
  out.line(usage_text);
  return exit_usage;
}

// Asked for alone, --help (or -h) writes the full usage and --version the version; both end
// the program with 0. Beside other arguments they are switches of no known letter.
std::optional<int> answer_help_or_version(StandardOutput& out, int argc, const char* const* argv) {
  if (argc != 2) return std::nullopt;
  const std::string_view arg = argv[1];
  if (arg == "--help" || arg == "-h") {
    out.write(help_text);
  } else if (arg == "--version") {
    out.write(version_text());
  } else {
    return std::nullopt;
  }
  return exit_ok;
}

// Only the first two characters are looked at, so "/s?" is a unit made of one "?".
bool asks_for_usage(const char* arg) {
  return arg[0] == '?' || (arg[0] != '\0' && arg[1] == '?');
}

bool has_switch_prefix(const char* arg) {
  return arg[0] == '/' || arg[0] == '-';
}

int report_syntax_error(StandardOutput& out, int argc, const char* const* argv,
                        const char* offending) {
  out.format(syntax_error_head, program_banner().c_str());
  for (int i = 1; i < argc; ++i) {
    out.echo(argv[i]);
    out.write(" ");
  }
  out.format_echoing(syntax_error_tail, offending);
  return exit_syntax;
}

// A unit must fit its 80-byte buffer; a longer one is refused like an illegal switch.
std::optional<int> check_unit_length(StandardOutput& out, const char* arg, std::string_view unit) {
  if (unit.size() <= unit_length_limit) return std::nullopt;
  out.format_echoing(unit_too_long_message, arg);
  return exit_usage;
}

// The first /S gives unit 1, every later one unit 2, so a third replaces the second.
void take_search_unit(Settings& settings, std::string_view value) {
  if (!settings.first_unit) {
    settings.first_unit = value;
  } else {
    settings.second_unit = value;
  }
}

// Applies one switch; every flag is set, never flipped, however often it is given. Returns the
// exit code of an argument that is refused.
std::optional<int> apply_switch(Settings& settings, StandardOutput& out, const char* arg) {
  // The text behind the letter: empty for a two-character argument, and none at all for "/" or
  // "-" alone, whose letter is the terminating NUL.
  const std::string_view value = arg[1] == '\0' ? std::string_view() : std::string_view(arg + 2);
  switch (fold_byte(arg[1])) {
    case 'C':
      settings.case_sensitive = true;
      break;
    case 'Q':
      settings.quiet = true;
      break;
    case 'P':
      settings.paging = true;
      break;
    case 'L':
      settings.line_numbers = true;
      break;
    case 'W':
      settings.whole_words = true;
      break;
    case 'K':
      settings.capture = true;
      break;
    case 'A':
      settings.append_output = true;
      settings.output_name = value;
      break;
    case 'S':
      if (auto refused = check_unit_length(out, arg, value)) return refused;
      take_search_unit(settings, value);
      break;
    case 'I':
      settings.input_name = value;
      break;
    case 'O':
      settings.create_output = true;
      settings.output_name = value;
      break;
    case 'N':
      if (auto refused = check_unit_length(out, arg, value)) return refused;
      settings.exclusion_unit = value;
      break;
    default:
      out.format_echoing(illegal_switch_message, arg);
      return exit_usage;
  }
  return std::nullopt;
}

// The switches whose value follows their letter.
bool takes_value(char letter) {
  const char upper = fold_byte(letter);
  return upper == 'S' || upper == 'I' || upper == 'O' || upper == 'A' || upper == 'N';
}

// A switch letter alone that takes a value ("/i", "-s"): its value was meant to follow.
bool letter_without_its_value(const char* arg) {
  return has_switch_prefix(arg) && arg[1] != '\0' && arg[2] == '\0' && takes_value(arg[1]);
}

// Refused as an illegal switch (a letter of no switch, not a unit too long) or a syntax error.
bool refused_as_no_switch(const char* arg, int code) {
  return code == exit_syntax || (code == exit_usage && !takes_value(arg[1]));
}

// The refused argument at index i is likely the value of a lone letter before it.
std::optional<std::string> value_after_blank(const char* const* argv, int i, int code) {
  if (i < 2 || !letter_without_its_value(argv[i - 1]) || !refused_as_no_switch(argv[i], code))
    return std::nullopt;
  return std::string(argv[i - 1]) + argv[i];
}

}  // namespace

ParsedArgs parse_args(StandardOutput& out, int argc, const char* const* argv) {
  ParsedArgs parsed;
  parsed.exit_code = answer_help_or_version(out, argc, argv);
  if (parsed.exit_code) return parsed;
  if (argc < 3) {
    parsed.exit_code = show_usage(out);
    return parsed;
  }
  Settings& settings = parsed.settings;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (asks_for_usage(arg)) {
      parsed.exit_code = show_usage(out);
      return parsed;
    }
    if (!has_switch_prefix(arg)) {
      parsed.exit_code = report_syntax_error(out, argc, argv, arg);
      parsed.value_after_blank = value_after_blank(argv, i, *parsed.exit_code);
      return parsed;
    }
    parsed.exit_code = apply_switch(settings, out, arg);
    if (parsed.exit_code) {
      parsed.value_after_blank = value_after_blank(argv, i, *parsed.exit_code);
      return parsed;
    }
    // Capture never survives an /O or /A anywhere on the line, before or after the /K.
    if (settings.output_mode()) settings.capture = false;
  }
  return parsed;
}

std::optional<int> check_required_switches(const Settings& settings, StandardOutput& out) {
  if (!settings.input_name) {
    out.format("%s", no_input_name_message);
    out.line(usage_text);
    return exit_no_input_name;
  }
  if (!settings.first_unit && !settings.exclusion_unit) {
    out.format("%s", no_search_unit_message);
    out.line(usage_text);
    return exit_no_search_unit;
  }
  return std::nullopt;
}

}  // namespace quarl
