#pragma once

#include "cmdline/settings.h"
#include "cmdline/toggles.h"
#include "display/key_handler.h"
#include "output/written_file.h"
#include "search/search_unit.h"

namespace quarl {

class Console;
class DosTextReader;

// What the keys ask of the run: the units made afresh after the case key, the capture file
// opened at the first K press.
class RunKeyEffects : public KeyEffects {
 public:
  RunKeyEffects(const Settings& settings, const Toggles& toggles, SearchUnits& units,
                WrittenFile& file, DosTextReader& input, Console& con)
      : settings_(settings),
        toggles_(toggles),
        units_(units),
        file_(file),
        input_(input),
        con_(con) {}

  void case_changed() override;
  void capture_requested() override;

 private:
  const Settings& settings_;
  const Toggles& toggles_;
  SearchUnits& units_;
  WrittenFile& file_;
  DosTextReader& input_;
  Console& con_;
};

}  // namespace quarl
