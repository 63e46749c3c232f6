#include <unistd.h>

#include "console/console.h"
#include "console/headless_device.h"
#include "frame/run.h"
#include "platform/standard_output.h"
#include "platform/stop_signal.h"

int main(int argc, char** argv) {
  quarl::install_stop_signal_handlers();
  quarl::StandardOutput out(STDOUT_FILENO);
  quarl::HeadlessDevice device(out);
  quarl::Console con(device);
  return quarl::run_quarl(argc, argv, con, out);
}
