#include "frame/scan_loop.h"

#include "console/console.h"
#include "frame/fast_scan.h"
#include "frame/line_steps.h"
#include "platform/dos_text_reader.h"

namespace quarl {

ScanEnd scan(const ScanParts& parts, ScanPath path) {
  // The lines read are shown while the input waits for more.
  parts.input.set_before_wait({show_console_now, &parts.con});
  LineSteps steps(parts);
  FastScan fast(parts, steps, path == ScanPath::fast);
  for (;;) {
    switch (fast.take_batch()) {
      case FastAnswer::go_on:
        continue;
      case FastAnswer::stop:
        return ScanEnd::stop_key;
      case FastAnswer::per_line:
        break;
    }
    if (const std::optional<ScanEnd> end = steps.take_next_line()) return *end;
  }
}

}  // namespace quarl
