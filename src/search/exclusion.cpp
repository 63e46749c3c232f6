/*
 * Searches the compare line for the exclusion unit's two forms, which share the one length npl; a
 * zero length gives true at once.
 */
#include "search/exclusion.h"

#include "frame/run_state.h"
#include "search/occurs.h"

namespace quarl {

bool holds_exclusion_unit(const RunState& rs) {
  const auto length = static_cast<std::size_t>(rs.npl);
  return occurs(rs.cline, rs.line_length, rs.nsrch, length) >= 0 ||
         occurs(rs.cline, rs.line_length, text_or_empty(rs.np), length) >= 0;
}

}  // namespace quarl
