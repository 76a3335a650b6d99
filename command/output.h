// Buffered output of the interpreter to a host descriptor it does not own:
// CP437 bytes as given, lines ended with CR LF.
#pragma once

#include <string>
#include <string_view>

namespace command {

class Output {
 public:
  explicit Output(int fd = 1) : fd_(fd) {}
  ~Output() { flush(); }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  int fd() const { return fd_; }
  void text(std::string_view bytes);
  void line(std::string_view bytes = {});  // bytes, then CR LF
  // Writes what is buffered. A failed write (full disk, closed pipe) drops
  // the rest: DOS built-ins do not report it either.
  void flush();

 private:
  int fd_;
  std::string buffer_;
};

// Writes all of `bytes` to `fd`, retrying short writes; false on failure.
bool write_all(int fd, std::string_view bytes);

}  // namespace command
