#pragma once

#include <cstdarg>
#include <cstddef>
#include <string>
#include <string_view>

namespace quarl {

// A format with one "%s" in it, as the text before it and the text after it; a format without
// one is all before, and has_placeholder is false.
struct AroundPlaceholder {
  std::string_view before;
  std::string_view after;
  bool has_placeholder = false;
};
inline AroundPlaceholder around_placeholder(const char* format) {
  const std::string_view whole(format);
  const std::size_t at = whole.find("%s");
  if (at == std::string_view::npos) return {whole, {}, false};
  return {whole.substr(0, at), whole.substr(at + 2), true};
}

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
