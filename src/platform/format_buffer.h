#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarl {

// Formats printf-style text into a fixed buffer, or into a heap buffer only when the text is
// longer than that (a long file name, a huge argument vector). The text returned stays valid
// as long as the buffer does; a format error gives the empty text.
class FormatBuffer {
 public:
  static constexpr std::size_t local_size = 1024;

  std::string_view vformat(const char* format, va_list values);

 private:
  char local_[local_size];
  std::string heap_;
};

}  // namespace quarl
