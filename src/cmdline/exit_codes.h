#pragma once

namespace quarl {

// The program's exit codes.
enum ExitCode : int {
  exit_ok = 0,               // the run ended with its summary, or a quiet run had nothing to do
  exit_usage = 1,            // too few arguments, '?', an illegal switch, a unit too long
  exit_syntax = 2,           // an argument that does not start with '/' or '-'
  exit_no_input_name = 3,    // no /I
  exit_no_search_unit = 4,   // neither /S nor /N
  exit_input_not_found = 5,  // the input file cannot be opened for reading
  exit_cannot_create = 6,    // the /O file cannot be created
  exit_cannot_append = 7,    // the /A file cannot be opened for appending
  exit_write_failed = 8,     // a write to the output, append or capture file failed
  exit_read_failed = 9,      // a read of the input failed
  exit_out_of_memory = 10,   // the memory the run needs could not be had
  exit_stdout_failed = 11,   // a write to standard output failed (the final screen, a message)
  exit_input_is_key_terminal = 12,  // the input is the terminal the keys are read from
  exit_stop_signal_base = 128,      // plus the signal's number: a stop signal ended the run
  // Standard output's reader has gone (128 + SIGPIPE, as that signal's default action gives):
  // the run ended at once, without a message.
  exit_reader_gone = exit_stop_signal_base + 13,
};

// The console's report of a run that could not have the memory it needs (exit_out_of_memory).
inline constexpr char out_of_memory_message[] = "\r\n Error: Not enough memory\n\r";

}  // namespace quarl
