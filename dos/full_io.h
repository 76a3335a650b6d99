// Reads and writes that go on through short counts and interrupted calls
// until everything asked for has moved, the data has ended or a call fails.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace dos {

// Writes all of `bytes` to `fd`; false on failure, with errno set (ENOSPC
// for a write that made no progress).
bool write_all(int fd, std::string_view bytes);
// The same at `offset` of `fd`, its file position left as it was.
bool write_all_at(int fd, const void* data, std::size_t size, off_t offset);

// Reads into `data` until `size` bytes have come or the data ends: how many
// came, or -1 with errno set.
ssize_t read_full(int fd, void* data, std::size_t size);
// The same from `offset` of `fd`, its file position left as it was.
ssize_t read_full_at(int fd, void* data, std::size_t size, off_t offset);

}  // namespace dos
