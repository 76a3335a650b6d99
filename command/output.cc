#include "command/output.h"

#include <cerrno>
#include <unistd.h>

namespace command {

namespace {
constexpr std::size_t kFlushSize = 8192;
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

void Output::text(std::string_view bytes) {
  buffer_.append(bytes);
  if (buffer_.size() >= kFlushSize) flush();
}

void Output::line(std::string_view bytes) {
  buffer_.append(bytes);
  buffer_.append("\r\n");
  if (buffer_.size() >= kFlushSize) flush();
}

void Output::flush() {
  if (buffer_.empty()) return;
  if (sink_ != nullptr) {
    sink_->write(buffer_);
  } else if (error_ == 0 && !write_all(fd_, buffer_)) {
    error_ = errno != 0 ? errno : EIO;
  }
  buffer_.clear();
}

}  // namespace command
