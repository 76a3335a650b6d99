#include "tools/pkzip/beneath.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <string>

namespace pkzip {
namespace {

bool plain_relative(std::string_view relative) {
  while (true) {
    const auto slash = relative.find('/');
    const std::string_view component = relative.substr(0, slash);
    if (component.empty() || component == "." || component == "..") return false;
    if (slash == std::string_view::npos) return true;
    relative.remove_prefix(slash + 1);
  }
}

// Cleared once the kernel turns openat2 down (too old, or filtered out).
std::atomic<bool> g_openat2_works{true};

// The kernel resolves the whole path at once, refusing every link and any
// way out of the root: one call, whatever the depth. -ENOSYS when it cannot.
int open_resolved_beneath(int root_fd, const std::string& relative, int flags) {
  if (!g_openat2_works.load(std::memory_order_relaxed)) return -ENOSYS;
  open_how how{};
  how.flags = static_cast<unsigned>(flags | O_NOFOLLOW | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, root_fd, relative.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  const int error = errno;
  if (error == ENOSYS || error == EPERM || error == E2BIG) {
    g_openat2_works.store(false, std::memory_order_relaxed);
    return -ENOSYS;
  }
  return -error;
}

}  // namespace

int open_beneath_by_folders(int root_fd, std::string_view relative, int flags) {
  int dir_fd = root_fd;
  UniqueFd held;  // the folder opened last, closed when replaced
  while (true) {
    const auto slash = relative.find('/');
    const std::string component(relative.substr(0, slash));
    if (component.empty() || component == "." || component == "..") return -EINVAL;
    if (slash == std::string_view::npos) {
      const int fd = ::openat(dir_fd, component.c_str(), flags | O_NOFOLLOW | O_CLOEXEC);
      return fd >= 0 ? fd : -errno;
    }
    const int next = ::openat(dir_fd, component.c_str(),
                              O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -errno;
    held = UniqueFd(next);
    dir_fd = next;
    relative.remove_prefix(slash + 1);
  }
}

int open_beneath(int root_fd, std::string_view relative, int flags) {
  if (!plain_relative(relative)) return -EINVAL;
  const int fd = open_resolved_beneath(root_fd, std::string(relative), flags);
  // A link on the way: the walk tells a link at the end (ELOOP) from one
  // in a folder's place (ENOTDIR), as callers report them.
  if (fd != -ENOSYS && fd != -ELOOP) return fd;
  return open_beneath_by_folders(root_fd, relative, flags);
}

}  // namespace pkzip
