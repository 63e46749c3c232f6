#include "platform/input_source.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "platform/assertion.h"
#include "platform/input_wait.h"

namespace quarl {

void InputSource::reserve() {
  if (!input_) input_ = make_untouched_page_buffer(input_size);
}

void InputSource::open(int fd, const struct stat& info, std::uint64_t start, bool ahead) {
  close();
  keep_failure({});
  reserve();
  fd_ = fd;
  start_ = start;
  may_wait_ = !S_ISREG(info.st_mode);
  if (may_wait_) {
    state_ = State::undecided;
    return;
  }
  char first[format_magic_length];
  const ssize_t got = ::pread(fd, first, sizeof first, static_cast<off_t>(start));
  const CompressedFormat format =
      format_of({first, got > 0 ? static_cast<std::size_t>(got) : std::size_t{0}});
  if (!quarl::decompresses(format)) return;
  start_decompressing(format, 0);
  // What is added to the file after its opening (by this run, whose records go after the
  // stream) is no part of the stream: a compressed file is read as far as it reached then.
  if (info.st_size > 0) decompressed_->limit_to(static_cast<std::uint64_t>(info.st_size));
  if (!ahead) return;
  try {
    ahead_.emplace(*decompressed_);
  } catch (const std::system_error&) {
    // No thread to be had: the reader decompresses as it reads.
  }
}

void InputSource::open_plain(int fd, std::uint64_t start) {
  close();
  keep_failure({});
  fd_ = fd;
  start_ = start;
  may_wait_ = false;
}

void InputSource::close() {
  ahead_.reset();
  ahead_started_ = false;
  first_block_taken_ = false;
  if (decompressed_) keep_failure(decompressed_->failure());
  decompressed_.reset();
  fd_ = -1;
  state_ = State::plain;
  format_ = CompressedFormat::plain;
  first_length_ = 0;
  first_ended_ = false;
  first_error_ = 0;
}

void InputSource::keep_failure(std::string_view text) {
  failure_[text.copy(failure_, sizeof failure_ - 1)] = '\0';
}

// Throws std::bad_alloc when the decompressor cannot be had.
void InputSource::start_decompressing(CompressedFormat format, std::size_t pending) {
  decompressed_.emplace(make_decompressor(format), fd_, may_wait_, start_ + pending, input_.get(),
                        input_size, pending);
  format_ = format;
  state_ = State::compressed;
}

ssize_t InputSource::read(char* into, std::size_t want, bool may_defer) {
  switch (state_) {
    case State::plain:
      return ::read(fd_, into, want);
    case State::compressed:
      return read_compressed(into, want, may_defer);
    case State::failed:
      errno = ENOMEM;
      return -1;
    case State::undecided:
      break;
  }
  return read_first_bytes(into, want, may_defer);
}

// The first block, read at the file's opening, is decompressed by the reader itself, and the
// thread that decompresses ahead starts after it: limits set at the opening (a run writing the
// file it reads) hold before it reads on.
ssize_t InputSource::read_compressed(char* into, std::size_t want, bool may_defer) {
  if (!ahead_) return decompressed_->read(into, want, may_defer);
  if (!ahead_started_) {
    if (!first_block_taken_) {
      first_block_taken_ = true;
      return decompressed_->read(into, want, may_defer);
    }
    ahead_started_ = true;
    ahead_->start();
  }
  return ahead_->read(into, want);
}

// An input that is no regular file tells its format by the bytes its first reads bring: read on
// while they begin a magic that they do not hold whole (a pipe may bring a byte at a time).
ssize_t InputSource::read_first_bytes(char* into, std::size_t want, bool may_defer) {
  const std::size_t room = std::min(want, input_size);
  bool took_bytes = false;
  while (!first_ended_ && first_error_ == 0 && first_length_ < room &&
         format_undecided({input_.get(), first_length_})) {
    if (took_bytes && may_defer && !input_ready(fd_)) return wait_first;
    const ssize_t got = ::read(fd_, input_.get() + first_length_, room - first_length_);
    if (got < 0 && errno == EINTR) return -1;
    if (got < 0) {
      first_error_ = errno;
    } else {
      first_ended_ = got == 0;
      first_length_ += static_cast<std::size_t>(got);
    }
    took_bytes = true;
  }
  const CompressedFormat format = format_of({input_.get(), first_length_});
  if (!quarl::decompresses(format)) return take_first_bytes(into);
  try {
    start_decompressing(format, first_length_);
  } catch (const std::bad_alloc&) {
    // The run goes on without this input's text, as after a read that failed.
    const std::string_view name = format_name(format);
    std::snprintf(failure_, sizeof failure_, "%.*s: no memory for the decompressor",
                  static_cast<int>(name.size()), name.data());
    state_ = State::failed;
    first_length_ = 0;
    errno = ENOMEM;
    return -1;
  }
  return decompressed_->read(into, want, may_defer);
}

// The first bytes are plain: handed on as read, and the descriptor read as it is from now on.
ssize_t InputSource::take_first_bytes(char* into) {
  state_ = State::plain;
  const std::size_t length = first_length_;
  first_length_ = 0;
  if (length == 0 && first_error_ != 0) {
    errno = first_error_;
    return -1;
  }
  std::memcpy(into, input_.get(), length);
  return static_cast<ssize_t>(length);
}

bool InputSource::ready() const {
  switch (state_) {
    case State::plain:
      return input_ready(fd_);
    case State::compressed:
      return ahead_ || decompressed_->ready();
    case State::failed:
      return true;
    case State::undecided:
      break;
  }
  return first_ended_ || first_error_ != 0 || input_ready(fd_);
}

void InputSource::limit_to(std::uint64_t bytes) {
  QUARL_ASSERT(decompresses(), "InputSource::limit_to: a plain input's limit is the reader's");
  if (ahead_started_) return ahead_->limit_to(bytes);
  decompressed_->limit_to(bytes);
}

std::uint64_t InputSource::descriptor_offset(std::uint64_t taken) const {
  if (ahead_started_) return ahead_->consumed_to();
  return decompressed_ ? decompressed_->consumed_to() : taken;
}

std::string_view InputSource::failure() const {
  return decompressed_ ? decompressed_->failure() : std::string_view(failure_);
}

const Decompressor* InputSource::decompressor() const {
  return decompressed_ ? &decompressed_->decompressor() : nullptr;
}

}  // namespace quarl
