#pragma once

// In-process runs of the whole program: a scripted console, a captured standard output, and
// an argument vector whose texts stay alive (and may be folded in place) for the run.

#include <unistd.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "frame/run.h"
#include "platform/standard_output.h"
#include "platform_test_util.h"
#include "support/argument_vector.h"
#include "support/scripted_device.h"

namespace quarl::run_test {

using platform_test::read_file;
using platform_test::TempDir;
using platform_test::write_file;

// Runs with the working directory changed to dir for the duration, so that quarl.cap and
// relative names land there.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char* here = getcwd(nullptr, 0);
    previous_ = here ? here : "/";
    free(here);
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
  }
  ~InDirectory() {
    if (chdir(previous_.c_str()) != 0) ADD_FAILURE() << "chdir back";
  }

 private:
  std::string previous_;
};

struct InProcessRun {
  ScriptedDevice device;
  Console con{device};
  StandardOutput out;
  ScanPath path = ScanPath::fast;
  int code = -1;

  // Runs the program over args (without the program's name) in directory dir.
  int run(const std::vector<std::string>& args, const std::string& dir) {
    InDirectory in(dir);
    ArgumentVector vector(args);
    code = run_quarl(vector.argc(), vector.argv(), con, out, path);
    return code;
  }
  const std::string& stdout_text() const { return out.captured(); }
};

}  // namespace quarl::run_test
