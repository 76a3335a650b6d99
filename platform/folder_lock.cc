#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "dos/bundled_programs.h"

namespace platform {

FolderLock lock_folder(const std::filesystem::path& host_folder) {
  const int fd = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FolderLock::unsupported;
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  if (result == 0) {
    dos::keep_in_every_child(fd);  // fd is left open on purpose
    return FolderLock::held;
  }
  const bool busy = errno == EWOULDBLOCK;
  ::close(fd);
  return busy ? FolderLock::busy : FolderLock::unsupported;
}

}  // namespace platform
