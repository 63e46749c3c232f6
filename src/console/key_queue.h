#pragma once

#include <array>
#include <cstddef>

namespace quarl {

// Key codes waiting to be read, oldest first, in a fixed ring: nothing is allocated. A key
// that finds the ring full is lost, as on the PC when its keyboard buffer is full.
class KeyQueue {
 public:
  static constexpr std::size_t capacity = 64;

  bool empty() const { return count_ == 0; }
  std::size_t size() const { return count_; }
  std::size_t room() const { return capacity - count_; }

  // Adds one code; false (and nothing added) when the ring is full.
  bool push(unsigned char code) {
    if (count_ == capacity) return false;
    codes_[(head_ + count_) % capacity] = code;
    ++count_;
    return true;
  }
  // Adds 0 and a scan code, both or neither.
  bool push_extended(unsigned char scan_code) {
    if (room() < 2) return false;
    push(0);
    push(scan_code);
    return true;
  }
  // The oldest code, which leaves the ring; -1 when it is empty.
  int pop() {
    if (count_ == 0) return -1;
    const int code = codes_[head_];
    head_ = (head_ + 1) % capacity;
    --count_;
    return code;
  }
  void clear() { head_ = count_ = 0; }

 private:
  std::array<unsigned char, capacity> codes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
};

}  // namespace quarl
