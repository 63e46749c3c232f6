#include "console/headless_device.h"

#include "platform/standard_output.h"

namespace quarl {

HeadlessDevice::HeadlessDevice(StandardOutput& out) : out_(out) {
  dump_.reserve(grid_dump_size);
}

// The dump is the very last output of the program; the caller flushes it.
void HeadlessDevice::finish(const ScreenView& screen, bool used) {
  if (!used) return;
  grid_dump_into(screen.grid(), dump_);
  out_.write_raw(dump_);
}

}  // namespace quarl
