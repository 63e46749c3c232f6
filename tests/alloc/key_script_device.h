#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "console/console.h"

namespace quarl::alloc_test {

// A key that arrives during the scan: waiting from the poll of the given line on (polls are
// numbered from 1, one per line scanned).
struct ScanKey {
  char code;
  long from_poll;
};

// A console device that allocates nothing once the run is under way, unlike the scripted
// device of the other tests, which keeps a snapshot of the screen at every wait. Its keys are
// fixed before the run: keys during the scan, each waiting from a given poll on, and keys for
// the waits (the pager's prompt), after which every wait is given a blank, which ends it and
// does nothing else. A key during the scan that has arrived is read by whoever reads next.
class KeyScriptDevice : public ConsoleDevice {
 public:
  static constexpr char blank_key = ' ';

  KeyScriptDevice(std::vector<ScanKey> scan_keys, std::string wait_keys)
      : scan_keys_(std::move(scan_keys)), wait_keys_(std::move(wait_keys)) {}

  bool key_waiting(const ScreenView&) override {
    ++polls_;
    return scan_key_waiting();
  }

  int read_key(const ScreenView&) override {
    if (scan_key_waiting()) return scan_keys_[next_scan_key_++].code;
    ++every_read_may_wait_;
    return next_wait_key_ < wait_keys_.size() ? wait_keys_[next_wait_key_++] : blank_key;
  }

  // Every poll before the next key's finds nothing.
  long polls_without_key() override {
    if (next_scan_key_ == scan_keys_.size()) return no_key_any_more;
    const long due = scan_keys_[next_scan_key_].from_poll - polls_ - 1;
    return due > 0 ? due : 0;
  }
  void skip_polls(long count) override { polls_ += count; }

  long polls() const { return polls_; }
  long waits() const {
    return every_read_may_wait_;
  }  // keys read with none waiting: at the pager's prompt
  std::size_t scan_keys_left() const { return scan_keys_.size() - next_scan_key_; }
  std::size_t wait_keys_left() const { return wait_keys_.size() - next_wait_key_; }

 private:
  static constexpr long no_key_any_more = 1L << 62;

  bool scan_key_waiting() const {
    return next_scan_key_ < scan_keys_.size() && scan_keys_[next_scan_key_].from_poll <= polls_;
  }

  std::vector<ScanKey> scan_keys_;
  std::string wait_keys_;
  std::size_t next_scan_key_ = 0;
  std::size_t next_wait_key_ = 0;
  long polls_ = 0;
  long every_read_may_wait_ = 0;
};

}  // namespace quarl::alloc_test
