#include "frame/scan_setup.h"

#include "platform/assertion.h"

namespace quarl {
namespace {

Search& made_search(Run& run) {
  QUARL_ASSERT(run.search.has_value(), "the search is made before the scan's parts");
  return *run.search;
}

}  // namespace

ScanSetup::ScanSetup(Run& run, Console& con)
    : effects_(run.toggles, made_search(run), run.file, run.input, con),
      keys_(con, run.toggles, run.settings.output_mode(), effects_),
      records_(run.file, run.settings.output_mode()),
      pane_(con, run.toggles, keys_),
      sink_(records_, pane_, run.settings, run.toggles, run.totals, con),
      parts_{run.input, *run.search, run.settings, run.toggles, run.totals, sink_, keys_, con} {}

}  // namespace quarl
