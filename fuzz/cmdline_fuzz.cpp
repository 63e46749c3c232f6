// libFuzzer target: parse_args over random argument vectors. The input is split at its NUL bytes
// into the arguments after the program's name, empty ones too, with bytes of any other value in
// them. What parse_args does is held against a plain reading of the same arguments (a lone
// --help, -h or --version among them): the exit code, every byte of standard output, the
// settings it gives (values as views of the vector's texts, units of at most 79 characters) and
// the capture file, which the main sequence opens after the walk for /K and is the only file the
// command line may make, in a private directory that is the current one. Any difference aborts.
//
// Built with clang only, by -DQUARL_FUZZ=ON (see fuzz/CMakeLists.txt).

#include <dirent.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cmdline/exit_codes.h"
#include "cmdline/parse_args.h"
#include "cmdline/texts.h"
#include "console/console.h"
#include "fuzz_support.h"
#include "output/capture_file.h"
#include "platform/dos_text_reader.h"
#include "platform/standard_output.h"
#include "support/argument_vector.h"
#include "support/scripted_device.h"

namespace quarl {
namespace {

using fuzz::fail;

// The arguments: the input split at its NUL bytes; an empty input has none.
std::vector<std::string> split_arguments(const std::uint8_t* data, std::size_t size) {
  std::vector<std::string> args;
  if (size == 0) return args;
  args.emplace_back();
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back().push_back(static_cast<char>(data[i]));
    }
  }
  return args;
}

std::string formatted(const char* format, const std::string& text) {
  const int length = std::snprintf(nullptr, 0, format, text.c_str());
  std::string result(static_cast<std::size_t>(length) + 1, '\0');
  std::snprintf(result.data(), result.size(), format, text.c_str());
  result.pop_back();
  return result;
}

// What a command line asks for, read from the arguments' texts.
struct Expected {
  int code = exit_ok;
  std::string output;  // all of standard output
  std::optional<std::string> ip, op, sp1, sp2, np;
  bool Case = false, q = false, pause = false, lnum = false, whole = false, ofile = false,
       afile = false, neg = false;
  bool asked_capture = false;  // a /K anywhere
  bool capture = false;        // quarl.cap is opened: /K, and neither /O nor /A anywhere
  bool negsrch = false;
};

Expected& usage(Expected& e) {
  e.code = exit_usage;
  e.output = program_banner() + "\n" + usage_text + "\n";
  return e;
}

Expected& syntax_error(Expected& e, const std::vector<std::string>& args, const std::string& arg) {
  e.code = exit_syntax;
  e.output = formatted(syntax_error_head, program_banner());
  for (const std::string& each : args)
    e.output += each + " ";
  e.output += formatted(syntax_error_tail, arg);
  return e;
}

Expected& refused(Expected& e, const char* message, const std::string& arg) {
  e.code = exit_usage;
  e.output = formatted(message, arg);
  return e;
}

char upper(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Takes one accepted switch into e; false for a letter that is no switch.
bool take_switch(Expected& e, char letter, const std::string& value) {
  switch (letter) {
    case 'C':
      e.Case = true;
      return true;
    case 'Q':
      e.q = true;
      return true;
    case 'P':
      e.pause = true;
      return true;
    case 'L':
      e.lnum = true;
      return true;
    case 'W':
      e.whole = true;
      return true;
    case 'K':
      e.asked_capture = true;
      return true;
    case 'A':
      e.afile = true;
      e.op = value;
      return true;
    case 'O':
      e.ofile = true;
      e.op = value;
      return true;
    case 'I':
      e.ip = value;
      return true;
    case 'N':
      e.neg = true;
      e.np = value;
      return true;
    case 'S':
      (e.sp1 ? e.sp2 : e.sp1) = value;
      return true;
    default:
      return false;
  }
}

// A lone --help or -h gives the full usage, a lone --version the version, with code 0.
bool answers_alone(Expected& e, const std::vector<std::string>& args) {
  if (args.size() != 1) return false;
  if (args[0] == "--help" || args[0] == "-h") {
    e.output = help_text;
  } else if (args[0] == "--version") {
    e.output = version_text();
  } else {
    return false;
  }
  e.code = exit_ok;
  return true;
}

Expected expected_outcome(const std::vector<std::string>& args) {
  Expected e;
  if (answers_alone(e, args)) return e;
  if (args.size() < 2) return usage(e);
  for (const std::string& arg : args) {
    if ((!arg.empty() && arg[0] == '?') || (arg.size() > 1 && arg[1] == '?')) return usage(e);
    if (arg.empty() || (arg[0] != '/' && arg[0] != '-')) return syntax_error(e, args, arg);
    const char letter = arg.size() > 1 ? upper(arg[1]) : '\0';
    const std::string value = arg.size() > 2 ? arg.substr(2) : std::string();
    if ((letter == 'S' || letter == 'N') && value.size() > 79) {
      return refused(e, unit_too_long_message, arg);
    }
    if (!take_switch(e, letter, value)) return refused(e, illegal_switch_message, arg);
  }
  e.capture = e.asked_capture && !e.ofile && !e.afile;
  if (!e.ip) {
    e.code = exit_no_input_name;
    e.output = std::string(no_input_name_message) + usage_text + "\n";
    return e;
  }
  e.negsrch = e.neg && !e.sp1;
  if (!e.sp1 && !e.negsrch) {
    e.code = exit_no_search_unit;
    e.output = std::string(no_search_unit_message) + usage_text + "\n";
  }
  return e;
}

// A value parse_args gave: present as expected, equal to it, and a view of the text behind the
// switch letter of one of the arguments.
void check_value(const char* name, const std::optional<std::string_view>& value,
                 const std::optional<std::string>& expected, char** argv, int argc) {
  if (value.has_value() != expected.has_value()) fail(std::string(name) + " present or absent");
  if (!value) return;
  if (*expected != *value) fail(std::string(name) + " holds another text");
  for (int i = 1; i < argc; ++i)
    if (value->data() == argv[i] + 2 && value->size() == std::strlen(argv[i] + 2)) return;
  fail(std::string(name) + " is not the text of an argument");
}

void check_length(const char* name, const std::optional<std::string_view>& unit) {
  if (unit && unit->size() > unit_length_limit) fail(std::string(name) + " is over 79");
}

void check_flag(const char* name, bool flag, bool expected) {
  if (flag != expected) fail(std::string("flag ") + name);
}

void check_settings(const Settings& settings, const Expected& e, char** argv, int argc) {
  check_value("input", settings.input_name, e.ip, argv, argc);
  check_value("output", settings.output_name, e.op, argv, argc);
  check_value("unit 1", settings.first_unit, e.sp1, argv, argc);
  check_value("unit 2", settings.second_unit, e.sp2, argv, argc);
  check_value("exclusion", settings.exclusion_unit, e.np, argv, argc);
  check_length("unit 1", settings.first_unit);
  check_length("unit 2", settings.second_unit);
  check_length("exclusion", settings.exclusion_unit);
  check_flag("case", settings.case_sensitive, e.Case);
  check_flag("quiet", settings.quiet, e.q);
  check_flag("paging", settings.paging, e.pause);
  check_flag("line numbers", settings.line_numbers, e.lnum);
  check_flag("whole words", settings.whole_words, e.whole);
  check_flag("create", settings.create_output, e.ofile);
  check_flag("append", settings.append_output, e.afile);
  check_flag("exclusion only", settings.exclusion_only(), e.negsrch);
  check_flag("capture", settings.capture, e.capture);
}

// The names in the current directory, but . and ..
std::vector<std::string> directory_entries() {
  std::vector<std::string> names;
  DIR* dir = opendir(".");
  if (dir == nullptr) fail("cannot read the private directory");
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  return names;
}

// Only the capture file may be made, and only when the command line asks for it; it begins
// with its file banner, since no capture file was there before.
void check_files(const Expected& e) {
  const std::vector<std::string> names = directory_entries();
  const std::vector<std::string> expected =
      e.capture ? std::vector<std::string>{capture_file_name} : std::vector<std::string>{};
  if (names != expected) fail("parse_args made files it should not, or no capture file");
  if (e.capture && fuzz::file_bytes(capture_file_name).rfind("\r\n ,+'''+, Quarl", 0) != 0) {
    fail("the capture file does not begin with its banner");
  }
  std::remove(capture_file_name);
}

}  // namespace
}  // namespace quarl

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace quarl;
  const std::vector<std::string> args = split_arguments(data, size);
  const Expected expected = expected_outcome(args);
  fuzz::InPrivateDirectory in_private_directory;

  run_test::ArgumentVector argv(args);
  ScriptedDevice device;  // no key queued: a wait for one would be a fault
  Console con(device);
  StandardOutput out;
  // The front of the main sequence: the walk, the capture file of /K, the checks.
  const ParsedArgs parsed = parse_args(out, argv.argc(), argv.argv());
  WrittenFile file;
  DosTextReader input;
  int code = parsed.exit_code.value_or(exit_ok);
  if (!parsed.exit_code) {
    if (parsed.settings.capture) open_capture_file(file, input, con);
    code = check_required_switches(parsed.settings, out).value_or(exit_ok);
  }

  if (code != expected.code) fail("exit code " + std::to_string(code));
  if (out.captured() != expected.output) fail("standard output");
  if (con.used()) fail("the command line wrote on the console");
  if (file.capture_open != expected.capture) fail("capture file opened or not");
  // An answered --help or --version leaves no settings to look at.
  if (code == exit_ok && !parsed.exit_code) {
    check_settings(parsed.settings, expected, argv.argv(), argv.argc());
  }
  file.writer.close();
  check_files(expected);
  return 0;
}
