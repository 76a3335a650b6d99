#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "process/child_start.h"

namespace platform {

namespace {

// The start folder's lock once held, or -1: every program started from then
// on keeps it open (as an exec'd program keeps a descriptor without
// close-on-exec), so that the commands a run started hold the lock until
// they end, even when the run itself is gone.
int held_lock = -1;

int held_lock_fd() { return held_lock; }

[[maybe_unused]] const bool kForkHooksAdded = process::add_fork_hooks({nullptr, nullptr, held_lock_fd});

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
    held_lock = fd;  // left open on purpose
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
