#pragma once

#include <optional>
#include <string>

#include "cmdline/settings.h"

namespace quarl {

class StandardOutput;

// The command line read: its settings, or the exit code of the argument that stopped the walk.
struct ParsedArgs {
  Settings settings;
  std::optional<int> exit_code;
  // When the argument refused as an illegal switch or a syntax error came after a switch letter
  // given alone that takes a value (/i /path, -s GPL): the two as one argument, as they were
  // likely meant (/i/path, -sGPL), for a word that a value follows its letter without a blank.
  std::optional<std::string> value_after_blank;
};

// Walks the arguments after the program's name once, from the first to the last, and turns
// every switch into settings. The first bad argument ends the walk with its message on out and
// its code: 1 for too few arguments, '?', an illegal switch or a unit over 79 characters; 2 for
// an argument without '/' or '-'. A lone --help or -h (the full usage) and a lone --version end
// it with code 0. Opens nothing and writes to nothing but out.
ParsedArgs parse_args(StandardOutput& out, int argc, const char* const* argv);

// The checks that follow the walk (and the opening of the capture file that /K asks for): no
// /I gives code 3, neither /S nor /N code 4, each with its message and the usage text on out.
// Nothing when the command line has both.
std::optional<int> check_required_switches(const Settings& settings, StandardOutput& out);

}  // namespace quarl
