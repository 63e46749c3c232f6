/*
 * Text is converted as it is appended, not as it is sent: each writing call checks whether the
 * current descriptor is a terminal and adds either glyphs or the raw bytes to one pending buffer.
 * Hints gather in a second buffer, which a flush sends to standard error after the output.
 * Changing the descriptor therefore has to flush first. When capturing, a flush returns before it
 * writes or clears, so both buffers just grow.
 */
#include "platform/standard_output.h"

#include <sys/stat.h>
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

namespace {

bool is_file_or_pipe(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 &&
         (S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode));
}

}  // namespace

StandardOutput::StandardOutput(int fd)
    : fd_(fd),
      to_terminal_(::isatty(fd) == 1),
      first_fd_(fd),
      redirected_(is_file_or_pipe(fd)),
      hints_shown_(::isatty(STDERR_FILENO) == 1) {
  pending_.reserve(reserved_size);
}

// fd_ stays -1 and to_terminal_ false, so captured text is held unconverted.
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

void StandardOutput::hint_echoing(const char* format, std::string_view echoed) {
  if (!capturing_ && !hints_shown_) return;
  const AroundPlaceholder parts = around_placeholder(format);
  hints_.append(parts.before);
  if (!parts.has_placeholder) return;
  // Converted without asking to_terminal_, which describes the output's descriptor: hints go to
  // standard error, wherever the output goes.
  append_shown(hints_, echoed, echo_charset_, ControlBytes::none, terminal_);
  hints_.append(parts.after);
}

void StandardOutput::hint(std::string_view text) {
  if (capturing_ || hints_shown_) hints_.append(text);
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
  // Must come before fd_ and to_terminal_ change, as the pending bytes were already converted, or
  // left raw, for the old descriptor.
  flush();
  fd_ = fd;
  to_terminal_ = ::isatty(fd) == 1;
}

void StandardOutput::flush() {
  if (capturing_) return;
  write_pending();
  write_hints();
}

void StandardOutput::write_hints() {
  if (hints_.empty()) return;
  (void)!::write(STDERR_FILENO, hints_.data(), hints_.size());
  // Cleared even if the single write fell short or failed, so no hint is repeated at the next
  // flush.
  hints_.clear();
}

void StandardOutput::write_pending() {
  if (fd_ < 0) return;
  const char* p = pending_.data();
  std::size_t left = pending_.size();
  while (left > 0) {
    const ssize_t done = ::write(fd_, p, left);
    if (done < 0 && errno == EINTR) continue;
    if (done <= 0) {  // the output is gone: only the exit code and standard error can tell
      // A write that returns 0 sets no errno, so ENOSPC is reported in its place.
      const int error = done < 0 ? errno : ENOSPC;
      if (error == EPIPE) reader_gone_ = true;
      // failed_ is set only below, so this test still sees whether an earlier write failed.
      if (!failed_ && !reader_gone_) {
        char note[160];
        const int length =
            std::snprintf(note, sizeof note, "quarl: standard output: %s\n", std::strerror(error));
        if (length > 0) {
          // snprintf returns the length the whole note needed: if that is 200, only the 159
          // characters that fit before the terminating null are written.
          const auto size = std::min(static_cast<std::size_t>(length), sizeof note - 1);
          (void)!::write(STDERR_FILENO, note, size);
        }
      }
      failed_ = true;
      break;
    }
    if (fd_ == first_fd_) wrote_anything_ = true;
    p += done;
    left -= static_cast<std::size_t>(done);
  }
  // Reached after a failure too, so a later flush starts with new text only.
  pending_.clear();
}

}  // namespace quarl
