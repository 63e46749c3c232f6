#include "frame/scan_loop.h"

#include "console/console.h"
#include "display/key_handler.h"
#include "frame/fast_scan.h"
#include "frame/line_steps.h"
#include "platform/dos_text_reader.h"

namespace quarl {
namespace {

// Before the input waits for more, for as long as the scan's parts live: the lines read are
// shown and their records go to the file, so that the next program of a pipe has every record
// of the lines read as soon as it can.
class WaitsOfTheScan {
 public:
  explicit WaitsOfTheScan(const ScanParts& parts)
      : input_(parts.input), con_(parts.con), sink_(parts.sink) {
    input_.set_before_wait({before_input_waits, this});
  }
  ~WaitsOfTheScan() { input_.set_before_wait({}); }
  WaitsOfTheScan(const WaitsOfTheScan&) = delete;
  WaitsOfTheScan& operator=(const WaitsOfTheScan&) = delete;

 private:
  static WaitPlan before_input_waits(void* context) {
    WaitsOfTheScan& waits = *static_cast<WaitsOfTheScan*>(context);
    const WaitPlan plan = show_while_input_waits(waits.con_);
    waits.sink_.input_waits();
    return plan;
  }

  DosTextReader& input_;
  Console& con_;
  MatchSink& sink_;
};

}  // namespace

WaitPlan show_while_input_waits(Console& con) {
  WaitPlan plan = con.show_now();
  if (con.keep_keys_from_first_of(stop_key_codes)) plan.stop = true;
  return plan;
}

ScanEnd scan(const ScanParts& parts, ScanPath path) {
  WaitsOfTheScan waits(parts);
  LineSteps steps(parts);
  FastScan fast(parts, steps, path == ScanPath::fast);
  for (;;) {
    switch (fast.take_batch()) {
      case FastAnswer::go_on:
        continue;
      case FastAnswer::stop:
        return ScanEnd::stop_key;
      case FastAnswer::quiet_stop:
        return ScanEnd::quiet_stop_key;
      case FastAnswer::per_line:
        break;
    }
    if (const std::optional<ScanEnd> end = steps.take_next_line()) return *end;
  }
}

}  // namespace quarl
