#include "search/acceptline.h"

#include "display/result_pane.h"
#include "display/status_area.h"
#include "frame/run_state.h"
#include "output/records.h"
#include "search/exclusion.h"
#include "search/fold.h"

namespace quarl {
namespace {

bool passes_whole_word_test(const RunState& rs, int func) {
  if (!rs.whole || func == 0) return true;
  if (!stands_as_word(rs, rs.hit1, rs.sul1)) return false;
  return func <= 2 || stands_as_word(rs, rs.hit2, rs.sul2);
}

bool output_mode(const RunState& rs) {
  return rs.ofile || rs.afile;
}

}  // namespace

bool stands_as_word(const RunState& rs, int at, int length) {
  const auto end = static_cast<std::size_t>(at + length);
  if (at > 0 && is_word_byte(rs.cline[at - 1])) return false;
  return end >= rs.line_length || !is_word_byte(rs.cline[end]);
}

void acceptline(RunState& rs, Console& con, int func) {
  if (!passes_whole_word_test(rs, func)) return;
  if (rs.neg && holds_exclusion_unit(rs)) return;

  if (!rs.gotfirst) {
    rs.first = rs.lineno;
    rs.gotfirst = 1;
    if (!rs.q) show_first_field(rs, con);
  }
  // The line-number record goes out also while the output file is suspended.
  if (rs.lnum && (output_mode(rs) || rs.kon)) write_line_number_record(rs);
  if (rs.kon) write_match_record(rs);
  // The output file's record follows the display, whose pager keys may suspend it.
  if (!rs.q) showmatch(rs, con);
  if (!rs.ohold && output_mode(rs)) write_match_record(rs);

  ++rs.matches;
  rs.last = rs.lineno;
}

}  // namespace quarl
