#include "run_program.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <system_error>

#include <gtest/gtest.h>

#ifndef QUARL_BINARY
#error "QUARL_BINARY must name the built program"
#endif

namespace quarl::e2e {

namespace {

// Setting -1 makes a second call harmless: the closed number may by then belong to another file.
void close_fd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

}  // namespace

RunResult run_program(const std::vector<std::string>& args, const std::filesystem::path& dir,
                      int timeout_seconds, std::uint64_t file_size_limit) {
  StartOptions options;
  options.file_size_limit = file_size_limit;
  return StartedProgram(args, dir, options).wait(timeout_seconds);
}

StartedProgram::StartedProgram(const std::vector<std::string>& args,
                               const std::filesystem::path& dir, const StartOptions& options) {
  // Everything the child needs is made before the fork: after it, only plain system calls.
  std::vector<std::string> store;
  store.reserve(args.size() + 1);
  store.emplace_back("quarl");
  store.insert(store.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : store)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  const std::string binary = options.program.empty() ? QUARL_BINARY : options.program;
  const std::string cwd = dir.string();
  sigset_t none;
  sigemptyset(&none);
  const rlim_t size_limit = static_cast<rlim_t>(options.file_size_limit);
  const rlim_t address_limit = static_cast<rlim_t>(options.address_space_limit);
  // The program's environment is this process's, less what the options set themselves and what
  // would change how it draws and reads keys: on its terminal it draws as on a common one, in
  // the common UTF-8 locale, whatever the environment of the test run says (no TERM in CI,
  // NO_COLOR, ESCDELAY or a locale of the developer's). A variable of the options replaces one
  // of the same name.
  std::vector<std::string> environment_store;
  const auto set_here = [&](std::string_view variable) {
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name == "NO_COLOR" || name == "ESCDELAY" || name == "QUARL_CHARSET") return true;
    if (name == "LC_ALL" || name == "LC_CTYPE" || name == "LANG") return true;
    if (name == "TERM" && !options.terminal.empty()) return true;
    for (const std::string& given : options.environment)
      if (given.substr(0, given.find('=')) == name) return true;
    return false;
  };
  for (char** variable = environ; *variable != nullptr; ++variable)
    if (!set_here(*variable)) environment_store.emplace_back(*variable);
  if (!options.terminal.empty()) environment_store.emplace_back("TERM=xterm");
  const bool locale_given =
      std::any_of(options.environment.begin(), options.environment.end(),
                  [](const std::string& given) { return given.rfind("LANG=", 0) == 0; });
  if (!locale_given) environment_store.emplace_back("LANG=C.UTF-8");
  environment_store.insert(environment_store.end(), options.environment.begin(),
                           options.environment.end());
  std::vector<char*> envp;
  for (auto& variable : environment_store)
    envp.push_back(variable.data());
  envp.push_back(nullptr);

  int in_pipe[2] = {-1, -1};
  if (options.input && ::pipe2(in_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    return;
  }
  int out_pipe[2] = {-1, -1};
  int err_pipe[2] = {-1, -1};
  if (::pipe2(out_pipe, O_CLOEXEC) != 0 || ::pipe2(err_pipe, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe2 failed";
    for (int* fd : {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1]})
      close_fd(*fd);
    return;
  }

  pid_ = ::fork();
  if (pid_ < 0) {
    ADD_FAILURE() << "fork failed";
    for (int* fd :
         {&in_pipe[0], &in_pipe[1], &out_pipe[0], &out_pipe[1], &err_pipe[0], &err_pipe[1]})
      close_fd(*fd);
    return;
  }
  if (pid_ == 0) {
    ::setsid();
    // The session leader's first terminal opened becomes its controlling terminal.
    if (!options.terminal.empty() && ::open(options.terminal.c_str(), O_RDWR) < 0) ::_exit(126);
    if (::chdir(cwd.c_str()) != 0) ::_exit(126);
    int in = -1;
    if (options.input) {
      in = in_pipe[0];
    } else if (!options.standard_input.empty()) {
      // Not waiting for a FIFO's writer: standard output may be that writer.
      in = ::open(options.standard_input.c_str(), O_RDONLY | O_NONBLOCK);
      if (in >= 0 && ::fcntl(in, F_SETFL, 0) != 0) ::_exit(126);
    } else {
      in = ::open("/dev/null", O_RDONLY);
    }
    if (in < 0 || ::dup2(in, 0) < 0) ::_exit(126);
    if (::dup2(out_pipe[1], 1) < 0 || ::dup2(err_pipe[1], 2) < 0) ::_exit(126);
    if (!options.standard_output.empty()) {
      const int out = ::open(options.standard_output.c_str(), O_WRONLY);
      if (out < 0 || ::dup2(out, 1) < 0) ::_exit(126);
    }
    if (options.standard_output_reader_gone) {
      int gone[2];
      if (::pipe(gone) != 0 || ::dup2(gone[1], 1) < 0) ::_exit(126);
      ::close(gone[0]);
      ::close(gone[1]);
    }
    if (options.close_standard_input) ::close(0);
    if (options.close_standard_output) ::close(1);
    struct rlimit limit = {size_limit, size_limit};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    if (options.gid >= 0 && (::setgroups(0, nullptr) != 0 || ::setgid(options.gid) != 0)) {
      ::_exit(126);
    }
    if (options.uid >= 0 && ::setuid(options.uid) != 0) ::_exit(126);
    // The program meets signals, a reader that went away and a full file system with the
    // dispositions a shell gives it, whatever this test process does with those signals.
    for (const int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGPIPE, SIGXFSZ})
      ::signal(signal_number, SIG_DFL);
    for (const int signal_number : options.ignored_signals)
      ::signal(signal_number, SIG_IGN);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Last: the address space the test process itself needs before the exec does not count.
    if (address_limit != 0) {
      struct rlimit address = {address_limit, address_limit};
      ::setrlimit(RLIMIT_AS, &address);
    }
    ::execve(binary.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }

  close_fd(out_pipe[1]);
  close_fd(err_pipe[1]);
  out_fd_ = out_pipe[0];
  err_fd_ = err_pipe[0];
  if (options.input) {
    close_fd(in_pipe[0]);
    ::signal(SIGPIPE, SIG_IGN);  // a program that ends before it read everything
    feeder_ = std::thread([bytes = *options.input, fd = in_pipe[1]]() mutable {
      std::string_view left = bytes;
      while (!left.empty()) {
        const ssize_t done = ::write(fd, left.data(), left.size());
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) break;
        left.remove_prefix(static_cast<std::size_t>(done));
      }
      ::close(fd);
    });
  }
}

StartedProgram::~StartedProgram() {
  // A timeout of 0 has already passed, so a program with an output pipe still open is killed at
  // once.
  if (pid_ > 0) wait(0);
  if (feeder_.joinable()) feeder_.join();
}

// Reads both streams in turn, since a program blocked on a full pipe would never end. A later call
// finds no child and no pipes, and returns an empty result.
RunResult StartedProgram::wait(int timeout_seconds) {
  RunResult result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout_seconds);
  int fds[2] = {out_fd_, err_fd_};
  std::string* sinks[2] = {&result.out, &result.err};
  char buffer[65536];
  while (fds[0] >= 0 || fds[1] >= 0) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      // The killed child is still reaped below, so a timed-out run normally shows SIGKILL as its
      // signal too.
      result.timed_out = true;
      if (pid_ > 0) ::kill(pid_, SIGKILL);
      break;
    }
    struct pollfd polls[2];
    // poll passes over a stream already closed, its descriptor being -1. The zeroed `revents` make
    // an interrupted poll look like one with nothing to read.
    for (int i = 0; i < 2; ++i)
      polls[i] = {fds[i], POLLIN, 0};
    const int ready = ::poll(polls, 2, static_cast<int>(std::min<long long>(left.count(), 1000)));
    if (ready < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      if (fds[i] < 0 || (polls[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      // A hang-up can come with bytes still in the pipe, so only a read of 0 or an error closes
      // the stream.
      const ssize_t got = ::read(fds[i], buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        close_fd(fds[i]);
      }
    }
  }
  close_fd(fds[0]);
  close_fd(fds[1]);
  out_fd_ = -1;
  err_fd_ = -1;
  if (pid_ <= 0) return result;

  int status = 0;
  while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
  }
  pid_ = -1;
  // The program's end closed its standard input: the feeder has written everything, or fails.
  if (feeder_.joinable()) feeder_.join();
  if (WIFEXITED(status)) {
    result.exit_code = WEXITSTATUS(status);
  } else if (WIFSIGNALED(status)) {
    result.signal = WTERMSIG(status);
  }
  return result;
}

// Both ends count: 1 to 2 with "\n" gives "cat 1\ncat 2\n"; `from` above `to` gives an empty text.
std::string cat_lines(int from, int to, std::string_view line_end) {
  std::string text;
  for (int i = from; i <= to; ++i) {
    text += "cat " + std::to_string(i);
    text += line_end;
  }
  return text;
}

namespace {

// Whether the user and group uid (with no other groups) may execute the file at path, every
// folder on the way to it included; asked of a child that has become that user.
bool user_can_execute(const std::string& path, int uid) {
  const pid_t child = ::fork();
  if (child < 0) return false;
  if (child == 0) {
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(2);
    ::_exit(::access(path.c_str(), X_OK) == 0 ? 0 : 1);
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

ProgramForUser::ProgramForUser(int uid) {
  ::chmod(folder_.path().c_str(), 0755);
  path_ = folder_.file("quarl");
  std::error_code failed;
  std::filesystem::copy_file(QUARL_BINARY, path_, failed);
  if (failed) {
    reason_ = "cannot copy the program to " + path_ + ": " + failed.message();
  } else if (::chmod(path_.c_str(), 0755) != 0 || !user_can_execute(path_, uid)) {
    reason_ = "user " + std::to_string(uid) + " cannot run a copy of the program in " +
              folder_.path() + " (is the temporary folder out of its reach? TMPDIR)";
  }
}

// {"/Scat", "/Q"} gives "quarl [/Scat] [/Q]"; the brackets make empty arguments and blanks
// visible.
std::string describe(const std::vector<std::string>& args) {
  std::string text = "quarl";
  for (const auto& arg : args)
    text += " [" + arg + "]";
  return text;
}

std::string processor_list(bool all) {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (::sched_getaffinity(0, sizeof set, &set) != 0) return "0";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
    if (!CPU_ISSET(cpu, &set)) continue;
    if (!list.empty()) list += ",";
    list += std::to_string(cpu);
    if (!all) break;
  }
  return list;
}

}  // namespace quarl::e2e
