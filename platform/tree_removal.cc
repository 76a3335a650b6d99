/*
 * Deletes a directory with all it holds, depth first, working from open directory descriptors
 * instead of full paths. remove_directory_tree opens a name, checks that it is the expected
 * directory, empties it and removes it; empty_directory calls it again for each subdirectory. The
 * first error ends the run, and what was deleted before it stays deleted.
 */
#include "platform/tree_removal.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace platform {
namespace {

// O_NOFOLLOW makes a symbolic link fail to open, so the removal does not go through it into
// another tree.
int open_directory_below(int parent, const std::string& name) {
  return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names in the open directory `fd`, "." and ".." left out; the
// descriptor stays the caller's.
dos::Error read_names(int fd, std::vector<std::string>& names) {
  // closedir also closes the descriptor it was given, so it gets a duplicate.
  const int copy = ::dup(fd);
  if (copy < 0) return dos::from_errno(errno);
  DIR* dir = ::fdopendir(copy);
  if (dir == nullptr) {
    const int error = errno;
    ::close(copy);
    return dos::from_errno(error);
  }
  // readdir returns null both at the end and on an error; only errno tells them apart, so it is
  // cleared before each call.
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
    errno = 0;
  }
  const int error = errno;
  ::closedir(dir);
  return error != 0 ? dos::from_errno(error) : dos::Error::none;
}

dos::Error empty_directory(int fd) {
  // All names are read before anything is deleted, so the listing is not disturbed by the
  // removals.
  std::vector<std::string> names;
  if (const dos::Error error = read_names(fd, names); error != dos::Error::none) return error;
  for (const std::string& name : names) {
    struct stat info {};
    if (::fstatat(fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      // An entry that vanished in the meantime counts as removed.
      if (errno == ENOENT) continue;
      return dos::from_errno(errno);
    }
    if (S_ISDIR(info.st_mode)) {
      const dos::Error error = remove_directory_tree(fd, name, info.st_dev, info.st_ino);
      if (error != dos::Error::none) return error;
    } else if (::unlinkat(fd, name.c_str(), 0) != 0 && errno != ENOENT) {
      return dos::from_errno(errno);
    }
  }
  return dos::Error::none;
}

}  // namespace

dos::Error remove_directory_tree(int parent, const std::string& name, dev_t device, ino_t inode) {
  const int fd = open_directory_below(parent, name);
  if (fd < 0) return errno == ELOOP || errno == ENOTDIR ? dos::Error::path_not_found : dos::from_errno(errno);
  struct stat info {};
  dos::Error error = dos::Error::none;
  if (::fstat(fd, &info) != 0) {
    // The device and inode must match those the caller saw, or another directory has taken the
    // name.
    error = dos::from_errno(errno);
  } else if (info.st_dev != device || info.st_ino != inode) {
    error = dos::Error::path_not_found;
  } else {
    error = empty_directory(fd);
  }
  ::close(fd);
  if (error != dos::Error::none) return error;
  if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0) return dos::from_errno(errno);
  return dos::Error::none;
}

dos::Error remove_directory_tree_in(const std::filesystem::path& folder, const std::string& name,
                                    dev_t device, ino_t inode) {
  const int parent = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (parent < 0) return dos::from_errno(errno);
  const dos::Error error = remove_directory_tree(parent, name, device, inode);
  ::close(parent);
  return error;
}

}  // namespace platform
