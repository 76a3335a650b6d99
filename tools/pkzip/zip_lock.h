// Serialises the packers that write one ZIP archive, whichever run started
// them and from whichever folder. The lock is a file of the user's own
// runtime folder (/run/user/UID/vornale, else /tmp/vornale-UID, made 0700
// and used only when it is the user's own, never through a link), named
// after the device and inode of the archive's folder and a hash of the
// archive's folded name: nothing is ever written among the user's files,
// and the run's lock on its start folder is never needed.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tools/unique_fd.h"

namespace pkzip {

// The lock file for `host_name` in the folder open as `folder_fd`; nothing,
// with the reason in `problem`, when the runtime folder cannot be had.
std::optional<std::string> zip_lock_path(int folder_fd, std::string_view host_name, std::string& problem);

// A lock taken, or why not. Letting it go removes the lock file first, so
// that the folder keeps no file per archive ever packed (a packer that was
// waiting on the removed file finds it gone and takes a new one).
struct ZipLock {
  ZipLock() = default;
  ZipLock(ZipLock&&) = default;
  ZipLock& operator=(ZipLock&&) = delete;
  ~ZipLock();

  bool taken() const { return held.valid(); }

  tools::UniqueFd held;  // the locked lock file
  std::string path;
  bool timed_out = false;
  std::string problem;  // one line, when not taken
};

// Takes the lock, waiting up to `wait` for another packer to let it go;
// `waiting` is called once when the lock is found taken.
ZipLock take_zip_lock(int folder_fd, std::string_view host_name, std::chrono::milliseconds wait,
                      const std::function<void()>& waiting);

}  // namespace pkzip
