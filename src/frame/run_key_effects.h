#pragma once

#include "cmdline/toggles.h"
#include "display/key_handler.h"
#include "output/written_file.h"
#include "search/search.h"

namespace quarl {

class Console;
class DosTextReader;

// What the keys ask of the run: the search made afresh for the case the C key set, the
// capture file opened at the first K press.
class RunKeyEffects : public KeyEffects {
 public:
  RunKeyEffects(const Toggles& toggles, Search& search, WrittenFile& file, DosTextReader& input,
                Console& con)
      : toggles_(toggles), search_(search), file_(file), input_(input), con_(con) {}

  void case_changed() override;
  void capture_requested() override;

 private:
  const Toggles& toggles_;
  Search& search_;
  WrittenFile& file_;
  DosTextReader& input_;
  Console& con_;
};

}  // namespace quarl
