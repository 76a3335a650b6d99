// A host descriptor owned by one object and closed when it goes, and a pipe
// made of two of them: the DOS view, the interpreter, the tools and the
// program hold their open files, folders and pipes in them.
#pragma once

namespace dos {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  ~UniqueFd();
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  explicit operator bool() const { return valid(); }
  // Gives the descriptor up without closing it.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);

 private:
  int fd_ = -1;
};

// Both ends of a pipe; neither is open until open() makes them.
struct Pipe {
  UniqueFd read_end;
  UniqueFd write_end;
  // Makes the pipe, both ends closing on exec; false with errno set.
  bool open();
};

}  // namespace dos
