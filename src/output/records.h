#pragma once

#include <cstddef>
#include <ctime>
#include <string_view>

namespace quarl {

struct RunState;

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

// Writes to outfp, each "\n" there becoming CR LF in the file:
// the file banner: an empty line, the two ornamented lines with the maker's notice, an empty line;
void putbanner(RunState& rs);
// the appending header "\n** [Appending] ** QUARL <date stamp>\n" with the local time now;
void putappend(RunState& rs);
// the appending header for a given moment.
void putappend_at(RunState& rs, const std::tm& when);

// The records of one accepted match: "@line: <lineno>\n", and the line as read (its bytes up to
// its first NUL, with its LF when it had one). Nothing is written while outfp is not open.
void write_line_number_record(RunState& rs);
void write_match_record(RunState& rs);

// The footer, in the order written: the leading LF, the quoted units and the totals line;
// then, when the elapsed time is known, the version line with its time text and the rule of
// 80 single lines (0xC4); last, the closing LF.
void write_footer_totals(RunState& rs);
void write_footer_version_line(RunState& rs, std::string_view time_text);
void write_footer_end(RunState& rs);

}  // namespace quarl
