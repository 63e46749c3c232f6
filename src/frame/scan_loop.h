#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "search/match_sink.h"
#include "search/search.h"
#include "search/totals.h"

namespace quarl {

class BlockDecider;
class Console;
class DosTextReader;
class RunKeys;

// The scan takes plain lines in bulk (fast) or every line through the per-line steps (per_line),
// with the same results; tests hold the two against each other.
enum class ScanPath { fast, per_line };

// Why a scan ended.
enum class ScanEnd {
  input_ended,     // no further line (a stop signal during a wait for one comes as a stop key)
  stop_key,        // Q, X or Esc with the display on, during the scan or at the pager's prompt
  quiet_stop_key,  // Q, X or Esc in a quiet run, which does not count as stopped by a key
};

// What a scan reads and changes.
struct ScanParts {
  DosTextReader& input;
  RunSearches& searches;     // the one in force swapped by the C and W keys, and all fitted to the
                             // input's bytes by the fast path
  const Settings& settings;  // a quiet run shows nothing and takes only the stop keys
  const Toggles& toggles;    // flipped through the keys
  Totals& totals;            // lines counted here, matches by the sink
  MatchSink& sink;
  RunKeys& keys;  // used only with the display on
  Console& con;
  // Room for the accepted lines that the fast path hands to the sink in bulk, and what the
  // readers of a big file decide its blocks with: made once a run, not at each file.
  LineRuns& accepted_runs;
  BlockDecider& decider;
};

// What the run does while it waits for input (the next line from a pipe, or its first block):
// the console shows the screen up to date and takes in the keys typed (Console::show_now); a
// stop key among them ends the wait and the input with it, and is the next key read: the keys
// typed before it are dropped, as no line comes for them to act on. A stop key that is the scan
// code of a function or cursor key (Page Down) does not: it is taken on its two lines.
WaitPlan show_while_input_waits(Console& con);

// Reads the input to its end, one line (or 511-byte piece) at a time: counts it, makes its
// compare copy, draws the line counter and takes at most one waiting key (with the display on,
// through the key handler; in a quiet run only Q, X and Esc act), decides it, and hands an
// accepted line to the sink (see LineSteps). The fast path takes plain lines in bulk through
// the same steps, skipping those that have no effect.
ScanEnd scan(const ScanParts& parts, ScanPath path);

}  // namespace quarl
