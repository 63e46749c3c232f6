#pragma once

// In-process runs of the whole program (support/in_process_run.h, support/scripted_run.h), with
// the file helpers the tests of runs use.

#include "platform_test_util.h"
#include "support/argument_vector.h"
#include "support/in_process_run.h"
#include "support/scripted_run.h"

namespace quarl::run_test {

using platform_test::read_file;
using platform_test::read_file_if_there;
using platform_test::TempDir;
using platform_test::write_file;

}  // namespace quarl::run_test
