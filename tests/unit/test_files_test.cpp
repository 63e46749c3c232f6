// The tests' own files (support/test_files.h): a temporary directory that cannot be made, and a
// file that cannot be read or written, fail the test that met them rather than letting it go on
// with an empty path, which would write into the folder the test runs in.

#include <stdlib.h>

#include <optional>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "support/test_files.h"

namespace quarl::test_files {
namespace {

// TMPDIR as a test sets it, put back afterwards.
class TemporaryFolderSetting {
 public:
  explicit TemporaryFolderSetting(const char* folder) {
    if (const char* before = ::getenv("TMPDIR")) before_ = before;
    ::setenv("TMPDIR", folder, 1);
  }
  ~TemporaryFolderSetting() {
    if (before_) {
      ::setenv("TMPDIR", before_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> before_;
};

// /proc is a folder in which nobody, root neither, can make one.
TEST(TestFiles, ATemporaryFolderThatCannotBeMadeThrows) {
  const TemporaryFolderSetting in_proc("/proc");
  EXPECT_THROW(TempDir(), std::runtime_error);
}

TEST(TestFiles, AFileThatCannotBeReadOrWrittenThrows) {
  TempDir dir;
  EXPECT_THROW((void)dir.read("missing"), std::runtime_error);
  EXPECT_EQ(read_file_if_there(dir.file("missing")), "");
  EXPECT_THROW(dir.write("missing/file", "x"), std::runtime_error);
  EXPECT_FALSE(dir.exists("missing"));
  dir.write("there", "bytes");
  EXPECT_EQ(dir.read("there"), "bytes");
  EXPECT_EQ(read_file_if_there(dir.file("there")), "bytes");
  EXPECT_TRUE(dir.exists("there"));
  EXPECT_EQ(dir.names(), std::vector<std::string>{"there"});
}

}  // namespace
}  // namespace quarl::test_files
