#include "console/headless_device.h"

#include "platform/standard_output.h"

namespace quarl {

// The final screen's text goes into the output's reserve, with room for a message before it.
static_assert(grid_dump_size + 2048 <= StandardOutput::reserved_size);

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
