#include "console/terminal_device.h"

#include <algorithm>
#include <cstring>

#include "console/terminal_clock.h"
#include "platform/stop_signal.h"
#include "platform/terminal_identity.h"

namespace quarl {
namespace {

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

KeySourceOptions key_source_options(const TerminalDeviceOptions& options, long (*clock_ms)()) {
  KeySourceOptions keys;
  keys.dialect = options.dialect;
  keys.escape_wait_ms = options.escape_wait_ms;
  keys.clock_ms = clock_ms;
  keys.hang_up_stops_run = options.job_control;
  return keys;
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
      clock_ms_(options.clock_ms != nullptr ? options.clock_ms : coarse_clock_ms),
      job_control_(fd, options.job_control),
      keys_(fd, key_source_options(options, clock_ms_)),
      sink_(fd, options.colour, options.terminal_charset, clock_ms_),
      last_look_ms_(long_ago_ms) {}

// The ways out: finish (the final paint, then the settings back), and this destructor for a run
// that never finished (an exception): the prompt goes below the display, then the settings come
// back (job_control_, last, also puts back the descriptor's flags). A stop and a quit put them
// back in their handlers (terminal_signals.cpp).
TerminalDevice::~TerminalDevice() {
  if (sink_.screen_taken() && !finished_) sink_.leave_display();
  job_control_.leave_key_mode();
}

void TerminalDevice::take_screen() {
  sink_.take_screen();
  job_control_.enter_key_mode();
  redraw_at_terminal_size();
}

// The one cheap path: a key already decoded, or a count not yet run out with no sequence begun.
bool TerminalDevice::key_waiting(const ScreenView& screen) {
  if (keys_.has_key()) return true;
  if (--calls_to_check_ > 0 && !keys_.holds_partial()) return false;
  check_terminal(screen);
  return keys_.has_key();
}

// A sequence begun (a lone ESC, the first bytes of a key) is decided at the check that finds it,
// so that an Esc stops the run at that line rather than be left behind while the scan goes on,
// or lost when the input ends: its rest is waited for at most the escape wait (and once), and
// what is held then is taken as it stands (a lone ESC is the Esc key).
void TerminalDevice::check_terminal(const ScreenView& screen) {
  const long now = clock_ms_();
  count_calls_to_next_check(now);
  take_job_control_news();
  if (now - last_look_ms_ >= look_interval_ms) look(now);
  if (keys_.holds_partial()) keys_.wait(KeyWait::rest_of_sequence());
  if (sink_.screen_taken() && sink_.refresh_due(now)) sink_.paint(screen);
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
  if (may_read_keys()) keys_.read_typed(now);
}

// Keys are read while the terminal is there, and in a quiet run only in the foreground: the
// key-reading settings are taken when they are first needed.
bool TerminalDevice::may_read_keys() {
  if (keys_.gone()) return false;
  if (!sink_.screen_taken() && !job_control_.in_foreground()) return false;
  return job_control_.enter_key_mode();
}

int TerminalDevice::read_key(const ScreenView& screen) {
  if (keys_.has_key()) {
    if (sink_.screen_taken()) check_terminal(screen);
  } else {
    KeyWaitContext context{this, &screen};
    keys_.wait(KeyWait::key({before_key_poll, &context}));
  }
  const int code = keys_.take_key();
  if (code >= 0) return code;
  return stop_signal() != 0 || keys_.gone() ? escape_key : no_meaning_key;
}

bool TerminalDevice::before_key_poll(void* context) {
  const KeyWaitContext& wait = *static_cast<KeyWaitContext*>(context);
  return wait.device->ready_for_key_poll(*wait.screen);
}

// Before each poll of a wait for a key: a stop or a resize meanwhile is taken in, and the screen
// is up to date while the user looks at it. A wait in the background ends at once: its keys
// belong to another job.
bool TerminalDevice::ready_for_key_poll(const ScreenView& screen) {
  take_job_control_news();
  if (stop_signal() != 0 || keys_.gone()) return false;
  if (!may_read_keys()) return false;
  if (sink_.screen_taken()) sink_.paint(screen);
  return true;
}

// After a stop the terminal is taken back and drawn anew; after a resize it is drawn anew at
// its new size. In a quiet run the key-reading settings come back only when keys are read.
void TerminalDevice::take_job_control_news() {
  const TerminalNews news = job_control_.take_news();
  if (!sink_.screen_taken()) return;
  if (news.continued) job_control_.enter_key_mode();
  if (news.continued || news.resized) redraw_at_terminal_size();
}

void TerminalDevice::redraw_at_terminal_size() {
  sink_.redraw_at_terminal_size();
  job_control_.publish_leave_bytes(sink_.leave_bytes());
}

// Before the run waits for input, and while it waits: the keys typed are taken in (before the
// wait, and as they arrive, when the wait watches the terminal), and what changed is drawn, at
// most once a refresh interval, so that a pipe that keeps the run waiting briefly between its
// reads does not have it draw for every read (the screen as drawn costs nothing: the painter
// sends nothing). A key typed during the wait is there for the next line, or for the caller
// to look for (keep_keys_from_first_of); a lone Esc typed then is decided once its wait for the
// rest of a sequence, counted from its arrival, is over: the wait calls again then. A stop or
// resize during the wait (which the wait goes on after) draws everything anew.
WaitPlan TerminalDevice::show_now(const ScreenView& screen) {
  WaitPlan plan;
  if (finished_) return plan;
  take_job_control_news();
  calls_to_check_ = 1;  // the first poll after the wait looks at the terminal
  if (may_read_keys()) {
    last_look_ms_ = clock_ms_();
    keys_.look(last_look_ms_);
    plan.watched = keys_.watched_descriptor();
  }
  if (sink_.screen_taken()) plan.again_ms = sink_.paint_when_due(screen);
  if (keys_.holds_partial()) plan.again_ms = sooner(plan.again_ms, keys_.held_left_ms());
  return plan;
}

std::uint64_t TerminalDevice::terminal() const {
  return terminal_number(fd_);
}

void TerminalDevice::finish(const ScreenView& screen, bool used) {
  (void)used;  // a stream is on the terminal already; the display is painted in any case
  if (finished_) return;
  finished_ = true;
  if (sink_.screen_taken()) {
    take_job_control_news();
    sink_.paint(screen);
  }
  job_control_.leave_key_mode();
  job_control_.publish_leave_bytes({});
}

long TerminalDevice::polls_without_key() {
  return keys_.has_key() || keys_.holds_partial() ? 0 : calls_to_check_ - 1;
}

void TerminalDevice::skip_polls(long count) {
  calls_to_check_ = std::max(calls_to_check_ - count, 1L);
}

}  // namespace quarl
