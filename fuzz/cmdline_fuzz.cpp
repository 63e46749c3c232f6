// libFuzzer target: parse_args over random argument vectors. The input is split at its NUL bytes
// into the arguments after the program's name, empty ones too, with bytes of any other value in
// them. What parse_args does is held against a plain reading of the same arguments: the exit
// code, every byte of standard output, the settings it leaves in RunState (values as pointers
// into the vector, unit lengths of at most 79) and the capture file, the only file it may make,
// in a private directory that is the current one. Any difference aborts.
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

#include "support/argument_vector.h"
#include "cmdline/exit_codes.h"
#include "cmdline/parse_args.h"
#include "cmdline/texts.h"
#include "console/console.h"
#include "support/scripted_device.h"
#include "frame/run_end.h"
#include "frame/run_state.h"
#include "fuzz_support.h"
#include "output/capture_file.h"
#include "platform/standard_output.h"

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
  Flag Case = 0, q = 0, pause = 0, lnum = 0, whole = 0, ofile = 0, afile = 0, neg = 0;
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
      e.Case = 1;
      return true;
    case 'Q':
      e.q = 1;
      return true;
    case 'P':
      e.pause = 1;
      return true;
    case 'L':
      e.lnum = 1;
      return true;
    case 'W':
      e.whole = 1;
      return true;
    case 'K':
      e.asked_capture = true;
      return true;
    case 'A':
      e.afile = 1;
      e.op = value;
      return true;
    case 'O':
      e.ofile = 1;
      e.op = value;
      return true;
    case 'I':
      e.ip = value;
      return true;
    case 'N':
      e.neg = 1;
      e.np = value;
      return true;
    case 'S':
      (e.sp1 ? e.sp2 : e.sp1) = value;
      return true;
    default:
      return false;
  }
}

Expected expected_outcome(const std::vector<std::string>& args) {
  Expected e;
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

// A value parse_args stored: present as expected, equal to it, and a pointer to the text
// behind the switch letter of one of the arguments.
void check_value(const char* name, const char* value, const std::optional<std::string>& expected,
                 char** argv, int argc) {
  if ((value != nullptr) != expected.has_value()) fail(std::string(name) + " present or absent");
  if (value == nullptr) return;
  if (*expected != value) fail(std::string(name) + " holds another text");
  for (int i = 1; i < argc; ++i)
    if (value == argv[i] + 2) return;
  fail(std::string(name) + " does not point into the argument vector");
}

void check_length(const char* name, std::int8_t length, const char* value) {
  const std::size_t actual = value == nullptr ? 0 : std::strlen(value);
  if (length < 0 || length > unit_length_limit || static_cast<std::size_t>(length) != actual) {
    fail(std::string(name) + " is not the unit's length, or over 79");
  }
}

void check_flag(const char* name, Flag flag, bool expected) {
  if (flag != (expected ? 1 : 0)) fail(std::string("flag ") + name);
}

void check_settings(const RunState& rs, const Expected& e, char** argv, int argc) {
  check_value("ip", rs.ip, e.ip, argv, argc);
  check_value("op", rs.op, e.op, argv, argc);
  check_value("sp1", rs.sp1, e.sp1, argv, argc);
  check_value("sp2", rs.sp2, e.sp2, argv, argc);
  check_value("np", rs.np, e.np, argv, argc);
  check_length("sul1", rs.sul1, rs.sp1);
  check_length("sul2", rs.sul2, rs.sp2);
  check_length("npl", rs.npl, rs.np);
  check_flag("srch2", rs.srch2, e.sp2.has_value());
  check_flag("Case", rs.Case, e.Case);
  check_flag("q", rs.q, e.q);
  check_flag("pause", rs.pause, e.pause);
  check_flag("lnum", rs.lnum, e.lnum);
  check_flag("whole", rs.whole, e.whole);
  check_flag("ofile", rs.ofile, e.ofile);
  check_flag("afile", rs.afile, e.afile);
  check_flag("neg", rs.neg, e.neg);
  check_flag("negsrch", rs.negsrch, e.negsrch);
  check_flag("kfile", rs.kfile, e.capture);
  check_flag("kon", rs.kon, e.capture);
  check_flag("kopen", rs.kopen, e.capture);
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
  auto rs = std::make_unique<RunState>();
  int code = exit_ok;
  try {
    parse_args(*rs, con, out, argv.argc(), argv.argv());
  } catch (const RunEnd& end) {
    code = end.code;
  }

  if (code != expected.code) fail("exit code " + std::to_string(code));
  if (out.captured() != expected.output) fail("standard output");
  if (con.used()) fail("parse_args wrote on the console");
  if (code == exit_ok) check_settings(*rs, expected, argv.argv(), argv.argc());
  rs->outfp.close();
  check_files(expected);
  return 0;
}
