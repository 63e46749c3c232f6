#include "support/scripted_device.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace quarl {

void ScriptedDevice::push_key(int code, long from_poll) {
  keys_.push_back({code, from_poll});
}

void ScriptedDevice::push_keys(std::string_view keys) {
  for (const char key : keys)
    push_key(static_cast<unsigned char>(key));
}

// The scan code is due as soon as its 0 was read, as on the PC keyboard.
void ScriptedDevice::push_extended(int scan_code, long from_poll) {
  push_key(0, from_poll);
  push_key(scan_code);
}

void ScriptedDevice::watch_polls(long look_every) {
  watching_polls_ = true;
  look_every_ = look_every;
}

// Polls are numbered from 1: the front key is waiting from the poll numbered from_poll on.
bool ScriptedDevice::key_waiting(const ScreenView& screen) {
  ++polls_;
  if (watching_polls_) {
    cursors_at_polls_.push_back({polls_, screen.cursor_x, screen.cursor_y});
    if (look_every_ > 0 && polls_ % look_every_ == 0)
      screens_at_looks_.push_back({polls_, {screen.grid(), screen.cursor_x, screen.cursor_y}});
  }
  return !keys_.empty() && keys_.front().from_poll <= polls_;
}

// A wait lets time pass, so the front key is read whatever its from_poll.
int ScriptedDevice::read_key(const ScreenView& screen) {
  if (keys_.empty()) throw std::logic_error("no key queued");
  screens_at_reads_.push_back({screen.grid(), screen.cursor_x, screen.cursor_y});
  const int code = keys_.front().code;
  if (on_read_key) on_read_key(code);
  keys_.pop_front();
  ++reads_;
  scan_code_next_ = !scan_code_next_ && code == 0;
  return code;
}

bool ScriptedDevice::keep_keys_from_first_of(std::string_view codes) {
  bool scan_code = scan_code_next_;
  for (std::size_t i = 0; i < keys_.size() && keys_[i].from_poll <= polls_; ++i) {
    const int code = keys_[i].code;
    if (!scan_code && code > 0 && code < 256 &&
        codes.find(static_cast<char>(code)) != std::string_view::npos) {
      keys_.erase(keys_.begin(), keys_.begin() + static_cast<std::ptrdiff_t>(i));
      scan_code_next_ = false;
      return true;
    }
    scan_code = !scan_code && code == 0;
  }
  return false;
}

WaitPlan ScriptedDevice::show_now(const ScreenView& screen) {
  screens_shown_now_.push_back({screen.grid(), screen.cursor_x, screen.cursor_y});
  if (on_show_now) on_show_now();
  return {};
}

// Every poll before the front key's from_poll finds nothing, and every one before the next
// look needs no refresh.
long ScriptedDevice::polls_without_key() {
  long without = std::numeric_limits<long>::max();
  if (!keys_.empty()) without = std::max(0L, keys_.front().from_poll - polls_ - 1);
  if (look_every_ > 0) without = std::min(without, look_every_ - polls_ % look_every_ - 1);
  return without;
}

void ScriptedDevice::finish(const ScreenView& screen, bool used) {
  final_cursor_x_ = screen.cursor_x;
  final_cursor_y_ = screen.cursor_y;
  finished_ = true;
  used_at_finish_ = used;
}

}  // namespace quarl
