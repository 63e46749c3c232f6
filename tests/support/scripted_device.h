#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"

namespace quarl {

// A console device for in-process tests: keys are queued in advance, each one becoming
// visible to key_waiting from a given poll on, so a test can say on which line a key arrives.
// A wait for a key with none queued is a fault of the test and throws std::logic_error.
class ScriptedDevice : public ConsoleDevice {
 public:
  // Queues one key code, waiting from the from_poll-th call of key_waiting on (1 is the first
  // call; 0 or 1 waits at once). Keys are taken in the order they were queued.
  void push_key(int code, long from_poll = 0);
  // Queues each byte of keys as a key code, all waiting at once.
  void push_keys(std::string_view keys);
  // Queues an extended key: 0, then its PC scan code.
  void push_extended(int scan_code, long from_poll = 0);

  bool key_waiting(const ScreenView& screen) override;
  int read_key(const ScreenView& screen) override;
  void bell() override { ++bells_; }
  void finish(const ScreenView& screen, bool used) override;
  void stream(std::string_view bytes) override { streamed_.append(bytes); }
  void take_screen() override { ++screen_takings_; }
  WaitPlan show_now(const ScreenView& screen) override;
  // Among the keys waiting now (from_poll reached), as a terminal has taken them in.
  bool keep_keys_from_first_of(std::string_view codes) override;
  long polls_without_key() override;
  void skip_polls(long count) override { polls_ += count; }

  // The screen as it stood at each wait for a key, with the cursor in screen positions.
  struct Snapshot {
    Grid grid;
    int cursor_x;
    int cursor_y;
  };
  const std::vector<Snapshot>& screens_at_reads() const { return screens_at_reads_; }
  // The screen at each show_now (before each read of the input that is to wait).
  const std::vector<Snapshot>& screens_shown_now() const { return screens_shown_now_; }

  // From now on, records where the cursor stands at every key_waiting call, and the whole
  // screen at every call whose number is a multiple of look_every (0: none), as a terminal
  // looks at the screen now and then; polls_without_key counts such a call as one that needs a
  // refresh. Polls skipped (skip_polls) are never recorded.
  void watch_polls(long look_every);
  struct PolledCursor {
    long poll;
    int cursor_x;
    int cursor_y;
    bool operator==(const PolledCursor&) const = default;
  };
  const std::vector<PolledCursor>& cursors_at_polls() const { return cursors_at_polls_; }
  struct PolledScreen {
    long poll;
    Snapshot screen;
  };
  const std::vector<PolledScreen>& screens_at_looks() const { return screens_at_looks_; }
  // Run at each show_now, after its screen was recorded: what the test does while the run waits.
  std::function<void()> on_show_now;
  // Run at each read_key with the code about to be read: what the test does just before the
  // user types that key.
  std::function<void(int code)> on_read_key;
  const std::string& streamed() const { return streamed_; }  // bytes written as a stream
  int screen_takings() const { return screen_takings_; }

  long polls() const { return polls_; }  // calls of key_waiting so far
  long reads() const { return reads_; }  // keys read so far
  std::size_t keys_left() const { return keys_.size(); }
  int bells() const { return bells_; }
  bool finished() const { return finished_; }
  bool used_at_finish() const { return used_at_finish_; }
  // Where the cursor stood, in screen positions, when the program ended.
  int final_cursor_x() const { return final_cursor_x_; }
  int final_cursor_y() const { return final_cursor_y_; }

 private:
  struct QueuedKey {
    int code;
    long from_poll;
  };
  std::deque<QueuedKey> keys_;
  long polls_ = 0;
  long reads_ = 0;
  bool scan_code_next_ = false;  // the last key read was the 0 of an extended key
  int bells_ = 0;
  std::vector<Snapshot> screens_at_reads_;
  std::vector<Snapshot> screens_shown_now_;
  bool watching_polls_ = false;
  long look_every_ = 0;
  std::vector<PolledCursor> cursors_at_polls_;
  std::vector<PolledScreen> screens_at_looks_;
  std::string streamed_;
  int screen_takings_ = 0;
  bool finished_ = false;
  bool used_at_finish_ = false;
  int final_cursor_x_ = 0;
  int final_cursor_y_ = 0;
};

}  // namespace quarl
