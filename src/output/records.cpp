/*
 * Formats the texts of a written file: a banner or appending header, the line-number and match
 * records, and a footer in three pieces, written as totals, version line and end. Everything goes
 * through the caller's writer, which is neither opened nor closed here. The two record writers do
 * nothing when that writer is not open.
 */
#include "output/records.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "cmdline/notice.h"
#include "cmdline/version.h"
#include "platform/dos_text_writer.h"
#include "platform/tick_clock.h"

namespace quarl {
namespace {

// Indexed by tm_wday and, below, tm_mon, which count from 0 at Sunday and January; the names stay
// English in any locale.
const char* const day_names[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char* const month_names[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// 80 single horizontal lines of code page 437.
constexpr std::string_view footer_rule =
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4";
static_assert(footer_rule.size() == 80);

template <typename T, std::size_t N>
const char* name_at(const T (&names)[N], int index) {
  return (index >= 0 && static_cast<std::size_t>(index) < N) ? names[index] : "???";
}

// Writes value in decimal, the form of "%ld", without going through printf.
void write_decimal(DosTextWriter& out, std::int64_t value) {
  // Enough for the longest value, 19 digits and a sign; filled from the back, because the lowest
  // digit comes first.
  char digits[24];
  char* end = digits + sizeof digits;
  char* at = end;
  // Negated as unsigned, since the magnitude of the lowest value, 2^63, does not fit in an
  // int64_t.
  std::uint64_t magnitude = value < 0 ? 0 - static_cast<std::uint64_t>(value) : value;
  // The body runs at least once, so that 0 is written as "0".
  do {
    *--at = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) *--at = '-';
  out.write(std::string_view(at, static_cast<std::size_t>(end - at)));
}

void write_quoted_unit(DosTextWriter& out, const std::optional<std::string_view>& unit) {
  if (!unit) return;
  out.write("\"");
  out.write(*unit);
  out.write("\" ");
}

}  // namespace

DateStamp::DateStamp(const std::tm& when) {
  // The epoch in UTC gives "Thu Jan 01 00:00:00 1970" and an LF, 25 characters. snprintf returns
  // the length the whole text needs, even when it cut it.
  const int length =
      std::snprintf(text_, sizeof text_, "%s %s %02d %02d:%02d:%02d %4d\n",
                    name_at(day_names, when.tm_wday), name_at(month_names, when.tm_mon),
                    when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec, when.tm_year + 1900);
  // A text too long for the buffer (from fields far out of their ranges) is cut at its end.
  if (length > 0) length_ = std::min(static_cast<std::size_t>(length), sizeof text_ - 1);
}

void write_file_banner(DosTextWriter& out) {
  out.write("\n ,+'''+, Quarl ");
  out.write(program_version);
  out.write(" * ");
  out.write(notice_first);
  out.write("\n        `+,.,+`  *  ");
  out.write(notice_second);
  out.write("\n\n");
}

void write_appending_header(DosTextWriter& out) {
  std::tm now{};
  // Without a local time the header is still written, dated at the epoch in UTC.
  if (!local_time_now(now)) {
    const std::time_t epoch = 0;
    gmtime_r(&epoch, &now);
  }
  write_appending_header_at(out, now);
}

void write_appending_header_at(DosTextWriter& out, const std::tm& when) {
  out.write("\n** [Appending] ** QUARL ");
  // The stamp brings its own LF, so the next write leaves an empty line.
  out.write(DateStamp(when).text());
  out.write("\n");
}

void write_line_number_record(DosTextWriter& out, std::int64_t line_number) {
  if (!out.is_open()) return;
  out.write("@line: ");
  write_decimal(out, line_number);
  out.write("\n");
}

void write_match_record(DosTextWriter& out, std::string_view line) {
  if (!out.is_open()) return;
  out.write_lines(line);
}

void write_footer_totals(DosTextWriter& out, const FooterFields& fields) {
  out.write("\n");
  write_quoted_unit(out, fields.first_unit);
  write_quoted_unit(out, fields.second_unit);
  out.write("I=");
  out.write(fields.input_name);
  out.print(" S=%" PRId64 " M=%" PRId64 " F=%" PRId64 " E=%" PRId64
            " Q=%d C=%d L=%d B=%d W=%d K=%d\n",
            fields.lines_read, fields.matches, fields.first_match, fields.last_match, fields.quiet,
            fields.toggles.case_sensitive, fields.toggles.line_numbers, fields.stopped_by_key,
            fields.toggles.whole_words, fields.toggles.capture_requested);
}

void write_footer_version_line(DosTextWriter& out, std::string_view time_text) {
  out.write("Quarl ");
  out.write(program_version);
  out.write(" ");
  out.write(notice_first);
  out.write(" ... ");
  out.write(time_text);
  out.write("\n");
  // The rule's line stays open here; write_footer_end ends it.
  out.write(footer_rule);
}

void write_footer_end(DosTextWriter& out) {
  out.write("\n");
}

}  // namespace quarl
