#include "tools/pkzip/beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace pkzip {

int open_beneath(int root_fd, std::string_view relative, int flags) {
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

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

}  // namespace pkzip
