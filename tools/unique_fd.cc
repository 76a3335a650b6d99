/*
 * Closes an owned descriptor on destruction or before taking another's; a negative one is skipped.
 */
#include "tools/unique_fd.h"

#include <unistd.h>

namespace tools {

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this check a self-move would close the descriptor being moved.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

}  // namespace tools
