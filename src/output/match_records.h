#pragma once

#include <cstdint>
#include <string_view>

#include "cmdline/toggles.h"
#include "output/written_file.h"

namespace quarl {

// Before a part of the written file that a file of a run over several files writes (its first
// record, or its footer when it has none): the appending header, when a file before it wrote its
// footer since the banner or the last header (WrittenFile::appending_header_due), so that each
// part reads as a run over that file alone.
void start_file_part(WrittenFile& file);

// The records that accepted lines leave in the written file. Each record follows the toggles
// as they stand when it is written: in output mode (/O or /A) the line-number record goes
// before the line is shown and its match record after, so that a K press at the pager's prompt
// already holds back the line on display; with capture on, both go before it.
class MatchRecords {
 public:
  MatchRecords(WrittenFile& file, bool output_mode) : file_(file), output_mode_(output_mode) {}

  // Before the first record of a file of a run over several files (see start_file_part).
  void start_file_part() { quarl::start_file_part(file_); }

  // Before the line is shown: its line-number record when line numbers are on and the line is
  // copied anywhere (also while the output file is suspended), then its capture record.
  void before_display(std::int64_t line_number, std::string_view line, const Toggles& toggles);
  // After the line was shown: its record in the output or append file, unless suspended.
  void after_display(std::string_view line, const Toggles& toggles);

  // The records of accepted plain lines in a row that are not shown, the first numbered
  // first_line_number, made from their raw bytes (each line ends in LF or CR LF, and its
  // record in CR LF): for each line what before_display and after_display write.
  void write_raw_run(std::int64_t first_line_number, std::string_view lines,
                     const Toggles& toggles);

  // Hands the records written so far to the file, whole lines of them.
  void flush_whole_records() { file_.writer.flush_whole_lines(); }

 private:
  int copies_of_each_line(const Toggles& toggles) const;

  WrittenFile& file_;
  bool output_mode_;
};

}  // namespace quarl
