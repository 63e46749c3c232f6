#pragma once

// An argument vector for in-process runs, without any test framework, so that the fuzz targets
// can use it too.

#include <string>
#include <vector>

namespace quarl::run_test {

// Modifiable argument texts with the program's name in front; they stay alive (and may be
// folded in place by the run) as long as the vector does.
class ArgumentVector {
 public:
  explicit ArgumentVector(const std::vector<std::string>& args) : texts_{"quarl"} {
    texts_.insert(texts_.end(), args.begin(), args.end());
    for (std::string& text : texts_)
      pointers_.push_back(text.data());
    pointers_.push_back(nullptr);
  }
  ArgumentVector(const ArgumentVector&) = delete;
  ArgumentVector& operator=(const ArgumentVector&) = delete;

  int argc() const { return static_cast<int>(texts_.size()); }
  char** argv() { return pointers_.data(); }

 private:
  std::vector<std::string> texts_;
  std::vector<char*> pointers_;
};

}  // namespace quarl::run_test
