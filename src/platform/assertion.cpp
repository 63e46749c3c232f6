#include "platform/assertion.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace quarl {

// One write, with no allocation, so that the report comes out whole also from a thread or a
// run whose memory is short, before the abort ends the process.
void assertion_failed(const char* condition, const char* message, const char* file, int line) {
  char report[1024];
  const int length = std::snprintf(report, sizeof report, "%s:%d: assertion failed: %s (%s)\n",
                                   file, line, message, condition);
  if (length > 0) {
    const auto size = static_cast<std::size_t>(length) < sizeof report
                          ? static_cast<std::size_t>(length)
                          : sizeof report - 1;
    (void)::write(STDERR_FILENO, report, size);
  }
  std::abort();
}

}  // namespace quarl
