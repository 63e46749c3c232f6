#include "platform/open_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/stop_signal.h"

namespace quarl {
namespace {

int open_retrying(int dir, const char* path, int flags) {
  int fd;
  // Opening a FIFO waits for its other end, as long as it takes; a stop signal ends the wait.
  do {
    fd = ::openat(dir, path, flags | O_CLOEXEC | O_NOCTTY, 0666);
  } while (fd < 0 && errno == EINTR && stop_signal() == 0);
  return fd;
}

int checked(int fd, struct stat& info) {
  if (fd < 0) return -1;
  if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
    const int error = S_ISDIR(info.st_mode) ? EISDIR : errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  return fd;
}

// The target of the link at path, when the link belongs to the effective user: its text, which
// is read from the link itself, opened without following it, so that the link checked is the
// link read. False for anything else.
bool own_link_target(const char* path, char (&target)[PATH_MAX]) {
  const int link = ::open(path, O_PATH | O_NOFOLLOW | O_CLOEXEC);
  if (link < 0) return false;
  struct stat info {};
  bool own = ::fstat(link, &info) == 0 && S_ISLNK(info.st_mode) && info.st_uid == ::geteuid();
  if (own) {
    const ssize_t length = ::readlinkat(link, "", target, sizeof target - 1);
    own = length > 0 && static_cast<std::size_t>(length) < sizeof target - 1;
    if (own) target[length] = '\0';
  }
  ::close(link);
  return own;
}

}  // namespace

int open_file(const char* path, int flags, struct stat& info) {
  return checked(open_retrying(AT_FDCWD, path, flags), info);
}

int open_shared_name_for_append(const char* path, bool& created, struct stat& info) {
  created = false;
  constexpr int append = O_WRONLY | O_APPEND;
  // O_EXCL never follows a link: a link of that name, or any file, gives EEXIST.
  int fd = open_retrying(AT_FDCWD, path, append | O_CREAT | O_EXCL);
  if (fd >= 0) {
    created = true;
    return checked(fd, info);
  }
  if (errno != EEXIST) return -1;
  fd = open_retrying(AT_FDCWD, path, append | O_NOFOLLOW);
  if (fd < 0 && errno == ELOOP) {
    // A link: followed only when it is the user's own. Its target may be relative to the
    // folder the link is in, which is the current one for a name without a slash.
    char target[PATH_MAX];
    if (!own_link_target(path, target)) return -1;
    fd = open_retrying(AT_FDCWD, target, append | O_CREAT | O_EXCL);  // a link to no file yet
    if (fd >= 0) {
      created = true;
    } else if (errno == EEXIST) {
      fd = open_retrying(AT_FDCWD, target, append);
    }
  }
  fd = checked(fd, info);
  if (fd >= 0 && (info.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace quarl
