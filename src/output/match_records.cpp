#include "output/match_records.h"

#include "output/records.h"

namespace quarl {

void MatchRecords::before_display(std::int64_t line_number, std::string_view line,
                                  const Toggles& toggles) {
  if (toggles.line_numbers && (output_mode_ || toggles.capturing))
    write_line_number_record(file_.writer, line_number);
  if (toggles.capturing) write_match_record(file_.writer, line);
}

void MatchRecords::after_display(std::string_view line, const Toggles& toggles) {
  if (output_mode_ && !toggles.output_suspended) write_match_record(file_.writer, line);
}

int MatchRecords::copies_of_each_line(const Toggles& toggles) const {
  return (toggles.capturing ? 1 : 0) + (output_mode_ && !toggles.output_suspended ? 1 : 0);
}

bool MatchRecords::takes_raw_runs(const Toggles& toggles) const {
  return !toggles.line_numbers && copies_of_each_line(toggles) == 1;
}

}  // namespace quarl
