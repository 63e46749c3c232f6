#include "console/terminal_signals.h"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "console/terminal_mode.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

volatile std::sig_atomic_t settings_fd = -1;
volatile std::sig_atomic_t have_settings = 0;
struct termios published_settings;
struct termios published_applied;
char leave_bytes[64];
volatile std::sig_atomic_t leave_length = 0;

volatile std::sig_atomic_t continued = 0;
volatile std::sig_atomic_t resized = 0;
volatile std::sig_atomic_t restored_by_stop = 0;

// True while the terminal is in the settings the console put in force; async-signal-safe.
bool applied_settings_in_force(int fd) {
  struct termios now;
  std::memset(&now, 0, sizeof now);
  return ::tcgetattr(fd, &now) == 0 && same_terminal_settings(now, published_applied);
}

// The console's descriptor is non-blocking: a terminal whose output is full a moment is waited
// for, a little; async-signal-safe.
void write_leave_bytes(int fd) {
  const char* bytes = leave_bytes;
  std::size_t length = static_cast<std::size_t>(leave_length);
  for (int tries = 0; length > 0 && tries < 10; ++tries) {
    const ssize_t done = ::write(fd, bytes, length);
    if (done > 0) {
      bytes += done;
      length -= static_cast<std::size_t>(done);
    } else if (done < 0 && errno == EAGAIN) {
      struct pollfd terminal = {fd, POLLOUT, 0};
      ::poll(&terminal, 1, 100);
    } else if (done == 0 || errno != EINTR) {
      return;
    }
  }
}

// Puts the published settings back (unless another program has made its own since) and writes
// the leave bytes; async-signal-safe.
void give_terminal_back() {
  const int fd = settings_fd;
  if (fd < 0) return;
  if (have_settings != 0) {
    if (applied_settings_in_force(fd)) ::tcsetattr(fd, TCSANOW, &published_settings);
    have_settings = 0;
    restored_by_stop = 1;
  }
  write_leave_bytes(fd);
}

void set_handler(int signal_number, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;  // no SA_RESTART: a wait for a key returns with EINTR
  sigaction(signal_number, &action, nullptr);
}

// Stops (or ends) the process as the signal does by default, then takes its handler back.
void raise_with_default_action(int signal_number, void (*handler)(int)) {
  set_handler(signal_number, SIG_DFL);
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, signal_number);
  ::raise(signal_number);                   // pending: the signal is blocked inside its own handler
  sigprocmask(SIG_UNBLOCK, &own, nullptr);  // it takes effect here
  set_handler(signal_number, handler);      // the process went on (SIGCONT)
}

extern "C" void on_terminal_stop(int signal_number) {
  const int saved_errno = errno;
  give_terminal_back();
  raise_with_default_action(signal_number, on_terminal_stop);
  errno = saved_errno;
}

extern "C" void on_quit(int signal_number) {
  give_terminal_back();
  set_handler(signal_number, SIG_DFL);
  ::raise(signal_number);  // ends the process once the handler returns
}

extern "C" void on_continue(int) {
  continued = 1;
}

extern "C" void on_resize(int) {
  resized = 1;
}

bool take(volatile std::sig_atomic_t& flag) {
  if (flag == 0) return false;
  flag = 0;
  return true;
}

}  // namespace

void install_terminal_signal_handlers() {
  // A signal the program was started with ignored stays ignored, as the stop signals do: a
  // shell without job control starts a job in the background with Ctrl-\ ignored.
  if (!signal_ignored(SIGTSTP)) set_handler(SIGTSTP, on_terminal_stop);
  if (!signal_ignored(SIGQUIT)) set_handler(SIGQUIT, on_quit);
  set_handler(SIGCONT, on_continue);
  set_handler(SIGWINCH, on_resize);
}

void publish_terminal_settings(int fd, const struct termios* saved, const struct termios* applied) {
  TerminalSignalsBlocked blocked;
  settings_fd = fd;
  const bool have = saved != nullptr && applied != nullptr;
  if (have) {
    std::memcpy(&published_settings, saved, sizeof published_settings);
    std::memcpy(&published_applied, applied, sizeof published_applied);
  }
  have_settings = have ? 1 : 0;
}

void publish_terminal_leave_bytes(std::string_view bytes) {
  TerminalSignalsBlocked blocked;
  const std::size_t length = bytes.size() < sizeof leave_bytes ? bytes.size() : 0;
  if (length > 0) std::memcpy(leave_bytes, bytes.data(), length);  // data() may be null when empty
  leave_length = static_cast<std::sig_atomic_t>(length);
}

bool take_continued_signal() {
  return take(continued);
}

bool take_resized_signal() {
  return take(resized);
}

bool take_settings_restored_by_stop() {
  return take(restored_by_stop);
}

TerminalSignalsBlocked::TerminalSignalsBlocked() {
  sigset_t all;
  sigemptyset(&all);
  for (const int signal_number : {SIGTSTP, SIGQUIT, SIGCONT, SIGWINCH, SIGINT, SIGTERM, SIGHUP})
    sigaddset(&all, signal_number);
  pthread_sigmask(SIG_BLOCK, &all, &previous_);
}

TerminalSignalsBlocked::~TerminalSignalsBlocked() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

BackgroundOutputAllowed::BackgroundOutputAllowed() {
  sigset_t terminal_output;
  sigemptyset(&terminal_output);
  sigaddset(&terminal_output, SIGTTOU);
  pthread_sigmask(SIG_BLOCK, &terminal_output, &previous_);
}

BackgroundOutputAllowed::~BackgroundOutputAllowed() {
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace quarl
