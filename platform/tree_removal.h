// Removing a whole directory tree by descriptors: each level is opened below
// the one above it, never through a link, so the removal stays inside the
// tree and no path grows with its depth.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "dos/error.h"

namespace platform {

// Removes `name`, a directory directly inside the open directory `parent`,
// with everything below it. A link is removed itself, never followed. It
// must be the directory `device` and `inode` name when it is opened, else
// nothing is removed and the result is path_not_found. A failure stops the
// removal with the host error's DOS name; what was removed before stays
// removed. One descriptor is held per level.
dos::Error remove_directory_tree(int parent, const std::string& name, dev_t device, ino_t inode);

// remove_directory_tree of `name` inside the host folder `folder`, which is
// opened for it and closed after; a folder that cannot be opened gives the
// host error's DOS name.
dos::Error remove_directory_tree_in(const std::filesystem::path& folder, const std::string& name,
                                    dev_t device, ino_t inode);

}  // namespace platform
