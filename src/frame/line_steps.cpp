#include "frame/line_steps.h"

#include <cstring>

#include "console/console.h"
#include "display/key_handler.h"
#include "display/status_area.h"
#include "frame/run_keys.h"
#include "platform/assertion.h"
#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"

namespace quarl {
namespace {

// A quiet run has no key handler: it takes a waiting key itself, and only Q, X and Esc act.
bool quiet_stop_key_taken(Console& con) {
  return is_stop_key(static_cast<std::uint8_t>(con.read_key()));
}

std::optional<ScanEnd> take_waiting_key(const ScanParts& parts) {
  if (parts.settings.quiet) {
    if (quiet_stop_key_taken(parts.con)) return ScanEnd::quiet_stop_key;
  } else if (parts.keys.take_key().stops()) {
    return ScanEnd::stop_key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<ScanEnd> take_key_if_waiting(const ScanParts& parts) {
  if (!parts.con.key_waiting()) return std::nullopt;
  return take_waiting_key(parts);
}

std::optional<ScanEnd> LineSteps::take_next_line() {
  if (!read_line()) return input_ended();
  ++parts_.totals.lines_read;
  line_.make_compare_copy(parts_.searches.in_force().compare_bytes());
  show_line_counter();
  if (const std::optional<ScanEnd> end = take_key_if_waiting(parts_)) return end;
  return decide_current_line();
}

bool LineSteps::count_and_poll() {
  ++parts_.totals.lines_read;
  show_line_counter();
  return parts_.con.key_waiting();
}

std::optional<ScanEnd> LineSteps::take_polled_line() {
  const bool read = read_line();
  QUARL_ASSERT(read, "the line polled is there to be read");
  if (!read) return ScanEnd::input_ended;
  line_.make_compare_copy(parts_.searches.in_force().compare_bytes());
  if (const std::optional<ScanEnd> end = take_waiting_key(parts_)) return end;
  return decide_current_line();
}

std::optional<ScanEnd> LineSteps::decide_current_line() {
  // The search in force now: a C or W key taken on this line has swapped it in.
  if (parts_.searches.in_force().accepts(line_.compared()) &&
      hand_to_sink(line_.as_read()) == SinkAnswer::stop) {
    return ScanEnd::stop_key;
  }
  return std::nullopt;
}

// The next line, always NUL-terminated; false when there is none. A NUL ends the line's text:
// what follows it, the LF included, is read but dropped.
bool LineSteps::read_line() {
  const std::size_t stored = parts_.input.read_line(line_.text, line_buffer_size);
  if (stored == 0) return false;
  line_.length = strnlen(line_.text, stored);
  return true;
}

// A stop signal or a stop key that broke off the wait for the next line (a pipe) stops the run
// as a stop key would on that line, which never came and is not counted: the key waits still,
// and the signal reads as Esc.
std::optional<ScanEnd> LineSteps::input_ended() {
  if (stop_signal() != 0 || parts_.input.wait_broken_off()) {
    if (const std::optional<ScanEnd> end = take_key_if_waiting(parts_)) return end;
  }
  return ScanEnd::input_ended;
}

void LineSteps::show_line_counter() {
  if (!parts_.settings.quiet) quarl::show_line_counter(parts_.con, parts_.totals.lines_read);
}

}  // namespace quarl
