#pragma once

// A test on a real terminal: a fresh directory, a tmux session whose shell runs in it, and the
// terminal settings the idle shell had, which every run must leave as it found them.

#include <termios.h>

#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "run_program.h"
#include "tmux_session.h"

namespace quarl::e2e {

class TmuxTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!TmuxSession::available()) GTEST_SKIP() << "tmux is not installed";
    tmux = std::make_unique<TmuxSession>(dir.path());
    ASSERT_TRUE(tmux->ready()) << "no shell prompt in tmux";
    const auto settings = tmux->pane_settings();
    ASSERT_TRUE(settings.has_value()) << "cannot read the settings of " << tmux->pane_tty();
    idle_settings = *settings;
  }

  // The pane's settings are those the idle shell had, byte for byte.
  bool settings_as_before() const {
    const auto now = tmux->pane_settings();
    return now && std::memcmp(&*now, &idle_settings, sizeof idle_settings) == 0;
  }

  TempDir dir;
  std::unique_ptr<TmuxSession> tmux;
  struct termios idle_settings {};
};

}  // namespace quarl::e2e
