#include "command/output.h"

#include <cerrno>
#include <unistd.h>

#include "dos/full_io.h"

namespace command {

namespace {
constexpr std::size_t kFlushSize = 8192;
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
  } else if (error_ == 0 && !dos::write_all(fd_, buffer_)) {
    error_ = errno != 0 ? errno : EIO;
  }
  buffer_.clear();
}

}  // namespace command
