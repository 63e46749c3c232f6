/*
 * Formats once into the fixed array, which also tells the length, and again into the heap when
 * that was too small.
 */
#include "platform/format_buffer.h"

#include <cstdio>

namespace quarl {

std::string_view FormatBuffer::vformat(const char* format, va_list values) {
  va_list retry;
  // The first vsnprintf uses values up, so a second pass needs this copy.
  va_copy(retry, values);
  const int length = std::vsnprintf(local_, sizeof local_, format, values);
  if (length < 0) {
    va_end(retry);
    return {};
  }
  const auto size = static_cast<std::size_t>(length);
  // The length leaves out the NUL: 1023 characters fit, 1024 do not.
  if (size < sizeof local_) {
    va_end(retry);
    return {local_, size};
  }
  heap_.assign(size, '\0');  // the string's own terminating NUL takes vsnprintf's
  const int again = std::vsnprintf(heap_.data(), size + 1, format, retry);
  va_end(retry);
  if (again < 0) return {};
  return {heap_.data(), size};
}

}  // namespace quarl
