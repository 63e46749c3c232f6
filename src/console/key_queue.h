#pragma once

#include <array>
#include <cstddef>
#include <string_view>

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
    scan_code_next_ = !scan_code_next_ && code == 0;
    return code;
  }
  // Drops the codes before the oldest one of `codes` that waits as a key of its own, not as the
  // scan code of an extended key (whose 0 comes before it, or was popped already), which is
  // then the next code popped; true when there is one. Nothing changes when there is none.
  bool keep_from_first_of(std::string_view codes) {
    bool scan_code = scan_code_next_;
    for (std::size_t i = 0; i < count_; ++i) {
      const unsigned char code = codes_[(head_ + i) % capacity];
      if (!scan_code && codes.find(static_cast<char>(code)) != std::string_view::npos) {
        head_ = (head_ + i) % capacity;
        count_ -= i;
        scan_code_next_ = false;
        return true;
      }
      scan_code = !scan_code && code == 0;
    }
    return false;
  }
  void clear() {
    head_ = count_ = 0;
    scan_code_next_ = false;
  }

 private:
  std::array<unsigned char, capacity> codes_{};
  std::size_t head_ = 0;
  std::size_t count_ = 0;
  bool scan_code_next_ = false;  // the last code popped was the 0 of an extended key
};

}  // namespace quarl
