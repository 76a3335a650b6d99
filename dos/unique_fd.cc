/*
 * Closes a held descriptor when its owner goes or takes another, and fills both ends of a pipe.
 */
#include "dos/unique_fd.h"

#include <fcntl.h>
#include <unistd.h>

namespace dos {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) reset(other.release());
  return *this;
}

void UniqueFd::reset(int fd) {
  // Given the number it already holds, it must keep it open, or fd_ would name a closed
  // descriptor.
  if (fd_ >= 0 && fd_ != fd) ::close(fd_);
  fd_ = fd;
}

bool Pipe::open() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return false;
  read_end.reset(fds[0]);
  write_end.reset(fds[1]);
  return true;
}

}  // namespace dos
