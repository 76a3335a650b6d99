/*
 * Two loops, one for writing and one for reading, do the work of the four public calls, and a
 * negative offset tells them to use the file position. The calls that take an offset therefore
 * refuse a negative one before it can reach a loop. Progress is counted only after a call has
 * moved bytes, so a retry after EINTR asks for the same range again.
 */
#include "dos/full_io.h"

#include <unistd.h>

#include <cerrno>

namespace dos {

namespace {

// One write at `offset`, or at the file position when it is negative.
ssize_t write_once(int fd, const char* data, std::size_t size, off_t offset) {
  return offset < 0 ? ::write(fd, data, size) : ::pwrite(fd, data, size, offset);
}

ssize_t read_once(int fd, char* data, std::size_t size, off_t offset) {
  return offset < 0 ? ::read(fd, data, size) : ::pread(fd, data, size, offset);
}

bool write_from(int fd, const char* data, std::size_t size, off_t offset) {
  while (size > 0) {
    const ssize_t written = write_once(fd, data, size, offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A zero count sets no errno and leaves `size` as it was, so going on could loop forever.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    // The -1 must stay negative: after a write of 3 bytes it would become 2, and the next pass
    // would be a pwrite.
    if (offset >= 0) offset += written;
  }
  return true;
}

ssize_t read_from(int fd, char* data, std::size_t size, off_t offset) {
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t got = read_once(fd, data + filled, size - filled, offset);
    if (got < 0) {
      if (errno == EINTR) continue;
      // Bytes gathered before the failure are not counted for the caller, though `data` holds
      // them.
      return -1;
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
    if (offset >= 0) offset += got;
  }
  return static_cast<ssize_t>(filled);
}

}  // namespace

bool write_all(int fd, std::string_view bytes) { return write_from(fd, bytes.data(), bytes.size(), -1); }

bool write_all_at(int fd, const void* data, std::size_t size, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return false;
  }
  return write_from(fd, static_cast<const char*>(data), size, offset);
}

ssize_t read_full(int fd, void* data, std::size_t size) { return read_from(fd, static_cast<char*>(data), size, -1); }

ssize_t read_full_at(int fd, void* data, std::size_t size, off_t offset) {
  if (offset < 0) {
    errno = EINVAL;
    return -1;
  }
  return read_from(fd, static_cast<char*>(data), size, offset);
}

}  // namespace dos
