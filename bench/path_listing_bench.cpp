// Listing the files a /I value stands for, over trees as they are on this machine: a folder's
// whole tree (/usr/include, /usr/share/doc) and wildcard paths in them, with the files listed, a
// rate, and the heap the listing held at its peak against the bytes of all the paths it gave
// (what a listing that gathered every path first would hold at least). The page cache holds
// the folders after the first run, so these are the costs of a tree read before. And the
// matcher of one component, on names that match and names that do not.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/path_listing.h"
#include "platform/wildcard_match.h"

namespace {

const char* const values[] = {"/usr/include", "/usr/share/doc", "/usr/include/**/*.h",
                              "/usr/share/doc/*/copyright"};

struct ListingFigures {
  std::size_t files = 0;
  std::size_t unreadable = 0;
  std::size_t path_bytes = 0;  // of every path listed, with a NUL each
  std::size_t peak_heap = 0;   // more than before the listing began, after any call
};

// One listing of value, the heap in use asked after every call (so not timed).
ListingFigures figures_of(const char* value) {
  ListingFigures figures;
  const std::size_t before = ::mallinfo2().uordblks;
  quarl::PathListing listing(value);
  for (;;) {
    const quarl::ListedPath entry = listing.next();
    const std::size_t heap = ::mallinfo2().uordblks;
    figures.peak_heap = std::max(figures.peak_heap, heap > before ? heap - before : 0);
    if (entry.kind == quarl::ListedPath::Kind::file) {
      ++figures.files;
      figures.path_bytes += entry.path.size() + 1;
    } else if (entry.kind == quarl::ListedPath::Kind::unreadable) {
      ++figures.unreadable;
    } else {
      return figures;
    }
  }
}

// Argument: the value's index in values.
void BM_ListFiles(benchmark::State& state) {
  const char* value = values[state.range(0)];
  const ListingFigures figures = figures_of(value);
  if (figures.files == 0) return state.SkipWithError((std::string(value) + ": no file").c_str());
  for (auto _ : state) {
    quarl::PathListing listing(value);
    std::size_t files = 0;
    for (quarl::ListedPath entry = listing.next();
         entry.kind == quarl::ListedPath::Kind::file ||
         entry.kind == quarl::ListedPath::Kind::unreadable;
         entry = listing.next()) {
      files += entry.kind == quarl::ListedPath::Kind::file;
    }
    benchmark::DoNotOptimize(files);
  }
  state.SetLabel(value);
  state.counters["files"] = static_cast<double>(figures.files);
  state.counters["unreadable"] = static_cast<double>(figures.unreadable);
  state.counters["files_per_s"] = benchmark::Counter(
      static_cast<double>(figures.files * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_heap_KiB"] = static_cast<double>(figures.peak_heap) / 1024;
  state.counters["paths_KiB"] = static_cast<double>(figures.path_bytes) / 1024;
}
BENCHMARK(BM_ListFiles)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Names of a folder of sources, and components that match many, few or none of them.
const std::vector<std::string>& names() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> made;
    const char* const stems[] = {"path_listing",   "wildcard_match",  "read_ahead",      "console",
                                 "screen_painter", "dos_text_reader", "x86_64-linux-gnu"};
    const char* const endings[] = {".h", ".cpp", "_test.cpp", ".o", ".txt", ""};
    for (const char* stem : stems)
      for (const char* ending : endings)
        made.push_back(std::string(stem) + ending);
    return made;
  }();
  return list;
}

const char* const components[] = {"*.h",     "*_test.cpp",       "[a-m]*[!o]",
                                  "*a*e*t*", "x86_64-linux-gnu", "[[:lower:]]*_*.???"};

// Argument: the component's index in components.
void BM_MatchWildcard(benchmark::State& state) {
  const char* component = components[state.range(0)];
  std::size_t matched = 0;
  for (auto _ : state) {
    for (const std::string& name : names())
      matched += quarl::matches_wildcard(component, name);
  }
  benchmark::DoNotOptimize(matched);
  state.SetLabel(component);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * names().size()));
}
BENCHMARK(BM_MatchWildcard)->DenseRange(0, 5);

}  // namespace
