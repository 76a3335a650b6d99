/*
 * Uses a flock on an open descriptor as the sign that a temporary file is in use; the kernel drops
 * the lock once the descriptor is closed, also when the process is killed. Creator and clearer can
 * meet on one file, so each looks at it again after trying the lock.
 */
#include "tools/held_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tools {
namespace {

bool lock_now(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0;
}

}  // namespace

int create_held_file(int folder_fd, const std::string& name, int flags, mode_t mode) {
  const int fd = ::openat(folder_fd, name.c_str(), flags | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
  if (fd < 0) return -errno;
  const bool locked = lock_now(fd);
  const bool taken_by_clearer = !locked && errno == EWOULDBLOCK;
  struct stat info {};
  // Between the creation and the lock another tool may have found the file
  // unlocked and removed it: the descriptor then names no file.
  if (taken_by_clearer || ::fstat(fd, &info) != 0 || info.st_nlink == 0) {
    ::close(fd);
    return -EEXIST;
  }
  return fd;
}

bool remove_if_abandoned(int folder_fd, const std::string& name) {
  const int fd = ::openat(folder_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat held {}, named {};
  bool removed = false;
  // The names are compared after locking: before that, the owner could have renamed its file and
  // another taken the name, which would then be removed instead.
  if (::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) && lock_now(fd) &&
      ::fstatat(folder_fd, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
      named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
    removed = ::unlinkat(folder_fd, name.c_str(), 0) == 0;
  }
  ::close(fd);
  return removed;
}

}  // namespace tools
