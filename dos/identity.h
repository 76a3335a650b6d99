// How a host file or folder is told apart from any other, and from itself
// once changed: an object is its device and inode; a file's contents add
// its size, modification time and change time (a writer can put the first
// two back, never the change time); a folder adds its birth time, since its
// change time moves with every entry made or removed in it.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <compare>
#include <cstdint>
#include <optional>

namespace dos {

// One file or folder of the host, whatever it holds.
struct ObjectId {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  auto operator<=>(const ObjectId&) const = default;
};
ObjectId object_of(const struct stat& info);

// A file with the same contents as when it was looked at.
struct FileIdentity {
  ObjectId object;
  std::int64_t size = 0;
  std::int64_t modified_ns = 0;
  std::int64_t changed_ns = 0;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity identity_of(const struct stat& info);

// A folder, told from one made later with the same inode by its birth time.
// Where the file system keeps no birth time, born_ns is 0 and the folder is
// known by its device and inode alone: its other times change with its
// entries, so none of them can stand in.
struct FolderIdentity {
  ObjectId object;
  std::uint64_t born_ns = 0;
  bool operator==(const FolderIdentity&) const = default;
};
// The identity of the folder `path` names from `dir_fd` (statx's arguments:
// AT_FDCWD, "" with AT_EMPTY_PATH for `dir_fd` itself, AT_SYMLINK_NOFOLLOW);
// none when it cannot be looked at or is no folder.
std::optional<FolderIdentity> folder_identity(int dir_fd, const char* path, int flags);

}  // namespace dos
