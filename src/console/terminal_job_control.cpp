#include "console/terminal_job_control.h"

#include <fcntl.h>
#include <unistd.h>

#include "console/terminal_signals.h"

namespace quarl {

TerminalJobControl::TerminalJobControl(int fd, bool own_terminal)
    : fd_(fd), own_terminal_(own_terminal), mode_(fd), own_group_(::getpgrp()) {
  // Reads never wait (the waits are in poll), whatever the terminal's settings: those are shared
  // with the other programs on the terminal, which expect a read to wait for a byte.
  descriptor_flags_ = ::fcntl(fd_, F_GETFL);
  if (descriptor_flags_ >= 0) ::fcntl(fd_, F_SETFL, descriptor_flags_ | O_NONBLOCK);
}

TerminalJobControl::~TerminalJobControl() {
  leave_key_mode();
  if (descriptor_flags_ >= 0) ::fcntl(fd_, F_SETFL, descriptor_flags_);
}

bool TerminalJobControl::in_foreground() {
  ++system_calls_;
  const pid_t group = ::tcgetpgrp(fd_);
  return group < 0 || group == own_group_;
}

bool TerminalJobControl::enter_key_mode() {
  if (mode_.entered()) return true;
  ++system_calls_;
  TerminalSignalsBlocked blocked;
  if (!mode_.enter()) return false;
  if (own_terminal_) publish_terminal_settings(fd_, &mode_.saved(), &mode_.applied());
  return true;
}

void TerminalJobControl::leave_key_mode() {
  if (!mode_.entered()) return;
  TerminalSignalsBlocked blocked;
  mode_.restore();
  if (own_terminal_) publish_terminal_settings(fd_, nullptr, nullptr);
}

void TerminalJobControl::publish_leave_bytes(std::string_view bytes) {
  if (own_terminal_) publish_terminal_leave_bytes(bytes);
}

TerminalNews TerminalJobControl::take_news() {
  TerminalNews news;
  if (!own_terminal_) return news;
  news.continued = take_continued_signal();
  if (news.continued && take_settings_restored_by_stop()) mode_.forget_entry();
  news.resized = take_resized_signal();
  return news;
}

}  // namespace quarl
