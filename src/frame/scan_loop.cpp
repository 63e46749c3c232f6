#include "frame/scan_loop.h"

#include <cstring>
#include <optional>

#include "console/console.h"
#include "display/key_handler.h"
#include "display/status_area.h"
#include "frame/fast_scan.h"
#include "platform/control_bytes.h"
#include "platform/dos_text_reader.h"
#include "platform/stop_signal.h"
#include "search/fold.h"

namespace quarl {
namespace {

// A quiet run has no key handler: it takes a waiting key itself, and only Q, X and Esc act.
bool quiet_stop_key_taken(Console& con) {
  if (!con.key_waiting()) return false;
  const char key = fold_byte(static_cast<char>(con.read_key()));
  return key == 'Q' || key == 'X' || key == control::escape;
}

// Takes a waiting key as the scan does on each line; a stop key (or a stop signal, which the
// console gives as Esc) ends the scan.
std::optional<ScanEnd> take_key(const ScanParts& parts) {
  if (parts.quiet) {
    if (quiet_stop_key_taken(parts.con)) return ScanEnd::quiet_stop_key;
  } else if (parts.con.key_waiting() && parts.keys.handle_key().stops) {
    return ScanEnd::stop_key;
  }
  return std::nullopt;
}

// Reads the next line (always NUL-terminated); false when there is none. A NUL ends the line's
// text: what follows it, the LF included, is read but dropped.
bool read_next_line(DosTextReader& input, CurrentLine& line) {
  const std::size_t stored = input.read_line(line.text, line_buffer_size);
  if (stored == 0) return false;
  line.length = strnlen(line.text, stored);
  return true;
}

}  // namespace

ScanEnd scan(const ScanParts& parts, ScanPath path) {
  // The lines read are shown while the input waits for more.
  parts.input.set_before_wait({show_console_now, &parts.con});
  FastScan fast(parts, path == ScanPath::fast);
  for (;;) {
    // In bulk: the lines that cannot match, and plain lines decided where they stand.
    if (const std::optional<ScanEnd> end = fast.take_lines()) return *end;
    if (!read_next_line(parts.input, parts.line)) {
      // A stop signal that broke off the wait for the next line (a pipe) stops the run as a
      // stop key would on that line, which never came and is not counted.
      if (stop_signal() != 0) {
        if (const std::optional<ScanEnd> end = take_key(parts)) return *end;
      }
      return ScanEnd::input_ended;
    }
    const std::int64_t line_number = ++parts.totals.lines_read;
    parts.line.make_compare_copy(parts.search.compare_bytes());
    if (!parts.quiet) show_line_counter(parts.con, line_number);
    if (const std::optional<ScanEnd> end = take_key(parts)) return *end;
    if (parts.search.accepts(parts.line.compared(), parts.toggles.whole_words) &&
        parts.sink.matched(line_number, parts.line.as_read()) == SinkAnswer::stop) {
      return ScanEnd::stop_key;
    }
  }
}

}  // namespace quarl
