#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "process/child_start.h"

namespace platform {

namespace {

// flock(LOCK_EX | LOCK_NB) on `fd`: 0, or the errno value.
int try_lock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

}  // namespace

FolderLock lock_folder(const std::filesystem::path& host_folder) {
  const int fd = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FolderLock::unsupported;
  const int result = try_lock(fd);
  if (result == 0) {
    process::keep_in_every_child(fd);  // fd is left open on purpose
    return FolderLock::held;
  }
  ::close(fd);
  return result == EWOULDBLOCK ? FolderLock::busy : FolderLock::unsupported;
}

bool folder_locked_elsewhere(const std::filesystem::path& host_folder) {
  const int fd = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = try_lock(fd) == EWOULDBLOCK;
  ::close(fd);  // drops the lock if it was taken here
  return busy;
}

}  // namespace platform
