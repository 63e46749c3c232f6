#pragma once

// One run of the whole program on a scripted console, in a fresh directory of its own that
// holds its input file "in": the keys are queued on run.device before go(), and afterwards the
// test reads the screen, the screens at the waits for a key, and the files the run wrote.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "support/in_process_run.h"
#include "support/scripted_device.h"
#include "support/test_files.h"

namespace quarl::run_test {

struct ScriptedRun {
  test_files::TempDir dir;
  InProcessRun run;

  // Writes the input file "in" with the given bytes.
  explicit ScriptedRun(std::string_view input);

  // Runs the program over args (without the program's name) in dir; the exit code.
  int go(const std::vector<std::string>& args) { return run.run(args, dir.path()); }
  // The screen as the run left it.
  const Grid& grid() { return run.con.grid(); }
  // The screen at the index-th wait for a key (from 0).
  const ScriptedDevice::Snapshot& wait(std::size_t index) const {
    return run.device.screens_at_reads().at(index);
  }
  // The bytes of the file of that name in dir; empty when there is none.
  std::string file(std::string_view name) const;
  bool exists(std::string_view name) const;
};

}  // namespace quarl::run_test
