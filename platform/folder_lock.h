// One run per folder: an exclusive flock on the folder's own descriptor.
// The lock shows nothing in the folder (no lock file to list or to pack),
// and the kernel drops it when the last process holding it ends.
#pragma once

#include <filesystem>

namespace platform {

enum class FolderLock {
  held,         // this process holds it now, for the rest of its life
  busy,         // another process holds it
  unsupported,  // the folder cannot be opened, or its file system has no flock
};

// Takes the lock on `host_folder` without waiting. The descriptor stays open
// until the process ends and is inherited by the commands the run starts
// (not close-on-exec, and kept by the bundled programs started in a fork):
// a run killed while its script still works leaves the folder locked until
// that script's last program has ended too.
FolderLock lock_folder(const std::filesystem::path& host_folder);

// True when another process holds the lock on `host_folder` now. Looks only:
// the lock is not kept.
bool folder_locked_elsewhere(const std::filesystem::path& host_folder);

}  // namespace platform
