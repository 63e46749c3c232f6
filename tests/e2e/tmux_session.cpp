#include "tmux_session.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quarl::e2e {
namespace {

// The tmux that this build folder was configured with, or nothing when it found none.
#ifdef QUARL_TMUX
constexpr char tmux_program[] = QUARL_TMUX;
#else
constexpr char tmux_program[] = "";
#endif

// A file that is missing or can't be opened reads as an empty string, which lets wait_for_status
// poll for one not made yet.
std::string read_whole_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start of caught_up's mark, the pane's path it sets; the mark's number follows it.
constexpr std::string_view mark_start = "quarl-test-caught-up-";
// The bytes that write a mark, an OSC 7 ended by BEL.
std::string mark_sequence(const std::string& mark) {
  return "\x1b]7;" + mark + "\x07";
}

// The bytes less every mark_sequence in them.
std::string without_marks(const std::string& bytes) {
  const std::string start = "\x1b]7;" + std::string(mark_start);
  std::string kept;
  std::size_t from = 0;
  for (;;) {
    const std::size_t at = bytes.find(start, from);
    const std::size_t end = at == std::string::npos ? at : bytes.find('\x07', at);
    if (end == std::string::npos) return kept + bytes.substr(from);
    kept += bytes.substr(from, at - from);
    from = end + 1;
  }
}

std::string without_line_end(std::string text) {
  while (!text.empty() && text.back() == '\n')
    text.pop_back();
  return text;
}

}  // namespace

ToolResult run_tool(const std::vector<std::string>& argv) {
  ToolResult result;
  // execvp wants writable char pointers; they point into this copy, which must not change once
  // they are taken.
  std::vector<std::string> store = argv;
  std::vector<char*> pointers;
  for (auto& arg : store)
    pointers.push_back(arg.data());
  pointers.push_back(nullptr);

  int out[2];
  // The close-on-exec flag leaves the program only the copy dup2 makes as descriptor 1. A spare
  // write end in a long-lived child would keep the read loop from seeing end of file.
  if (::pipe2(out, O_CLOEXEC) != 0) return result;
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(out[0]);
    ::close(out[1]);
    return result;
  }
  if (pid == 0) {
    const int null_fd = ::open("/dev/null", O_RDWR);
    if (null_fd < 0 || ::dup2(null_fd, 0) < 0 || ::dup2(out[1], 1) < 0 || ::dup2(null_fd, 2) < 0)
      ::_exit(126);
    ::unsetenv("TMUX");  // a test run inside tmux starts a server of its own all the same
    ::execvp(pointers[0], pointers.data());
    ::_exit(127);
  }
  ::close(out[1]);
  char buffer[4096];
  for (;;) {
    // Reading to end of file comes before waitpid: a child with more output than the pipe holds
    // would otherwise block while the parent waits for it.
    const ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got > 0) {
      result.out.append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      break;
    }
  }
  ::close(out[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // A child ended by a signal keeps exit_code at -1, the same as a failed pipe or fork.
  if (WIFEXITED(status)) result.exit_code = WEXITSTATUS(status);
  return result;
}

bool TmuxSession::available() {
  return tmux_program[0] != '\0';
}

TmuxSession::TmuxSession(const std::filesystem::path& dir, std::string_view shell)
    : dir_(dir), socket_((dir / ".tmux.sock").string()) {
  // The shell runs the program as ./quarl.
  std::error_code ignored;
  std::filesystem::create_symlink(QUARL_BINARY, dir_ / "quarl", ignored);
  // No status line, so that the pane is the whole 80x25 window.
  const std::filesystem::path config = dir_ / ".tmux.conf";
  std::ofstream(config) << "set -g status off\n";
  // The shell's environment leaves out what would change the program's display or keys, and
  // its locale is the common UTF-8 one: a test sets those itself.
  const std::string command_line =
      "exec env -u ENV -u NO_COLOR -u ESCDELAY -u QUARL_CHARSET -u LC_ALL -u LC_CTYPE "
      "LANG=C.UTF-8 PS1='$ ' " +
      std::string(shell);
  if (!available()) return;
  // The session, and the terminal of its pane. A loaded machine may fail tmux's start or drop
  // a command: the start is made again, once the server of the one that failed is ended.
  const bool started = wait_until(
      [&] {
        const ToolResult made = run_tool({tmux_program, "-S", socket_, "-f", config.string(),
                                          "new-session", "-d", "-x", std::to_string(columns), "-y",
                                          std::to_string(rows), "-c", dir_.string(), command_line});
        if (made.exit_code == 0) {
          pane_tty_ = without_line_end(tmux_output({"display-message", "-p", "#{pane_tty}"}));
          if (!pane_tty_.empty()) return true;
        }
        run_tool(command({"kill-server"}));
        return false;
      },
      default_timeout);
  if (!started) return;
  terminal_ = ::open(pane_tty_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ready_ = terminal_ >= 0 && wait_for_prompt();
}

TmuxSession::~TmuxSession() {
  run_tool(command({"kill-server"}));
  if (terminal_ >= 0) ::close(terminal_);
}

std::vector<std::string> TmuxSession::command(std::vector<std::string> args) const {
  args.insert(args.begin(), {tmux_program, "-S", socket_});
  return args;
}

std::string TmuxSession::tmux_output(std::vector<std::string> args) const {
  return run_tool(command(std::move(args))).out;
}

void TmuxSession::type(std::string_view text, bool enter) const {
  // With -l, tmux types the word Enter as five letters; the real key therefore goes in a separate
  // send-keys.
  run_tool(command({"send-keys", "-l", std::string(text)}));
  if (enter) send_keys({"Enter"});
}

void TmuxSession::send_keys(const std::vector<std::string>& keys) const {
  std::vector<std::string> args = {"send-keys"};
  args.insert(args.end(), keys.begin(), keys.end());
  run_tool(command(std::move(args)));
}

bool TmuxSession::kill_pane() const {
  // The last pane gone ends the session and its server, and list-panes then fails. A command
  // that was dropped is given again, once a second.
  auto next_kill = std::chrono::steady_clock::now();
  return wait_until(
      [&] {
        if (std::chrono::steady_clock::now() >= next_kill) {
          run_tool(command({"kill-pane"}));
          next_kill = std::chrono::steady_clock::now() + 1s;
        }
        return run_tool(command({"list-panes"})).exit_code != 0;
      },
      default_timeout);
}

std::string TmuxSession::pane_title() const {
  return without_line_end(tmux_output({"display-message", "-p", "#{pane_title}"}));
}

void TmuxSession::resize(int columns, int rows) const {
  run_tool(command({"resize-window", "-x", std::to_string(columns), "-y", std::to_string(rows)}));
}

void TmuxSession::record_output(const std::filesystem::path& file) const {
  std::filesystem::remove(file);
  const std::filesystem::path done = file.string() + ".done";
  std::filesystem::remove(done);
  recording_ = file;
  // The file is written by cat, and marked done once cat has seen the pipe's end.
  run_tool(
      command({"pipe-pane", "-O", "cat > '" + file.string() + "'; : > '" + done.string() + "'"}));
}

void TmuxSession::stop_recording() const {
  if (recording_.empty()) return;
  caught_up();                       // tmux has read, and so passed on, every byte sent so far
  run_tool(command({"pipe-pane"}));  // no command: the pipe is closed
  const std::filesystem::path done = recording_.string() + ".done";
  if (wait_until([&] { return std::filesystem::exists(done); }, default_timeout)) {
    const std::string bytes = read_whole_file(recording_);
    std::ofstream(recording_, std::ios::binary | std::ios::trunc) << without_marks(bytes);
  }
  recording_.clear();
}

std::string TmuxSession::capture() const {
  return tmux_output({"capture-pane", "-p"});
}

std::string TmuxSession::capture_with_colours() const {
  return tmux_output({"capture-pane", "-p", "-e"});
}

bool TmuxSession::wait_for_text(std::string_view text, std::chrono::milliseconds timeout) const {
  return wait_until([&] { return capture().find(text) != std::string::npos; }, timeout);
}

bool TmuxSession::caught_up() const {
  const std::string mark = std::string(mark_start) + std::to_string(++marks_);
  const std::string sequence = mark_sequence(mark);
  // A terminal whose pane is gone is hung up: a write to it fails, also one of no bytes (EIO). One
  // that has no room for the mark now (EAGAIN, as a pane's new terminal may have a moment) is
  // written to again.
  std::string_view left = sequence;
  wait_until(
      [&] {
        const ssize_t done = ::write(terminal_, left.data(), left.size());
        if (done > 0) left.remove_prefix(static_cast<std::size_t>(done));
        return left.empty() || (done < 0 && errno != EAGAIN && errno != EINTR);
      },
      default_timeout);
  if (!left.empty()) return false;
  bool gone = false;
  const bool seen = wait_until(
      [&] {
        const ToolResult path = run_tool(command({"display-message", "-p", "#{pane_path}"}));
        if (path.exit_code == 0) return without_line_end(path.out) == mark;
        // A command a loaded machine dropped is given again, while the pane is there.
        gone = ::write(terminal_, "", 0) < 0;
        return gone;
      },
      default_timeout);
  return seen && !gone;
}

bool TmuxSession::wait_for_prompt() const {
  if (!caught_up()) return false;
  // The prompt "$ " is the last the screen shows: it starts the cursor's row, and the cursor
  // stands just after it (what stood in the row before may still show after the prompt).
  return wait_until(
      [&] {
        const std::string cursor =
            tmux_output({"display-message", "-p", "#{cursor_x} #{cursor_y}"});
        int x = -1;
        int y = -1;
        if (std::sscanf(cursor.c_str(), "%d %d", &x, &y) != 2 || x != 2 || y < 0) return false;
        const std::vector<std::string> shown = screen_rows(capture());
        return static_cast<std::size_t>(y) < shown.size() &&
               (shown[y] == "$" || shown[y].starts_with("$ "));
      },
      default_timeout);
}

std::optional<int> TmuxSession::run(std::string_view command_line,
                                    std::chrono::milliseconds timeout) {
  const std::string status_file = ".status-" + std::to_string(++runs_);
  type(std::string(command_line) + "; echo $? > " + status_file);
  const std::optional<int> status = wait_for_status(status_file, timeout);
  if (status) wait_for_prompt();
  return status;
}

std::optional<int> TmuxSession::wait_for_status(const std::string& name,
                                                std::chrono::milliseconds timeout) const {
  const std::filesystem::path path = dir_ / name;
  std::string text;
  // The shell writes the number and a newline; a file without the newline is still being
  // written.
  const bool written = wait_until(
      [&] {
        text = read_whole_file(path);
        return !text.empty() && text.back() == '\n';
      },
      timeout);
  if (!written) return std::nullopt;
  caught_up();  // what the command drew before the shell wrote the file is on the screen
  return std::stoi(text);
}

std::string TmuxSession::stty_settings() {
  // run() raises runs_ itself, so the + 1 pairs .stty-1 with .status-1. The status is written
  // after stty has ended, so the file is complete when read.
  const std::string file = ".stty-" + std::to_string(runs_ + 1);
  if (!run("stty -g > " + file)) return "(stty did not run)";
  return read_whole_file(dir_ / file);
}

std::optional<struct termios> TmuxSession::pane_settings() const {
  struct termios settings;
  std::memset(&settings, 0, sizeof settings);
  if (::tcgetattr(terminal_, &settings) != 0) return std::nullopt;
  return settings;
}

bool TmuxSession::wait_for_canonical(bool canonical, std::chrono::milliseconds timeout) const {
  return wait_until(
      [&] {
        const auto settings = pane_settings();
        // Settings that can't be read match neither mode, so polling goes on.
        return settings && ((settings->c_lflag & ICANON) != 0) == canonical;
      },
      timeout);
}

std::vector<std::string> screen_rows(const std::string& screen) {
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < screen.size()) {
    const std::size_t end = screen.find('\n', start);
    // Without a final newline end is npos, and substr cuts the huge count to what is left.
    rows.push_back(screen.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  // "a\nb\n" gives "a", "b" and 23 empty rows; rows past the 25th are dropped.
  rows.resize(TmuxSession::rows);
  return rows;
}

}  // namespace quarl::e2e
