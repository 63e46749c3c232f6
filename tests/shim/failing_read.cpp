// A read(2) that fails with EIO part way through one file, loaded with LD_PRELOAD into a run of
// the program, as a failing disk would make it fail. QUARL_FAIL_READ_NAME names the file (the
// last part of its path), QUARL_FAIL_READ_AFTER how many of its bytes can be read before every
// read of it fails. Every other read goes through unchanged.

#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

using ReadFunction = ssize_t (*)(int, void*, size_t);

ReadFunction real_read() {
  static ReadFunction function = reinterpret_cast<ReadFunction>(dlsym(RTLD_NEXT, "read"));
  return function;
}

bool is_the_file(int fd, const char* name) {
  char link[64];
  char path[4096];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t length = readlink(link, path, sizeof path - 1);
  if (length <= 0) return false;
  path[length] = '\0';
  const char* last = std::strrchr(path, '/');
  return std::strcmp(last != nullptr ? last + 1 : path, name) == 0;
}

}  // namespace

extern "C" ssize_t read(int fd, void* buffer, size_t count) {
  const char* name = std::getenv("QUARL_FAIL_READ_NAME");
  const char* after = std::getenv("QUARL_FAIL_READ_AFTER");
  if (name != nullptr && after != nullptr && is_the_file(fd, name)) {
    const off_t limit = static_cast<off_t>(std::strtoll(after, nullptr, 10));
    const off_t at = lseek(fd, 0, SEEK_CUR);
    if (at >= limit) {
      errno = EIO;
      return -1;
    }
    if (static_cast<off_t>(count) > limit - at) count = static_cast<size_t>(limit - at);
  }
  return real_read()(fd, buffer, count);
}
