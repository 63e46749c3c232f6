/*
 * Writes the records of accepted lines, either one line at a time around its display or as a raw
 * run with the same result. The toggles are read at each call, so a key taken between
 * before_display and after_display already counts for the second.
 */
#include "output/match_records.h"

#include "output/records.h"
#include "platform/assertion.h"

namespace quarl {

void start_file_part(WrittenFile& file) {
  if (!file.appending_header_due) return;
  // Cleared so that further calls add no second header until the flag is set again.
  file.appending_header_due = false;
  write_appending_header(file.writer);
}

void MatchRecords::before_display(std::int64_t line_number, std::string_view line,
                                  const Toggles& toggles) {
  if (toggles.line_numbers && (output_mode_ || toggles.capturing))
    write_line_number_record(file_.writer, line_number);
  if (toggles.capturing) write_match_record(file_.writer, line);
}

void MatchRecords::after_display(std::string_view line, const Toggles& toggles) {
  if (output_mode_ && !toggles.output_suspended) write_match_record(file_.writer, line);
}

// With capture on and output mode not suspended this is 2; with neither it is 0, and a run may
// still need its line-number records.
int MatchRecords::copies_of_each_line(const Toggles& toggles) const {
  return (toggles.capturing ? 1 : 0) + (output_mode_ && !toggles.output_suspended ? 1 : 0);
}

void MatchRecords::write_raw_run(std::int64_t first_line_number, std::string_view lines,
                                 const Toggles& toggles) {
  DosTextWriter& writer = file_.writer;
  const int copies = copies_of_each_line(toggles);
  const bool numbered = toggles.line_numbers && (output_mode_ || toggles.capturing);
  if (!numbered && copies == 1) {
    writer.write_lines(lines);  // the common case: the run's lines are its records
    return;
  }
  // Numbered from 7 with two copies, a run leaves number 7, its line twice, then number 8.
  std::int64_t line_number = first_line_number;
  while (!lines.empty()) {
    const std::size_t lf = lines.find('\n');
    QUARL_ASSERT(lf != std::string_view::npos, "a raw run of lines ends with an LF");
    const std::size_t end = lf + 1;
    const std::string_view line = lines.substr(0, end);
    if (numbered) write_line_number_record(writer, line_number);
    for (int copy = 0; copy < copies; ++copy)
      writer.write_lines(line);
    lines.remove_prefix(end);
    ++line_number;
  }
}

}  // namespace quarl
