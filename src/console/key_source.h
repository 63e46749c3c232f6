#pragma once

#include <poll.h>

#include <optional>
#include <string_view>

#include "console/key_decoder.h"

namespace quarl {

// What the wait for a key does before each of its polls, with the signals blocked (see
// KeyWait::signals_only_while_polling): false ends the wait. A function called with its
// context, as a WaitHook is.
struct BeforeKeyPoll {
  bool (*call)(void* context) = nullptr;
  void* context = nullptr;
};

// One kind of wait for the terminal's bytes. Every wait and every poll of the key source goes
// through its one loop (KeySource::wait); the fields are where the kinds differ, each for the
// reason given beside it, and the functions below are the kinds there are.
struct KeyWait {
  // What ends the wait, besides a stop signal and the terminal hanging up.
  enum class Until {
    // One poll that waits for nothing: what is there is taken.
    one_poll,
    // The held bytes of a sequence begun (a lone ESC) are decided: their rest came, or their
    // deadline passed and they are taken as they stand. The key queue filling up ends it too:
    // the rest stays with the terminal rather than be lost.
    sequence_decided,
    // A key is decoded, however long that takes.
    key_decoded,
  };
  Until until = Until::one_poll;

  // The poll asks for the terminal's bytes, and takes them in when there are some. A look after
  // a read that gave nothing asks for none: it is there to tell a terminal that hung up (which
  // shows readable for good with nothing to read) from one whose settings another program made
  // to return at once (VMIN 0), and a read of its own would only give nothing again.
  bool takes_bytes = true;

  // The deadline of the held sequence moves on with each byte of it that comes, so that a wait
  // for a key gets the whole key however slowly its bytes arrive; else it stays where it was when
  // the wait began, so that a scan that finds a sequence begun waits at most one escape wait for
  // its rest before it goes on.
  bool deadline_moves_with_bytes = false;

  // The terminal and stop signals are blocked outside the poll and let in only during it
  // (ppoll's mask), so that one that arrives just before a wait without end still ends it. The
  // other waits are short (a look waits for nothing, the rest of a sequence at most one escape
  // wait) and leave the mask as it is, which saves the scan two system calls a poll: a signal
  // that arrives just before their poll is seen when the poll ends.
  bool signals_only_while_polling = false;

  // A poll that fails (not for a signal) leaves the terminal for gone, as a hang-up does: a wait
  // for a key would fail again at once and for ever. A look or the wait for a sequence's rest
  // just ends there, and the next one tries again.
  bool failed_poll_is_hang_up = false;

  // Run before each poll, with the signals blocked where they are (the device takes job
  // control's news and shows the screen); none for the waits of the scan.
  BeforeKeyPoll before_poll{};

  // A look: one poll without a wait, and a read when there is something (before and during a
  // wait for input, which then watches the terminal itself; see WaitPlan).
  static KeyWait look() { return {}; }
  // The look of a read that gave nothing, for whether the terminal hung up.
  static KeyWait hang_up_check() {
    KeyWait wait;
    wait.takes_bytes = false;
    return wait;
  }
  // A sequence begun, found by the scan: its rest until its deadline (the escape wait).
  static KeyWait rest_of_sequence() {
    KeyWait wait;
    wait.until = Until::sequence_decided;
    return wait;
  }
  // A key, for as long as it takes (a prompt, such as the pager's).
  static KeyWait key(BeforeKeyPoll before_poll = {}) {
    KeyWait wait;
    wait.until = Until::key_decoded;
    wait.deadline_moves_with_bytes = true;
    wait.signals_only_while_polling = true;
    wait.failed_poll_is_hang_up = true;
    wait.before_poll = before_poll;
    return wait;
  }
};

struct KeySourceOptions {
  KeyDialect dialect = KeyDialect::standard;
  long escape_wait_ms = KeyDecoder::default_escape_wait_ms;
  // Milliseconds of a monotonic clock: the time typed bytes are taken in, for the escape wait.
  long (*clock_ms)() = nullptr;
  // The terminal is the program's own (its controlling one): its hang-up stops the run as the
  // SIGHUP that comes with it does, whether or not that signal has arrived yet (the shell may
  // send it a moment later, or not at all), so that the run always ends with the same code.
  // Under nohup (SIGHUP ignored) the run goes on without keys.
  bool hang_up_stops_run = false;
};

// The keys typed on a terminal: its bytes read, as they come, into the key decoder and its queue
// of key codes. A read takes at most what the queue has room for, so that keys typed faster than
// they are read wait with the terminal rather than be lost. The terminal hanging up (or failing)
// is seen here, and from then on nothing is read.
class KeySource {
 public:
  // Reads the terminal open as fd, whose descriptor must be non-blocking (reads never wait: the
  // waits are in poll); fd stays the caller's. options.clock_ms must not be null.
  KeySource(int fd, const KeySourceOptions& options);

  // The look of the scan: one read of what is there, at once (a read that finds nothing costs
  // what a poll does, and one that finds bytes saves the poll), then a sequence begun decided
  // when its escape wait is over by now_ms.
  void read_typed(long now_ms);
  // The look before and during a wait for input: one poll and, when there is something, a read;
  // then a sequence begun decided as read_typed does. A terminal that hung up is seen gone here,
  // so that no wait watches it.
  void look(long now_ms);
  // The one loop of polls that every wait goes through (see KeyWait): it ends at once at a stop
  // signal or once the terminal hung up.
  void wait(const KeyWait& wait);

  // Decides a sequence begun whose escape wait is over by now_ms (see KeyDecoder::expire).
  void expire(long now_ms) { decoder_.expire(now_ms); }
  // The milliseconds until a sequence begun is decided, at least 1 (while holds_partial()).
  long held_left_ms() const;

  bool has_key() const { return decoder_.has_key(); }
  bool holds_partial() const { return decoder_.holds_partial(); }
  // The oldest key code decoded; -1 when none.
  int take_key() { return decoder_.take_key(); }
  // See KeyDecoder::keep_keys_from_first_of.
  bool keep_keys_from_first_of(std::string_view codes) {
    return decoder_.keep_keys_from_first_of(codes);
  }

  // The terminal hung up or failed: no more keys.
  bool gone() const { return gone_; }
  // The descriptor a wait for input is to watch besides the input, so that keys are taken in as
  // they arrive: the terminal while it is there and the key queue has room; -1 else.
  int watched_descriptor() const;

  // How often the terminal was looked at for keys (a read or a poll that asks for bytes), and
  // the system calls made in all.
  long looks() const { return looks_; }
  long system_calls() const { return system_calls_; }

 private:
  std::optional<long> poll_timeout_ms(const KeyWait& wait, long deadline_at_start);
  bool take_polled(const KeyWait& wait, int ready, short revents);
  bool wait_is_met(const KeyWait& wait) const;
  void read_available(long now_ms);
  void hung_up();

  int fd_;
  long (*clock_ms_)();
  bool hang_up_stops_run_;
  KeyDecoder decoder_;
  bool gone_ = false;
  long looks_ = 0;
  long system_calls_ = 0;
};

}  // namespace quarl
