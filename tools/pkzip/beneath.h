// Opening files and folders below a root folder without ever following a
// symbolic link, so a link swapped in while the packer runs cannot lead it
// out of the tree: the kernel resolves the path beneath the root refusing
// every link (openat2), or, where it cannot, every folder on the way is
// opened with O_NOFOLLOW.
#pragma once

#include <string_view>

#include "tools/unique_fd.h"

namespace pkzip {

// Opens `relative` ("SUB/DEEP/A.TXT", "/" separated, no "." or "..") below
// the folder open as `root_fd`, with `flags` plus O_NOFOLLOW | O_CLOEXEC for
// the last component. Returns a descriptor, or -errno.
int open_beneath(int root_fd, std::string_view relative, int flags);
// The same without openat2, as open_beneath does where the kernel refuses it.
int open_beneath_by_folders(int root_fd, std::string_view relative, int flags);

using tools::UniqueFd;

}  // namespace pkzip
