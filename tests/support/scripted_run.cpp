/*
 * Puts the input in the run's own directory, where files are later looked up by name.
 */
#include "support/scripted_run.h"

#include <unistd.h>

namespace quarl::run_test {

ScriptedRun::ScriptedRun(std::string_view input) {
  test_files::write_file(dir.file("in"), input);
}

std::string ScriptedRun::file(std::string_view name) const {
  // A missing file and an empty one both give empty text; exists() tells them apart.
  return test_files::read_file(dir.file(name));
}

bool ScriptedRun::exists(std::string_view name) const {
  return ::access(dir.file(name).c_str(), F_OK) == 0;
}

}  // namespace quarl::run_test
