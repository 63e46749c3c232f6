#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string_view>

#include "cmdline/toggles.h"

namespace quarl {

class DosTextWriter;

// The date stamp of the appending header, "Fri Mar 04 09:07:05 2005" and a line feed: day
// name, month name, day of the month (two digits), hours, minutes, seconds, year. It holds its
// text itself: a K press during the scan may write it, and the scan allocates nothing.
class DateStamp {
 public:
  explicit DateStamp(const std::tm& when);
  std::string_view text() const { return {text_, length_}; }

 private:
  char text_[64];
  std::size_t length_ = 0;
};

// Each writes to out, every "\n" there becoming CR LF in the file:
// the file banner: an empty line, the two ornamented lines with the maker's notice, an empty line;
void write_file_banner(DosTextWriter& out);
// the appending header "\n** [Appending] ** QUARL <date stamp>\n" with the local time now;
void write_appending_header(DosTextWriter& out);
// the appending header for a given moment.
void write_appending_header_at(DosTextWriter& out, const std::tm& when);

// The records of one accepted match: "@line: <line number>\n", and the line as read (its bytes
// up to its first NUL, with its LF when it had one; a CR just before that LF, where the line is
// taken from the raw bytes of the input, is its CR LF's). Nothing is written while out is not
// open.
void write_line_number_record(DosTextWriter& out, std::int64_t line_number);
void write_match_record(DosTextWriter& out, std::string_view line);

// The values the footer reports, as they stand at the end of the run.
struct FooterFields {
  std::optional<std::string_view> first_unit;   // as shown at the end; absent without /S
  std::optional<std::string_view> second_unit;  // absent without a second /S
  std::string_view input_name;                  // as typed
  std::int64_t lines_read = 0, matches = 0, first_match = 0, last_match = 0;
  bool quiet = false;
  bool stopped_by_key = false;
  Toggles toggles;  // C, L, W and K (capture requested) as the keys left them
};

// The footer, in the order written: the leading LF, the quoted units and the totals line;
// then, when the elapsed time is known, the version line with its time text and the rule of
// 80 single lines (0xC4); last, the closing LF.
void write_footer_totals(DosTextWriter& out, const FooterFields& fields);
void write_footer_version_line(DosTextWriter& out, std::string_view time_text);
void write_footer_end(DosTextWriter& out);

}  // namespace quarl
