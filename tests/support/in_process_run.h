#pragma once

// In-process runs of the whole program, without any test framework: a scripted console, a
// captured standard output, and an argument vector whose texts stay alive (and may be folded in
// place) for the run, made in a given directory.

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "console/console.h"
#include "frame/run.h"
#include "platform/standard_output.h"
#include "support/argument_vector.h"
#include "support/scripted_device.h"

namespace quarl::run_test {

// Makes dir the working directory for its lifetime, so that quarl.cap and relative names land
// there; then the directory before it is the working directory again. Throws std::runtime_error
// when dir cannot be entered.
class InDirectory {
 public:
  explicit InDirectory(const std::string& dir) {
    char* here = ::getcwd(nullptr, 0);
    previous_ = here ? here : "/";
    std::free(here);
    if (::chdir(dir.c_str()) != 0) throw std::runtime_error("cannot enter " + dir);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;
  // A test that cannot go back would make the files of every later test in the wrong place.
  ~InDirectory() {
    if (::chdir(previous_.c_str()) != 0) {
      std::perror("going back to the directory before a run");
      std::abort();
    }
  }

 private:
  std::string previous_;
};

struct InProcessRun {
  explicit InProcessRun(CharsetChoice charset = CharsetChoice::cp437) : con(device, charset) {}

  ScriptedDevice device;
  Console con;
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
