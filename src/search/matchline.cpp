#include "search/matchline.h"

#include "frame/run_state.h"
#include "search/acceptline.h"
#include "search/exclusion.h"
#include "search/occurs.h"

namespace quarl {
namespace {

// The position of the first form of a unit that occurs in the compare line, or -1. Both forms
// of a unit have the same length; second may be absent.
int find_unit(const RunState& rs, const char* first, const char* second, int length) {
  const auto unit_length = static_cast<std::size_t>(length);
  int at = occurs(rs.cline, rs.line_length, first, unit_length);
  if (at < 0 && second != nullptr) at = occurs(rs.cline, rs.line_length, second, unit_length);
  return at;
}

int find_unit1(const RunState& rs, int func) {
  const char* underscore_form = text_or_empty(rs.sp1);
  switch (func) {
    case 1:
    case 5:
      return find_unit(rs, rs.su1, underscore_form, rs.sul1);
    case 4:
      return find_unit(rs, underscore_form, rs.su1, rs.sul1);
    default:
      return find_unit(rs, rs.su1, nullptr, rs.sul1);
  }
}

int find_unit2(const RunState& rs, int func) {
  if (func == 4 || func == 6) return find_unit(rs, text_or_empty(rs.sp2), rs.su2, rs.sul2);
  return find_unit(rs, rs.su2, nullptr, rs.sul2);
}

}  // namespace

int match_mode(const RunState& rs) {
  if (rs.negsrch) return 0;
  if (!rs.srch2) return rs.alt1 ? 1 : 2;
  if (rs.alt1) return rs.alt2 ? 4 : 5;
  return rs.alt2 ? 6 : 3;
}

void matchline(RunState& rs, Console& con) {
  const int func = match_mode(rs);
  if (func == 0) {
    if (!holds_exclusion_unit(rs)) acceptline(rs, con, 0);
    return;
  }
  const int at1 = find_unit1(rs, func);
  if (at1 < 0) return;
  rs.hit1 = at1;
  if (func <= 2) {
    acceptline(rs, con, func);
    return;
  }
  const int at2 = find_unit2(rs, func);
  if (at2 < 0) return;
  rs.hit2 = at2;
  acceptline(rs, con, func);
}

}  // namespace quarl
