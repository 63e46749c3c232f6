#include "platform/standard_output.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/format_buffer.h"
#include "platform/shown_text.h"
#include "platform/terminal_charset.h"

namespace quarl {

StandardOutput::StandardOutput(int fd) : fd_(fd), to_terminal_(::isatty(fd) == 1) {
  pending_.reserve(reserved_size);
}

StandardOutput::StandardOutput() : capturing_(true) {}

void StandardOutput::line(std::string_view text) {
  write(text);
  pending_.push_back('\n');
}

void StandardOutput::format(const char* format, ...) {
  FormatBuffer buffer;
  va_list values;
  va_start(values, format);
  const std::string_view text = buffer.vformat(format, values);
  va_end(values);
  write(text);
}

void StandardOutput::write(std::string_view text) {
  if (to_terminal_) {
    append_shown(pending_, text, Charset::cp437, ControlBytes::ascii, terminal_);
  } else {
    pending_.append(text);
  }
}

void StandardOutput::echo(std::string_view text) {
  if (to_terminal_) {
    append_shown(pending_, text, echo_charset_, ControlBytes::none, terminal_);
  } else {
    pending_.append(text);
  }
}

void StandardOutput::format_echoing(const char* format, std::string_view echoed) {
  const AroundPlaceholder parts = around_placeholder(format);
  write(parts.before);
  if (!parts.has_placeholder) return;
  echo(echoed);
  write(parts.after);
}

void StandardOutput::write_raw(std::string_view bytes) {
  if (to_terminal_ && terminal_ != nullptr && !terminal_->is_utf8()) {
    append_shown(pending_, bytes, Charset::utf8, ControlBytes::ascii, terminal_);
  } else {
    pending_.append(bytes);
  }
}

void StandardOutput::send_to(int fd) {
  if (capturing_) return;
  flush();
  fd_ = fd;
  to_terminal_ = ::isatty(fd) == 1;
}

void StandardOutput::flush() {
  if (capturing_ || fd_ < 0) return;
  const char* p = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0) {
    const ssize_t done = ::write(fd_, p, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {  // the output is gone: only the exit code and standard error can tell
      if (!failed_) {
        const int error = done < 0 ? errno : ENOSPC;
        char note[160];
        const int length =
            std::snprintf(note, sizeof note, "quarl: standard output: %s\n", std::strerror(error));
        if (length > 0) {
          const auto size = std::min(static_cast<std::size_t>(length), sizeof note - 1);
          (void)!::write(STDERR_FILENO, note, size);
        }
      }
      failed_ = true;
      break;
    }
    p += done;
    left -= static_cast<std::size_t>(done);
  }
  pending_.clear();
}

}  // namespace quarl
