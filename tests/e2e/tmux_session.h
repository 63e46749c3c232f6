#pragma once

// A real terminal for end-to-end tests: a tmux server of its own, on a socket in the test's
// directory (so that nothing is left in tmux's socket folder), with one detached 80x25
// session running an interactive sh (job control on, no line editing, prompt "$ "), or another
// interactive shell with that prompt, in that directory. Commands are typed into it, keys sent,
// and the screen read back, with colours if asked. Every wait is a bounded poll: nothing races
// the program.

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarl::e2e {

using namespace std::chrono_literals;

// Polls predicate every 10 ms until it holds (true) or timeout has passed (false).
bool wait_until(const std::function<bool()>& predicate, std::chrono::milliseconds timeout);

// The rows of a captured screen, always TmuxSession::rows of them (missing ones empty).
std::vector<std::string> screen_rows(const std::string& screen);

class TmuxSession {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  static constexpr std::chrono::milliseconds default_timeout = 20s;

  // True when this build folder was configured with tmux. Without it every test on a real
  // terminal is skipped, and the test tmux_not_found fails, saying why; a tmux found then that
  // does not run now fails each test that starts a session.
  static bool available();

  // A session whose shell starts in dir, where ./quarl is the built program; the server's
  // socket is dir/.tmux.sock, its configuration dir/.tmux.conf. shell is the shell's command
  // line, given to env with the test's environment less the variables that change the
  // program's display or keys, the locale C.UTF-8 and PS1 set; NAME=value words before the
  // program set more.
  explicit TmuxSession(const std::filesystem::path& dir, std::string_view shell = "/bin/sh -i");
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // The session is up and its shell shows its prompt.
  bool ready() const { return ready_; }

  // Types text as it is (no key names), then Enter when enter.
  void type(std::string_view text, bool enter = true) const;
  // Sends keys by tmux's names: "C-c", "C-z", "Escape", "Left", "F9", "Enter".
  void send_keys(const std::vector<std::string>& keys) const;
  // Kills the pane, as closing a terminal window does: its terminal hangs up. True once the
  // pane is seen gone (a loaded machine may drop a tmux command: it is given again).
  bool kill_pane() const;
  // The title the programs in the pane gave it (OSC 0 and 2 sequences).
  std::string pane_title() const;
  // Gives the window (and its pane) another size; the programs in it get SIGWINCH.
  void resize(int columns, int rows) const;

  // Every byte the programs in the pane send to its terminal from now on goes to file, until
  // stop_recording (tmux's pipe-pane); the file is complete once stop_recording returns.
  void record_output(const std::filesystem::path& file) const;
  void stop_recording() const;

  // The whole 80x25 screen, one line per row (trailing blanks cut, as tmux gives it).
  std::string capture() const;
  // The same with the SGR sequences of the colours in it.
  std::string capture_with_colours() const;
  // Waits until the screen shows text somewhere.
  bool wait_for_text(std::string_view text,
                     std::chrono::milliseconds timeout = default_timeout) const;

  // Runs a command line in the shell and waits for it to end: its exit status, or nothing when
  // it did not end in time.
  std::optional<int> run(std::string_view command_line,
                         std::chrono::milliseconds timeout = default_timeout);
  // Waits for the exit status that the shell wrote to file name (in the directory), as
  // "command; echo $? > name" does.
  std::optional<int> wait_for_status(const std::string& name,
                                     std::chrono::milliseconds timeout = default_timeout) const;
  // What `stty -g` shows in the shell now.
  std::string stty_settings();

  // The pane's terminal device and its settings now, read from outside (the whole structure
  // zeroed first, so that two compare byte for byte); nothing when it cannot be read.
  const std::string& pane_tty() const { return pane_tty_; }
  std::optional<struct termios> pane_settings() const;
  // Waits until the pane's settings are (or are not) in canonical mode.
  bool wait_for_canonical(bool canonical,
                          std::chrono::milliseconds timeout = default_timeout) const;

 private:
  std::vector<std::string> command(std::vector<std::string> args) const;
  std::string tmux_output(std::vector<std::string> args) const;

  std::filesystem::path dir_;
  std::string socket_;
  mutable std::filesystem::path recording_;  // the file of record_output, or empty
  std::string pane_tty_;
  bool ready_ = false;
  int runs_ = 0;
};

// Output and exit status of a helper program run with standard input from /dev/null.
struct ToolResult {
  int exit_code = -1;
  std::string out;
};
ToolResult run_tool(const std::vector<std::string>& argv);

}  // namespace quarl::e2e
