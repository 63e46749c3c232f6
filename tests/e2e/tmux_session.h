#pragma once

// A real terminal for end-to-end tests: a tmux server of its own, on a socket in the test's
// directory (so that nothing is left in tmux's socket folder), with one detached 80x25
// session running an interactive sh (job control on, no line editing, prompt "$ "), or another
// interactive shell with that prompt, in that directory. Commands are typed into it, keys sent,
// and the screen read back, with colours if asked. Every wait is a bounded poll for what the
// test can observe: nothing races the program.
//
// tmux reads what the pane's programs write a moment after they write it, and later still on a
// busy machine: a file the shell wrote after a command ended (its exit status) can be there
// before the screen shows what the command drew. The session therefore brings the screen up to
// date (caught_up) before it says that a command ended, and run waits for the shell's prompt
// after the command, so that what a test reads then is the screen the command left.

#include <termios.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/waits.h"

namespace quarl::e2e {

using namespace std::chrono_literals;
using test_waits::wait_until;

// The rows of a captured screen, always TmuxSession::rows of them (missing ones empty).
std::vector<std::string> screen_rows(const std::string& screen);

class TmuxSession {
 public:
  static constexpr int columns = 80;
  static constexpr int rows = 25;
  // How long a wait for the screen, a file or the terminal's settings lasts before the test takes
  // it for a hang.
  static constexpr std::chrono::milliseconds default_timeout = test_waits::hang_timeout;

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
  // stop_recording (tmux's pipe-pane); the file is complete once stop_recording returns, and
  // holds none of caught_up's marks.
  void record_output(const std::filesystem::path& file) const;
  void stop_recording() const;

  // The whole 80x25 screen, one line per row (trailing blanks cut, as tmux gives it).
  std::string capture() const;
  // The same with the SGR sequences of the colours in it.
  std::string capture_with_colours() const;
  // Waits until the screen shows text somewhere. Text that the screen showed already before the
  // event waited for (a `- more -` left by the run before) is found at once: the screen is to be
  // cleared first (run("clear")).
  bool wait_for_text(std::string_view text,
                     std::chrono::milliseconds timeout = default_timeout) const;
  // Waits until the screen shows every byte the pane's programs have written so far: a mark
  // that changes nothing on the screen (an OSC 7, which only sets the pane's path) is written
  // to the pane's terminal after them, and tmux, which reads the pane's bytes in order, has
  // read everything before it once its path is the mark's. False when the pane is gone.
  bool caught_up() const;
  // Waits until the screen is up to date (caught_up) and the shell's prompt, with the cursor
  // after it, ends what it shows.
  bool wait_for_prompt() const;

  // Runs a command line in the shell and waits for it to end and for the shell's prompt after
  // it: its exit status, or nothing when it did not end in time.
  std::optional<int> run(std::string_view command_line,
                         std::chrono::milliseconds timeout = default_timeout);
  // Waits for the exit status that the shell wrote to file name (in the directory), as
  // "command; echo $? > name" does, and for the screen to show what was drawn before it (while
  // the pane is there).
  std::optional<int> wait_for_status(const std::string& name,
                                     std::chrono::milliseconds timeout = default_timeout) const;
  // What `stty -g` shows in the shell now.
  std::string stty_settings();

  // The pane's terminal device (its path names it while the session lives) and its settings
  // now, read from outside (the whole structure zeroed first, so that two compare byte for
  // byte); nothing when they cannot be read.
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
  mutable int marks_ = 0;                    // caught_up's marks written
  std::string pane_tty_;
  // The pane's terminal, held open while the session lives (never read: its input is the
  // shell's), so that its number cannot be given to another terminal meanwhile, whose path
  // would then reach that one; caught_up writes its marks to it.
  int terminal_ = -1;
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
