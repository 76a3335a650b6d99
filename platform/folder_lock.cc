#include "platform/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/vfs.h>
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

// File systems whose servers keep byte-range locks for all their clients,
// and on which flock on a folder does not lock across machines.
constexpr long kNfs = 0x6969;
constexpr long kCifs = 0xFF534D42;
constexpr long kSmb2 = 0xFE534D42;
constexpr long kSmb = 0x517B;
constexpr long kCeph = 0x00C36400;

// flock(LOCK_EX | LOCK_NB) on `fd`: 0, or the errno value.
int try_flock(int fd) {
  int result;
  do {
    result = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}

struct flock whole_file_lock(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;  // from 0 to the end, whatever the file's size
  return lock;
}

// An open-description write lock on the whole of `fd`: 0, or the errno
// value (EAGAIN when another description holds it).
int try_file_lock(int fd) {
  struct flock lock = whole_file_lock(F_WRLCK);
  int result;
  do {
    result = ::fcntl(fd, F_OFD_SETLK, &lock);
  } while (result != 0 && errno == EINTR);
  if (result == 0) return 0;
  return errno == EACCES ? EAGAIN : errno;
}

// The lock file of `host_folder`, opened for a write lock, made if missing;
// -1 when it cannot be, or is no plain file (a link is never followed).
int open_lock_file(const std::filesystem::path& host_folder) {
  const std::filesystem::path lock_file = host_folder / kLockFileName;
  const int fd = ::open(lock_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK, 0644);
  struct stat info {};
  if (fd >= 0 && (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

process::ForkHooks folder_lock_fork_hooks() { return {nullptr, nullptr, held_lock_fd}; }

LockForm lock_form_for(const std::filesystem::path& host_folder) {
  struct statfs info {};
  if (::statfs(host_folder.c_str(), &info) != 0) return LockForm::folder_flock;
  switch (static_cast<long>(info.f_type) & 0xFFFFFFFFL) {
    case kNfs:
    case kCifs:
    case kSmb2:
    case kSmb:
    case kCeph:
      return LockForm::lock_file;
    default:
      return LockForm::folder_flock;
  }
}

FolderLock lock_folder(const std::filesystem::path& host_folder) {
  return lock_folder(host_folder, lock_form_for(host_folder));
}

FolderLock lock_folder(const std::filesystem::path& host_folder, LockForm form) {
  const bool by_file = form == LockForm::lock_file;
  const int fd = by_file ? open_lock_file(host_folder) : ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return FolderLock::unsupported;
  const int result = by_file ? try_file_lock(fd) : try_flock(fd);
  if (result == 0) {
    held_lock = fd;  // left open on purpose
    return FolderLock::held;
  }
  ::close(fd);
  return result == EWOULDBLOCK ? FolderLock::busy : FolderLock::unsupported;
}

bool folder_locked_elsewhere(const std::filesystem::path& host_folder) {
  return folder_locked_elsewhere(host_folder, lock_form_for(host_folder));
}

bool folder_locked_elsewhere(const std::filesystem::path& host_folder, LockForm form) {
  if (form == LockForm::lock_file) {
    const std::filesystem::path lock_file = host_folder / kLockFileName;
    const int fd = ::open(lock_file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct flock lock = whole_file_lock(F_WRLCK);
    const bool busy = ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return busy;
  }
  const int fd = ::open(host_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool busy = try_flock(fd) == EWOULDBLOCK;
  ::close(fd);  // drops the lock if it was taken here
  return busy;
}

}  // namespace platform
