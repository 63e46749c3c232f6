#pragma once

// Pieces shared by the fuzz targets: reading an input from its front, a private working
// directory for the files a run writes, whole-file reads, and the way a target reports a
// broken invariant.

#include <cstddef>
#include <cstdint>
#include <string>

namespace quarl::fuzz {

// Takes bytes from the front of a fuzz input, zeros once it has run out.
class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  bool empty() const { return at_ >= size_; }
  // Everything not taken yet.
  std::string rest();

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// A new empty directory of this process's own under $TMPDIR (or /tmp), made at the first call.
const std::string& private_directory();

// Makes private_directory() the current directory for its lifetime, so that quarl.cap and
// relative names land there and nowhere else; then the directory before it is current again,
// where libFuzzer finds the corpus and puts the crash inputs.
class InPrivateDirectory {
 public:
  InPrivateDirectory();
  ~InPrivateDirectory();
  InPrivateDirectory(const InPrivateDirectory&) = delete;
  InPrivateDirectory& operator=(const InPrivateDirectory&) = delete;

 private:
  int previous_;  // a descriptor of the directory to go back to
};

// The bytes of the file, empty when it cannot be read.
std::string file_bytes(const std::string& path);

// Writes bytes to the file, created or emptied.
void write_file(const std::string& path, const std::string& bytes);

// True when the file exists.
bool file_exists(const std::string& path);

// The input broke an invariant: says which and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(const std::string& what);

}  // namespace quarl::fuzz
