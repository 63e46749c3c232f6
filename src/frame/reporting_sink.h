#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "search/match_sink.h"
#include "search/totals.h"

namespace quarl {

class Console;
class MatchRecords;
class ResultPane;
class RunKeys;

// What an accepted line does, written once for both ways of scanning. In this order: the first
// match is noted (and the First field drawn), the records that go before the display are
// written (the line-number record, the capture record), the line is shown in the result pane
// (whose pager may wait at its prompt for keys, taken here, one of which may stop the run), the
// output file's record follows, and last the match is counted. A quiet run shows nothing: neither
// the First field nor the pane. Lines taken in bulk, between which nothing can be seen, have
// their records written first and are shown after, all at once.
class ReportingSink : public MatchSink {
 public:
  ReportingSink(MatchRecords& records, ResultPane& pane, RunKeys& keys, const Settings& settings,
                const Toggles& toggles, Totals& totals, Console& con)
      : records_(records),
        pane_(pane),
        keys_(keys),
        settings_(settings),
        toggles_(toggles),
        totals_(totals),
        con_(con) {}

  SinkAnswer matched(std::int64_t line_number, std::string_view line) override;
  void matched_runs(const LineRuns& runs) override;
  void input_waits() override;

 private:
  void note_first_match(std::int64_t line_number);
  bool show(std::int64_t line_number, std::string_view line);

  MatchRecords& records_;
  ResultPane& pane_;
  RunKeys& keys_;
  const Settings& settings_;
  const Toggles& toggles_;
  Totals& totals_;
  Console& con_;
};

}  // namespace quarl
