#include "frame/reporting_sink.h"

#include "display/result_pane.h"
#include "display/status_area.h"
#include "frame/run_keys.h"
#include "output/match_records.h"
#include "platform/assertion.h"

namespace quarl {

// The First field is drawn once a file, at its first accepted match, and in a run over several
// files the file's part of the written file begins there.
void ReportingSink::note_first_match(std::int64_t line_number) {
  if (totals_.first_match != 0) return;
  records_.start_file_part();
  totals_.first_match = line_number;
  if (!settings_.quiet) show_first_field(con_, line_number);
}

// Shows the line in the pane and, when the pager's prompt follows it, takes keys there until one
// ends the wait (the pane then begins its next page with the line) or stops the run: false.
bool ReportingSink::show(std::int64_t line_number, std::string_view line) {
  if (pane_.show_match(line_number, line) == ResultPane::Shown::line) return true;
  if (!keys_.wait_at_prompt(pane_)) return false;
  pane_.next_page(line_number, line);
  return true;
}

SinkAnswer ReportingSink::matched(std::int64_t line_number, std::string_view line) {
  note_first_match(line_number);
  records_.before_display(line_number, line, toggles_);
  // A stop key at the pager's prompt leaves the line on display without its output record and
  // uncounted.
  if (!settings_.quiet && !show(line_number, line)) return SinkAnswer::stop;
  records_.after_display(line, toggles_);
  ++totals_.matches;
  totals_.last_match = line_number;
  return SinkAnswer::go_on;
}

void ReportingSink::matched_runs(const LineRuns& runs) {
  if (runs.empty()) return;
  note_first_match(runs[0].first_line_number);
  for (std::size_t i = 0; i < runs.size(); ++i) {
    // Lines not in a row (see LineRuns) go only where no line's number is written or shown.
    QUARL_ASSERT(runs[i].in_a_row() || !toggles_.line_numbers,
                 "runs of lines not in a row are for a run without line numbers");
    records_.write_raw_run(runs[i].first_line_number, runs[i].lines, toggles_);
    totals_.matches += runs[i].count;
  }
  if (!settings_.quiet) pane_.show_matches(runs);
  totals_.last_match = runs.back().last_line_number;
}

void ReportingSink::input_waits() {
  records_.flush_whole_records();
}

}  // namespace quarl
