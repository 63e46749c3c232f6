#include "console/key_source.h"

#include <fcntl.h>
#include <signal.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "console/terminal_signals.h"
#include "platform/assertion.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

// What a poll reports of a terminal that hung up or fails, whatever it was asked for.
constexpr short hang_up_events = POLLHUP | POLLERR | POLLNVAL;

// A descriptor whose flags cannot be read is let be: its reads fail, and it is taken for gone.
[[maybe_unused]] bool is_non_blocking(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags < 0 || (flags & O_NONBLOCK) != 0;
}

}  // namespace

KeySource::KeySource(int fd, const KeySourceOptions& options)
    : fd_(fd),
      clock_ms_(options.clock_ms),
      hang_up_stops_run_(options.hang_up_stops_run),
      decoder_(options.dialect, options.escape_wait_ms) {
  QUARL_ASSERT(clock_ms_ != nullptr, "a key source needs a clock");
  QUARL_ASSERT(is_non_blocking(fd), "the terminal's descriptor must be non-blocking");
}

void KeySource::read_typed(long now_ms) {
  read_available(now_ms);
  decoder_.expire(now_ms);
}

void KeySource::look(long now_ms) {
  wait(KeyWait::look());
  decoder_.expire(now_ms);
}

long KeySource::held_left_ms() const {
  return std::max(1L, decoder_.partial_deadline() - clock_ms_());
}

int KeySource::watched_descriptor() const {
  return !gone_ && decoder_.room_for_bytes() > 0 ? fd_ : -1;
}

// Before each poll the wait's own work is done (with the signals blocked where the wait asks
// for it), then the poll's timeout worked out, which also tells whether the wait is over; what
// the poll found is taken in, and the loop goes on until the wait is over. A wait for the rest
// of a sequence ends with the sequence decided, whatever ended it.
void KeySource::wait(const KeyWait& wait) {
  const long deadline_at_start = decoder_.partial_deadline();
  for (;;) {
    std::optional<TerminalSignalsBlocked> blocked;
    if (wait.signals_only_while_polling) blocked.emplace();
    if (wait.before_poll.call != nullptr && !wait.before_poll.call(wait.before_poll.context)) break;
    const std::optional<long> timeout_ms = poll_timeout_ms(wait, deadline_at_start);
    if (!timeout_ms) break;
    struct pollfd terminal = {fd_, static_cast<short>(wait.takes_bytes ? POLLIN : 0), 0};
    const struct timespec timeout = {*timeout_ms / 1000, (*timeout_ms % 1000) * 1000000L};
    if (wait.takes_bytes) ++looks_;
    ++system_calls_;
    const int ready = ::ppoll(&terminal, 1, *timeout_ms < 0 ? nullptr : &timeout,
                              blocked ? &blocked->previous() : nullptr);
    if (!take_polled(wait, ready, terminal.revents)) break;
  }
  if (wait.until == KeyWait::Until::sequence_decided) decoder_.expire_now();
}

// How long the next poll of a wait may wait, -1 for without end; nothing when the wait is over.
// A sequence begun whose deadline has passed is decided here: its rest did not come in time.
std::optional<long> KeySource::poll_timeout_ms(const KeyWait& wait, long deadline_at_start) {
  if (wait.until == KeyWait::Until::one_poll) return 0;
  if (stop_signal() != 0 || gone_) return std::nullopt;
  const long now = clock_ms_();
  const long deadline =
      wait.deadline_moves_with_bytes ? decoder_.partial_deadline() : deadline_at_start;
  if (decoder_.holds_partial() && now >= deadline) decoder_.expire_now();
  if (wait_is_met(wait)) return std::nullopt;
  return decoder_.holds_partial() ? deadline - now : -1;
}

// Takes in what one poll found (ready and revents as ppoll gave them); true when the wait goes
// on to its next poll.
bool KeySource::take_polled(const KeyWait& wait, int ready, short revents) {
  if (ready < 0) {
    // A signal: the checks before the next poll decide. A look is one poll, whatever it gave.
    if (errno == EINTR) return wait.until != KeyWait::Until::one_poll;
    if (wait.failed_poll_is_hang_up) hung_up();
    return false;
  }
  if (ready == 0) {
    if (wait.until == KeyWait::Until::one_poll) return false;
    decoder_.expire_now();  // the wait for the rest of the sequence held is over
  } else if ((revents & hang_up_events) != 0) {
    // Hung up (the terminal went away): it shows readable for good, and every read gives
    // nothing, so waiting on would spin. Under nohup no SIGHUP ends the wait either.
    hung_up();
    return false;
  } else {
    read_available(clock_ms_());
  }
  return !wait_is_met(wait);
}

bool KeySource::wait_is_met(const KeyWait& wait) const {
  switch (wait.until) {
    case KeyWait::Until::one_poll:
      return true;
    case KeyWait::Until::sequence_decided:
      return !decoder_.holds_partial() || decoder_.room_for_bytes() == 0;
    case KeyWait::Until::key_decoded:
      return decoder_.has_key();
  }
  return true;
}

// One read of what is there, as much as the key queue has room for: the descriptor is
// non-blocking, so it returns at once. What is left waits with the terminal for the next look.
// A read that gives nothing without failing is a terminal that hung up, or one whose settings
// another program made to return at once (VMIN 0): only the first is gone.
void KeySource::read_available(long now_ms) {
  char bytes[32];
  const std::size_t room = std::min(sizeof bytes, decoder_.room_for_bytes());
  if (room == 0) return;
  ++looks_;
  ++system_calls_;
  const ssize_t got = ::read(fd_, bytes, room);
  if (got > 0) {
    decoder_.feed(std::string_view(bytes, static_cast<std::size_t>(got)), now_ms);
  } else if (got == 0) {
    wait(KeyWait::hang_up_check());
  } else if (errno != EINTR && errno != EAGAIN) {
    hung_up();
  }
}

void KeySource::hung_up() {
  if (gone_) return;
  gone_ = true;
  if (hang_up_stops_run_ && !signal_ignored(SIGHUP)) note_stop_signal(SIGHUP);
}

}  // namespace quarl
