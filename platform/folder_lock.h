// One run per folder. On a local file system: an exclusive flock on the
// folder's own descriptor, which shows nothing in the folder (no lock file
// to list or to pack). On a network file system, where flock on a folder
// either fails or locks one machine only, an open-file-description lock
// (fcntl F_OFD_SETLK) on the lock file VORNALE.LCK in the folder, which the
// file system's server keeps for every machine. Either way the kernel drops
// the lock when the last process holding its descriptor ends.
#pragma once

#include <filesystem>

#include "process/child_start.h"

namespace platform {

enum class FolderLock {
  held,         // this process holds it now, for the rest of its life
  busy,         // another process holds it
  unsupported,  // the folder (or its lock file) cannot be opened, or it cannot be locked
};

// How a folder is locked.
enum class LockForm {
  folder_flock,  // flock on the folder
  lock_file,     // an fcntl lock on VORNALE.LCK, opened read-write, never through a link
};

// The lock file's name in a folder locked by its lock file. The file is
// never deleted: a run waiting on it would otherwise lock a file that a
// second run no longer sees.
inline constexpr const char* kLockFileName = "VORNALE.LCK";

// lock_file on NFS, SMB/CIFS and CephFS; folder_flock anywhere else.
LockForm lock_form_for(const std::filesystem::path& host_folder);

// Takes the lock on `host_folder` without waiting, in the form its file
// system needs (or the one given). The descriptor stays open until the
// process ends and is inherited by the commands the run starts (not
// close-on-exec, and kept by the bundled programs started in a fork); both
// forms belong to the open description, not to the process, so a forked
// program holds the lock as well, and no other close in the process drops
// it. A run killed while its script still works leaves the folder locked
// until that script's last program has ended too.
FolderLock lock_folder(const std::filesystem::path& host_folder);
FolderLock lock_folder(const std::filesystem::path& host_folder, LockForm form);

// True when another process holds the lock on `host_folder` now. Looks only:
// the lock is not kept, and no lock file is made.
bool folder_locked_elsewhere(const std::filesystem::path& host_folder);
bool folder_locked_elsewhere(const std::filesystem::path& host_folder, LockForm form);

// The hooks by which every program started keeps the lock once held.
process::ForkHooks folder_lock_fork_hooks();

}  // namespace platform
