#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarl {

// A search unit or exclusion unit has at most this many characters.
inline constexpr std::size_t unit_length_limit = 79;

// The file name that stands for standard input or standard output.
inline constexpr std::string_view standard_stream_name = "-";

// What the command line asks for, as typed. The values are texts of the argument vector, which
// outlives the run and is never written to. An absent value (its switch was not given) is told
// apart from an empty one (the switch with nothing after its letter).
struct Settings {
  std::optional<std::string_view> input_name;      // /I
  std::optional<std::string_view> output_name;     // /O or /A: the later of the two gives it
  std::optional<std::string_view> first_unit;      // the first /S
  std::optional<std::string_view> second_unit;     // the last /S after the first
  std::optional<std::string_view> exclusion_unit;  // /N
  bool create_output = false;                      // /O: the output file is created afresh
  bool append_output = false;                      // /A: the output file is added to
  bool capture = false;                            // /K, void when /O or /A is given
  bool quiet = false;                              // /Q: no screen display
  bool case_sensitive = false;                     // /C
  bool paging = false;                             // /P
  bool line_numbers = false;                       // /L
  bool whole_words = false;                        // /W

  // Matched lines go to the output or append file (and the K key suspends them).
  bool output_mode() const { return create_output || append_output; }
  // /N without /S: every line without the exclusion unit is reported.
  bool exclusion_only() const { return exclusion_unit.has_value() && !first_unit.has_value(); }
  // "-" as the name of the input (/I-) or the output (/O-, /A-) stands for standard input or
  // standard output.
  bool reads_standard_input() const { return input_name == standard_stream_name; }
  bool writes_standard_output() const {
    return output_mode() && output_name == standard_stream_name;
  }
  // A quiet run that writes no file would show and write nothing.
  bool nothing_to_do() const { return quiet && !output_mode() && !capture; }
};

// An absent value reads as the empty text.
inline std::string_view text_or_empty(const std::optional<std::string_view>& value) {
  return value.value_or(std::string_view());
}

}  // namespace quarl
