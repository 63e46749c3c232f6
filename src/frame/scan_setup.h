#pragma once

#include "display/result_pane.h"
#include "frame/reporting_sink.h"
#include "frame/run.h"
#include "frame/run_keys.h"
#include "frame/scan_loop.h"
#include "output/match_records.h"

namespace quarl {

class Console;

// The scan's parts put together once for the whole run, for every file it reads: the keys and
// what they do to the run, the records, the result pane (which a quiet run leaves alone) with
// its own cursor, and the sink that joins them. The run's searches must be made.
class ScanSetup {
 public:
  ScanSetup(Run& run, Console& con);
  ScanSetup(const ScanSetup&) = delete;
  ScanSetup& operator=(const ScanSetup&) = delete;

  const ScanParts& parts() const { return parts_; }
  ResultPane& pane() { return pane_; }
  RunKeys& keys() { return keys_; }

 private:
  RunKeys keys_;
  MatchRecords records_;
  ResultPane pane_;
  ReportingSink sink_;
  LineRuns accepted_runs_;
  BlockDecider decider_;
  ScanParts parts_;
};

}  // namespace quarl
