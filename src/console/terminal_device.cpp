#include "console/terminal_device.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "console/terminal_signals.h"
#include "platform/control_bytes.h"
#include "platform/shown_text.h"
#include "platform/stop_signal.h"
#include "platform/terminal_charset.h"
#include "platform/terminal_identity.h"

namespace quarl {
namespace {

// Long before any time the clock gives: the first check looks and draws at once.
constexpr long long_ago_ms = LONG_MIN / 4;

// The sooner of two times in milliseconds from now, where a negative one is never.
long sooner(long a_ms, long b_ms) {
  if (a_ms < 0) return b_ms;
  if (b_ms < 0) return a_ms;
  return std::min(a_ms, b_ms);
}

// The clock is read at most once per this many key_waiting calls: at scan speed that is a
// fraction of a millisecond, and it bounds, in lines, how late a key is seen when lines start to
// come slowly (a wait for input looks at the terminal at once). The calls between two readings
// are the most lines a scan can take in bulk: with the display on, a bulk of lines draws only
// those that stay on the pane, so fewer readings make a display run cheaper.
constexpr long max_calls_per_check = 4096;

// The coarse clock is read in user space (vDSO): no system call.
long coarse_clock_ms() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<long>(now.tv_sec) * 1000L + now.tv_nsec / 1000000L;
}

}  // namespace

bool terminal_can_draw(const char* term) {
  return term != nullptr && *term != '\0' && std::strcmp(term, "dumb") != 0;
}

TerminalDeviceOptions terminal_options_from(const char* term, const char* escdelay,
                                            const char* no_color) {
  TerminalDeviceOptions options;
  options.dialect = key_dialect_for(term);
  options.escape_wait_ms = escape_wait_for(escdelay);
  options.colour = no_color == nullptr || *no_color == '\0';
  return options;
}

TerminalDevice::TerminalDevice(int fd, TerminalDeviceOptions options)
    : fd_(fd),
      options_(options),
      clock_ms_(options.clock_ms != nullptr ? options.clock_ms : coarse_clock_ms),
      mode_(fd),
      decoder_(options.dialect, options.escape_wait_ms),
      painter_(options.colour, options.terminal_charset),
      own_group_(::getpgrp()),
      last_look_ms_(long_ago_ms),
      last_paint_ms_(long_ago_ms) {
  stream_buffer_.reserve(1024);
  // Reads never wait (the waits are in poll), whatever the terminal's settings: those are shared
  // with the other programs on the terminal, which expect a read to wait for a byte.
  descriptor_flags_ = ::fcntl(fd_, F_GETFL);
  if (descriptor_flags_ >= 0) ::fcntl(fd_, F_SETFL, descriptor_flags_ | O_NONBLOCK);
  leave_bytes_.reserve(32);  // taken now: update_size runs once files are open
}

TerminalDevice::~TerminalDevice() {
  // A run that ended by an exception never finished: the prompt goes below the display.
  if (screen_taken_ && !finished_) write_all(leave_bytes_);
  leave_key_mode();
  if (descriptor_flags_ >= 0) ::fcntl(fd_, F_SETFL, descriptor_flags_);
}

void TerminalDevice::use_charset(Charset charset) {
  charset_ = charset;
}

// The stream shows its text in the terminal's character set, code page 437 glyphs for the
// control bytes among it; only CR, LF, BS and BEL (and in UTF-8 text TAB) act as controls.
void TerminalDevice::stream(std::string_view bytes) {
  stream_buffer_.clear();
  append_shown(stream_buffer_, bytes, charset_, ControlBytes::console, options_.terminal_charset);
  write_stream(stream_buffer_);
}

void TerminalDevice::stream_glyphs(std::string_view bytes) {
  stream_buffer_.clear();
  append_shown(stream_buffer_, bytes, charset_, ControlBytes::none, options_.terminal_charset);
  write_stream(stream_buffer_);
}

void TerminalDevice::stream_clear_to_line_end() {
  write_stream("\x1b[K");
}

void TerminalDevice::take_screen() {
  screen_taken_ = true;
  enter_key_mode();
  update_size();
  painter_.repaint_all();
  repaint_due_ = true;
}

// The one cheap path: a key already decoded, or a count not yet run out with no sequence begun.
bool TerminalDevice::key_waiting(const ScreenView& screen) {
  if (decoder_.has_key()) return true;
  if (--calls_to_check_ > 0 && !decoder_.holds_partial()) return false;
  check_terminal(screen);
  return decoder_.has_key();
}

void TerminalDevice::check_terminal(const ScreenView& screen) {
  const long now = clock_ms_();
  count_calls_to_next_check(now);
  handle_terminal_signals();
  if (now - last_look_ms_ >= look_interval_ms) look(now);
  if (decoder_.holds_partial()) wait_out_held_sequence();
  if (screen_taken_ && (repaint_due_ || now - last_paint_ms_ >= refresh_interval_ms)) paint(screen);
}

// Doubles the calls between clock readings while they come faster than the clock moves, and
// cuts them to about a millisecond's worth when more time went by.
void TerminalDevice::count_calls_to_next_check(long now) {
  const long elapsed = now - last_check_ms_;
  last_check_ms_ = now;
  if (elapsed <= 0) {
    calls_per_check_ = std::min(calls_per_check_ * 2, max_calls_per_check);
  } else if (elapsed > look_interval_ms) {
    calls_per_check_ = std::max(calls_per_check_ * look_interval_ms / elapsed, 1L);
  }
  calls_to_check_ = calls_per_check_;
}

void TerminalDevice::look(long now) {
  last_look_ms_ = now;
  if (!may_read_keys()) return;
  read_available(now);
  decoder_.expire(now);
}

// Keys are read while the terminal is there, and in a quiet run only in the foreground: the
// key-reading settings are taken when they are first needed.
bool TerminalDevice::may_read_keys() {
  if (gone_) return false;
  if (!screen_taken_ && !in_foreground()) return false;
  return enter_key_mode();
}

// One read of what is there, as much as the key queue has room for: the descriptor is
// non-blocking, so it returns at once. What is left waits with the terminal for the next look.
void TerminalDevice::read_available(long now) {
  char bytes[32];
  const std::size_t room = std::min(sizeof bytes, decoder_.room_for_bytes());
  if (room == 0) return;
  ++looks_;
  ++system_calls_;
  const ssize_t got = ::read(fd_, bytes, room);
  if (got > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), now);
  } else if (got == 0) {
    end_of_terminal_input();
  } else if (errno != EINTR && errno != EAGAIN) {
    hung_up();
  }
}

// A read that gives nothing without failing is a terminal that hung up, or one whose settings
// another program made to return at once (VMIN 0): only the first is gone.
void TerminalDevice::end_of_terminal_input() {
  struct pollfd terminal = {fd_, POLLIN, 0};
  ++system_calls_;
  if (::poll(&terminal, 1, 0) > 0 && (terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0)
    hung_up();
}

// The bytes typed since the last look, taken with the time they are found (while the run waits
// for input, the moment they arrive): one poll, and one read when there is something. A
// terminal that hung up shows readable for good, with nothing to read; it is seen gone here, so
// that no wait watches it.
void TerminalDevice::take_typed_bytes(long now) {
  last_look_ms_ = now;
  struct pollfd terminal = {fd_, POLLIN, 0};
  ++looks_;
  ++system_calls_;
  if (::poll(&terminal, 1, 0) <= 0) return;
  if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
    hung_up();
    return;
  }
  read_available(now);
}

// A sequence begun (a lone ESC, the first bytes of a key) is decided at the poll that finds it,
// so that an Esc stops the run at that line rather than be left behind while the scan goes on,
// or lost when the input ends. Its rest is waited for until its deadline, at most the escape
// wait and once: a sequence whose bytes arrived together is whole by then; what is held then is
// taken as it stands (a lone ESC is the Esc key).
void TerminalDevice::wait_out_held_sequence() {
  const long deadline = decoder_.partial_deadline();
  while (decoder_.holds_partial() && decoder_.room_for_bytes() > 0 && !gone_ &&
         stop_signal() == 0) {
    const long left = deadline - clock_ms_();
    if (left <= 0) break;
    struct pollfd terminal = {fd_, POLLIN, 0};
    const struct timespec wait = {left / 1000, (left % 1000) * 1000000L};
    ++looks_;
    ++system_calls_;
    const int ready = ::ppoll(&terminal, 1, &wait, nullptr);
    if (ready < 0 && errno == EINTR) continue;  // a signal: the loop's checks decide
    if (ready <= 0) break;                      // the wait is over, or the terminal fails
    if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      hung_up();
      break;
    }
    read_available(clock_ms_());
  }
  decoder_.expire_now();
}

int TerminalDevice::read_key(const ScreenView& screen) {
  if (decoder_.has_key()) {
    if (screen_taken_) check_terminal(screen);
  } else {
    wait_for_key(screen);
  }
  const int code = decoder_.take_key();
  if (code >= 0) return code;
  return stop_signal() != 0 || gone_ ? escape_key : no_meaning_key;
}

// Waits in ppoll with the signals let in only there, so that one arriving just before the wait
// still ends it. A wait in the background ends at once: its keys belong to another job.
void TerminalDevice::wait_for_key(const ScreenView& screen) {
  for (;;) {
    TerminalSignalsBlocked blocked;
    handle_terminal_signals();
    if (stop_signal() != 0 || gone_) return;
    if (!screen_taken_ && !in_foreground()) return;
    if (!enter_key_mode()) return;
    if (screen_taken_) paint(screen);  // the screen is up to date while the user looks at it
    decoder_.expire(clock_ms_());
    if (decoder_.has_key()) return;

    struct timespec wait {};
    const struct timespec* timeout = nullptr;  // no sequence pending: wait for good
    if (decoder_.holds_partial()) {
      const long left = std::max(0L, decoder_.partial_deadline() - clock_ms_());
      wait.tv_sec = left / 1000;
      wait.tv_nsec = (left % 1000) * 1000000L;
      timeout = &wait;
    }
    struct pollfd terminal = {fd_, POLLIN, 0};
    ++looks_;
    ++system_calls_;
    const int ready = ::ppoll(&terminal, 1, timeout, &blocked.previous());
    if (ready < 0) {
      if (errno == EINTR) continue;  // a signal: the checks above decide
      hung_up();
      return;
    }
    if (ready == 0) {
      decoder_.expire(decoder_.partial_deadline());  // the wait for the rest of it is over
    } else if ((terminal.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) {
      // Hung up (the terminal went away): it shows readable for good, and every read gives
      // nothing, so waiting on would spin. Under nohup no SIGHUP ends the wait either.
      hung_up();
      return;
    } else {
      read_available(clock_ms_());
    }
    if (decoder_.has_key()) return;
  }
}

// The terminal went away: no more keys. Its hang-up stops the run as the SIGHUP that comes
// with it does, whether or not that signal has arrived yet (the shell may send it a moment
// later, or not at all), so that the run always ends with the same code. Under nohup (SIGHUP
// ignored) the run goes on without keys.
void TerminalDevice::hung_up() {
  if (gone_) return;
  gone_ = true;
  if (options_.job_control && !signal_ignored(SIGHUP)) note_stop_signal(SIGHUP);
}

// After a stop the terminal is taken back and drawn anew; after a resize it is drawn anew at
// its new size. In a quiet run the key-reading settings come back only when keys are read.
void TerminalDevice::handle_terminal_signals() {
  if (!options_.job_control) return;
  if (take_continued_signal()) {
    if (take_settings_restored_by_stop()) mode_.forget_entry();
    if (screen_taken_) {
      enter_key_mode();
      update_size();
      painter_.repaint_all();
      repaint_due_ = true;
    }
  }
  if (take_resized_signal() && screen_taken_) {
    update_size();
    painter_.repaint_all();
    repaint_due_ = true;
  }
}

// A terminal that is not the controlling one has no foreground: it is always ours.
bool TerminalDevice::in_foreground() {
  ++system_calls_;
  const pid_t group = ::tcgetpgrp(fd_);
  return group < 0 || group == own_group_;
}

bool TerminalDevice::enter_key_mode() {
  if (mode_.entered()) return true;
  ++system_calls_;
  TerminalSignalsBlocked blocked;
  if (!mode_.enter()) return false;
  if (options_.job_control) publish_terminal_settings(fd_, &mode_.saved(), &mode_.applied());
  return true;
}

void TerminalDevice::leave_key_mode() {
  if (!mode_.entered()) return;
  TerminalSignalsBlocked blocked;
  mode_.restore();
  if (options_.job_control) publish_terminal_settings(fd_, nullptr, nullptr);
}

// Reads the terminal's size (80x25 when it cannot be told) and what puts the cursor on the
// line below the display, or on the terminal's last line when the display does not fit.
void TerminalDevice::update_size() {
  struct winsize size {};
  ++system_calls_;
  if (::ioctl(fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    painter_.set_size(size.ws_col, size.ws_row);
  } else {
    painter_.set_size(screen_columns, screen_rows);
  }
  const int last_row = std::min(painter_.rows(), screen_rows);
  // The pen back to the default (bold off too), and the line-drawing set ended, should a
  // paint have been cut short.
  leave_bytes_ = options_.colour ? "\x1b[22;39m" : "\x1b[39m";
  const TerminalCharset* charset = options_.terminal_charset;
  if (charset != nullptr && !charset->is_utf8()) leave_bytes_ += "\x1b(B";
  leave_bytes_ += "\x1b[";
  leave_bytes_ += std::to_string(last_row) + ";1H\r\n";
  if (options_.job_control) publish_terminal_leave_bytes(leave_bytes_);
}

// The whole update of one refresh in one write.
void TerminalDevice::paint(const ScreenView& screen) {
  last_paint_ms_ = clock_ms_();
  repaint_due_ = false;
  const bool bell = bell_due_;
  bell_due_ = false;
  write_all(painter_.paint(screen, bell));
}

// Before the run waits for input, and while it waits: the keys typed are taken in (before the
// wait, and as they arrive, when the wait watches the terminal), and what changed is drawn, at
// most once a refresh interval, so that a pipe that keeps the run waiting briefly between its
// reads does not have it draw for every read (the screen as drawn costs nothing: the painter
// sends nothing). A key typed during the wait is there for the next line, or for the caller
// to look for (keep_keys_from_first_of); a lone Esc typed then is decided once its wait for the
// rest of a sequence, counted from its arrival, is over. A stop or resize during
// the wait (which the wait goes on after) draws everything anew. The terminal is watched while
// keys can be read from it and the key queue has room.
WaitPlan TerminalDevice::show_now(const ScreenView& screen) {
  WaitPlan plan;
  if (finished_) return plan;
  handle_terminal_signals();
  calls_to_check_ = 1;  // the first poll after the wait looks at the terminal
  if (may_read_keys()) {
    const long now = clock_ms_();
    take_typed_bytes(now);
    decoder_.expire(now);
    if (!gone_ && decoder_.room_for_bytes() > 0) plan.watched = fd_;
  }
  if (screen_taken_) plan.again_ms = show_if_due(screen);
  if (decoder_.holds_partial()) plan.again_ms = sooner(plan.again_ms, partial_left_ms());
  return plan;
}

// The milliseconds until a sequence begun (a lone ESC) is decided, at least 1: the wait for
// input calls again then, so that an Esc typed during it is a key before the wait ends.
long TerminalDevice::partial_left_ms() {
  return std::max(1L, decoder_.partial_deadline() - clock_ms_());
}

bool TerminalDevice::keep_keys_from_first_of(std::string_view codes) {
  return decoder_.keep_keys_from_first_of(codes);
}

// Draws what changed, unless the last drawing was less than a refresh interval ago: then the
// milliseconds until it is due; -1 when it drew.
long TerminalDevice::show_if_due(const ScreenView& screen) {
  const long since = clock_ms_() - last_paint_ms_;
  if (!repaint_due_ && since >= 0 && since < refresh_interval_ms)
    return refresh_interval_ms - since;
  paint(screen);
  return -1;
}

std::uint64_t TerminalDevice::terminal() const {
  return terminal_number(fd_);
}

void TerminalDevice::bell() {
  // While the output is a stream, the BEL byte in it rings already.
  if (screen_taken_) bell_due_ = true;
}

void TerminalDevice::finish(const ScreenView& screen, bool used) {
  (void)used;  // a stream is on the terminal already; the display is painted in any case
  if (finished_) return;
  finished_ = true;
  if (screen_taken_) {
    handle_terminal_signals();
    paint(screen);
  }
  leave_key_mode();
  if (options_.job_control) publish_terminal_leave_bytes({});
}

long TerminalDevice::polls_without_key() {
  return decoder_.has_key() || decoder_.holds_partial() ? 0 : calls_to_check_ - 1;
}

void TerminalDevice::skip_polls(long count) {
  calls_to_check_ = std::max(calls_to_check_ - count, 1L);
}

// A message of a quiet run in the background (a file that cannot be opened) is written and the
// run goes on, also on a terminal set to `stty tostop`, which would stop the process with
// SIGTTOU: a process that blocks SIGTTOU is let write. The run has promised never to be
// stopped by the terminal in the background, and an error report that is not shown at all
// would be worse than one shown against tostop. The display is not written this way: a run
// with the display belongs in the foreground, and the terminal stops it when it is not.
void TerminalDevice::write_stream(std::string_view bytes) {
  sigset_t terminal_output;
  sigemptyset(&terminal_output);
  sigaddset(&terminal_output, SIGTTOU);
  sigset_t previous;
  system_calls_ += 2;
  pthread_sigmask(SIG_BLOCK, &terminal_output, &previous);
  write_all(bytes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

// The descriptor is non-blocking: a terminal that takes no more for a moment is waited for, as
// a blocking write would wait.
void TerminalDevice::write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    ++system_calls_;
    const ssize_t done = ::write(fd_, bytes.data(), bytes.size());
    if (done < 0 && errno == EINTR) continue;
    if (done < 0 && errno == EAGAIN) {
      struct pollfd terminal = {fd_, POLLOUT, 0};
      ++system_calls_;
      if (::poll(&terminal, 1, -1) >= 0 || errno == EINTR) continue;
    }
    if (done <= 0) return;  // the terminal is gone: nothing can be shown any more
    bytes.remove_prefix(static_cast<std::size_t>(done));
  }
}

}  // namespace quarl
