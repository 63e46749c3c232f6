/*
 * Puts the scan's parts together in the order the members are declared, so that the sink is made
 * from finished keys, records and pane, and parts_ refers to them all.
 */
#include "frame/scan_setup.h"

#include "platform/assertion.h"

namespace quarl {
namespace {

// Runs for keys_, the first member made, so the check comes before parts_ dereferences
// run.searches.
RunSearches& made_searches(Run& run) {
  QUARL_ASSERT(run.searches.has_value(), "the searches are made before the scan's parts");
  return *run.searches;
}

}  // namespace

ScanSetup::ScanSetup(Run& run, Console& con)
    : keys_(con, run.toggles, run.settings.output_mode(), made_searches(run), run.file, run.input),
      records_(run.file, run.settings.output_mode()),
      pane_(con, run.toggles),
      sink_(records_, pane_, keys_, run.settings, run.toggles, run.totals, con),
      parts_{run.input, *run.searches, run.settings, run.toggles,    run.totals,
             sink_,     keys_,         con,          accepted_runs_, decider_} {}

}  // namespace quarl
