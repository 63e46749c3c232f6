/*
 * Gives fuzz targets their file access and a way to abort on a broken invariant. The guard's
 * constructor saves the current directory as a descriptor and shares it through outer_directory,
 * which lets fail() go back there before aborting. Guards must not overlap, since the one slot
 * holds a single descriptor and any destructor clears it.
 */
#include "fuzz_support.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace quarl::fuzz {

std::string Input::rest() {
  // byte() stops at size_, so the subtraction cannot wrap: 4 of 10 bytes taken leaves 6.
  std::string text(reinterpret_cast<const char*>(data_) + at_, size_ - at_);
  at_ = size_;
  return text;
}

const std::string& private_directory() {
  static const std::string dir = [] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/quarl-fuzz-XXXXXX";
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) fail("cannot make a private directory");
    return pattern;
  }();
  return dir;
}

namespace {

// The directory that was current before InPrivateDirectory changed it, or -1 outside one.
int outer_directory = -1;

}  // namespace

InPrivateDirectory::InPrivateDirectory() : previous_(open(".", O_RDONLY | O_DIRECTORY)) {
  if (previous_ < 0 || chdir(private_directory().c_str()) != 0) {
    fail("cannot enter the private directory");
  }
  outer_directory = previous_;
}

InPrivateDirectory::~InPrivateDirectory() {
  // Cleared before the descriptor is closed, so a later fail() cannot use a stale one.
  outer_directory = -1;
  if (fchdir(previous_) != 0) fail("cannot go back from the private directory");
  close(previous_);
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>{});
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!file) fail("cannot write " + path);
}

bool file_exists(const std::string& path) {
  struct stat info {};
  // Any stat failure counts as absence.
  return stat(path.c_str(), &info) == 0;
}

// Back in the outer directory first, where libFuzzer writes the crash input.
void fail(const std::string& what) {
  std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
  // Calling fail() here would recurse, so an error is only printed and the abort still follows.
  if (outer_directory >= 0 && fchdir(outer_directory) != 0) std::perror("fchdir");
  std::abort();
}

}  // namespace quarl::fuzz
