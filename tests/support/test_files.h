#pragma once

// The tests' files, without any test framework (the fuzz targets and benchmarks link this
// library too): a temporary directory and whole-file reads and writes, for the in-process tests
// and the tests that run the built program alike. Every failure throws std::runtime_error, which
// fails the test that met it, rather than going on with an empty path or an empty text.

#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace quarl::test_files {

// The bytes of the file; throws when it cannot be read (it is missing, say).
inline std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The bytes of a file that may well not be there (a run's output file that it may not have made,
// a file in /proc of a process that may have ended); empty when it cannot be read.
inline std::string read_file_if_there(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes bytes to the file, created or emptied; throws when that fails.
inline void write_file(const std::string& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out.good()) throw std::runtime_error("cannot write " + path);
}

// A fresh directory in the temporary folder ($TMPDIR, else /tmp), removed with everything in it
// at the end. One that cannot be made throws: nothing is ever written where a test stands.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "quarl-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr)
      throw std::runtime_error("cannot make a temporary folder " + pattern);
    path_ = pattern;
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

  const std::string& path() const { return path_; }
  // The path of the file of that name in the directory.
  std::string file(std::string_view name) const { return path_ + "/" + std::string(name); }

  void write(std::string_view name, std::string_view bytes) const { write_file(file(name), bytes); }
  std::string read(std::string_view name) const { return read_file(file(name)); }
  // True when the directory holds something of that name (a dangling link too).
  bool exists(std::string_view name) const {
    std::error_code ignored;
    return std::filesystem::symlink_status(file(name), ignored).type() !=
           std::filesystem::file_type::not_found;
  }
  // The names of everything in the directory, sorted.
  std::vector<std::string> names() const {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(path_))
      found.push_back(entry.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
  }

 private:
  std::string path_;
};

}  // namespace quarl::test_files
