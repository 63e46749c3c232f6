/*
 * Writes the input into the run's own directory before any run, then answers questions about files
 * there by name.
 */
#include "support/scripted_run.h"

namespace quarl::run_test {

ScriptedRun::ScriptedRun(std::string_view input) {
  test_files::write_file(dir.file("in"), input);
}

std::string ScriptedRun::file(std::string_view name) const {
  return test_files::read_file_if_there(dir.file(name));
}

bool ScriptedRun::exists(std::string_view name) const {
  return dir.exists(name);
}

}  // namespace quarl::run_test
