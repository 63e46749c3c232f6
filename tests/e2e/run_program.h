#pragma once

// Running the built program as a subprocess, in a scratch directory (support/test_files.h).

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "support/test_files.h"

namespace quarl::e2e {

// What one run of the program left behind.
struct RunResult {
  int exit_code = -1;      // the exit status when the program exited by itself, else -1
  int signal = 0;          // the signal that ended it, 0 when it exited by itself
  bool timed_out = false;  // it was still running at the time limit and was killed
  std::string out;         // every byte written to standard output
  std::string err;         // every byte written to standard error
};

// Runs the program with `args` (the program name is put in front of them) in `dir`, with
// standard input from /dev/null, in a session of its own so that it has no controlling terminal,
// and with file sizes limited so that a run that writes without end cannot fill the disk (a
// smaller limit stands for a disk that is full after that many bytes). A run that has not ended
// after `timeout_seconds` is killed: by default a minute, which only a run that hangs takes,
// even with the sanitizers on a busy machine.
inline constexpr std::uint64_t default_file_size_limit = 64u * 1024u * 1024u;
inline constexpr int default_run_timeout_seconds = 60;
RunResult run_program(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      int timeout_seconds = default_run_timeout_seconds,
                      std::uint64_t file_size_limit = default_file_size_limit);

struct StartOptions {
  // The signals the program starts with ignored (as nohup leaves SIGHUP); all others start at
  // their default actions, whatever the test process has.
  std::vector<int> ignored_signals;
  // A terminal (a pseudo-terminal's slave) that becomes the controlling terminal of the
  // program's session, of which the program is the leader; none when empty.
  std::string terminal;
  // The largest file the program may write (RLIMIT_FSIZE).
  std::uint64_t file_size_limit = default_file_size_limit;
  // The largest address space the program may have (RLIMIT_AS, as `ulimit -v`); 0 for none.
  std::uint64_t address_space_limit = 0;
  // The user and group the program runs as (with no supplementary groups), when the test runs
  // as root; -1 for the test's own.
  int uid = -1;
  int gid = -1;
  // The program to run instead of the built one (a copy another user can reach); the built
  // one when empty.
  std::string program;
  // Variables added to the program's environment, "NAME=value".
  std::vector<std::string> environment;
  // A file opened for writing as the program's standard output (/dev/full, say) instead of the
  // pipe that RunResult::out collects; none when empty.
  std::string standard_output;
  // Standard input: a pipe that gives these bytes and then its end (a producer), instead of
  // /dev/null; none when unset.
  std::optional<std::string> input;
  // Standard input: a file opened for reading (a FIFO too, whose opening does not wait for a
  // writer), instead of /dev/null; none when empty.
  std::string standard_input;
  // Standard input, standard output left closed when the program starts.
  bool close_standard_input = false;
  bool close_standard_output = false;
  // Standard output: a pipe whose reading end is closed before the program starts (its reader
  // has gone), instead of the pipe that RunResult::out collects.
  bool standard_output_reader_gone = false;
};

// The program started as run_program starts it, going on while the test acts on it.
class StartedProgram {
 public:
  StartedProgram(const std::vector<std::string>& args, const std::filesystem::path& dir,
                 const StartOptions& options = {});
  // A run still going is killed.
  ~StartedProgram();
  StartedProgram(const StartedProgram&) = delete;
  StartedProgram& operator=(const StartedProgram&) = delete;

  pid_t pid() const { return pid_; }
  // Collects its output until it ends; a run that has not ended after timeout_seconds is
  // killed. Call it once.
  RunResult wait(int timeout_seconds = default_run_timeout_seconds);

 private:
  pid_t pid_ = -1;
  int out_fd_ = -1;
  int err_fd_ = -1;
  std::thread feeder_;  // writes StartOptions::input into the program's standard input
};

// An argument vector as a readable label for failure messages: quarl [/Sabc] [/Ix].
std::string describe(const std::vector<std::string>& args);

// Lines "cat <from>" to "cat <to>", each ended by line_end: an input whose every line holds
// the unit "cat", each line told apart by its number.
std::string cat_lines(int from, int to, std::string_view line_end);

// The scratch directories the runs work in, and whole-file reads and writes.
using test_files::read_file;
using test_files::read_file_if_there;
using test_files::TempDir;
using test_files::write_file;

// An unprivileged user and group, for runs in which permission bits count also when the tests
// run as root.
inline constexpr int nobody_uid = 65534;

// A copy of the program in a folder of its own in the temporary folder, for runs as another
// user: the built program may lie where that user cannot reach it (a clone in root's home
// folder, of mode 0700). When the user cannot reach the copy either (the temporary folder is
// out of its reach too), unreachable() says why.
class ProgramForUser {
 public:
  explicit ProgramForUser(int uid);
  const std::string& path() const { return path_; }
  const std::string& unreachable() const { return reason_; }

 private:
  TempDir folder_;
  std::string path_;
  std::string reason_;
};

// The processors this process may run on, as taskset takes them: "3" for the first, "3,5,8"
// for all of them.
std::string processor_list(bool all);

}  // namespace quarl::e2e
