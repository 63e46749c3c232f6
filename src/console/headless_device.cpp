#include "console/headless_device.h"

#include "platform/standard_output.h"

namespace quarl {

// The dump is the very last output of the program; the caller flushes it.
void HeadlessDevice::finish(const ScreenView& screen, bool used) {
  if (used) out_.write_raw(grid_dump(screen.grid()));
}

}  // namespace quarl
