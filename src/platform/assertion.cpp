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
    // Nothing is left to do when even this write fails. Its result is kept all the same: a
    // build with _FORTIFY_SOURCE warns of a write whose result is dropped, a cast or not.
    const ssize_t written = ::write(STDERR_FILENO, report, size);
    static_cast<void>(written);
  }
  std::abort();
}

}  // namespace quarl
