#include "tools/pkzip/archive_placement.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>

namespace pkzip {
namespace {

bool same_time(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// A rename or a link changes the file's change time itself: after one,
// only the rest can tell the file.
bool same_file(const FileIdentity& a, const FileIdentity& b, bool with_change_time) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size && same_time(a.modified, b.modified) &&
         (!with_change_time || same_time(a.changed, b.changed));
}

std::optional<FileIdentity> identity_at(int folder_fd, const std::string& name, struct stat* out = nullptr) {
  struct stat info {};
  if (::fstatat(folder_fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
    return std::nullopt;
  }
  if (out != nullptr) *out = info;
  return identity_of(info);
}

PlacementResult result(Placement outcome, int error = 0) { return {outcome, error}; }

bool unsupported(int error) { return error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

// A new archive by a link, which never replaces a name.
PlacementResult link_new(int folder_fd, const std::string& temporary, const std::string& name) {
  if (::linkat(folder_fd, temporary.c_str(), folder_fd, name.c_str(), 0) != 0) {
    return errno == EEXIST ? result(Placement::conflict) : result(Placement::failed, errno);
  }
  ::unlinkat(folder_fd, temporary.c_str(), 0);
  return result(Placement::placed);
}

// An update by links: the file at `name` keeps a second name while it is
// checked and the new archive renamed over it; the second name goes last.
PlacementResult link_update(int folder_fd, const std::string& temporary, const std::string& name,
                            const FileIdentity& read) {
  std::string aside;
  for (int attempt = 0;; ++attempt) {
    aside = temporary + ".old" + std::to_string(attempt);
    if (::linkat(folder_fd, name.c_str(), folder_fd, aside.c_str(), 0) == 0) break;
    if (errno == ENOENT) return result(Placement::conflict);
    if (errno != EEXIST || attempt > 20) return result(Placement::failed, errno);
  }
  struct stat before {};
  const std::optional<FileIdentity> kept = identity_at(folder_fd, aside, &before);
  if (!kept || !same_file(*kept, read, false)) {
    ::unlinkat(folder_fd, aside.c_str(), 0);
    return result(Placement::conflict);
  }
  if (::renameat(folder_fd, temporary.c_str(), folder_fd, name.c_str()) != 0) {
    const int error = errno;
    ::unlinkat(folder_fd, aside.c_str(), 0);
    return result(Placement::failed, error);
  }
  // The rename displaced the file read only when that one lost a name.
  struct stat after {};
  const bool displaced_read = ::fstatat(folder_fd, aside.c_str(), &after, AT_SYMLINK_NOFOLLOW) == 0 &&
                              after.st_ino == before.st_ino && after.st_nlink < before.st_nlink;
  ::unlinkat(folder_fd, aside.c_str(), 0);
  return displaced_read ? result(Placement::placed) : result(Placement::conflict);
}

}  // namespace

FileIdentity identity_of(const struct stat& info) {
  return {info.st_dev, info.st_ino, info.st_size, info.st_mtim, info.st_ctim};
}

PlacementResult place_archive(int folder_fd, const std::string& temporary, const std::string& name,
                              const std::optional<FileIdentity>& read, const Rename2& rename2) {
  const Rename2 rename_files = rename2 ? rename2 : [](int from_fd, const char* from, int to_fd, const char* to,
                                                      unsigned flags) {
    return ::renameat2(from_fd, from, to_fd, to, flags);
  };
  if (!read) {
    if (rename_files(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_NOREPLACE) == 0) {
      return result(Placement::placed);
    }
    if (errno == EEXIST) return result(Placement::conflict);
    if (unsupported(errno)) return link_new(folder_fd, temporary, name);
    return result(Placement::failed, errno);
  }
  // Checked once before, whole, and once on the file displaced.
  const std::optional<FileIdentity> now = identity_at(folder_fd, name);
  if (!now || !same_file(*now, *read, true)) return result(Placement::conflict);
  if (rename_files(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_EXCHANGE) != 0) {
    if (errno == ENOENT) return result(Placement::conflict);
    if (unsupported(errno)) return link_update(folder_fd, temporary, name, *read);
    return result(Placement::failed, errno);
  }
  const std::optional<FileIdentity> displaced = identity_at(folder_fd, temporary);
  if (!displaced || !same_file(*displaced, *read, false)) {
    // Another file came in meanwhile: it goes back to its name.
    if (rename_files(folder_fd, temporary.c_str(), folder_fd, name.c_str(), RENAME_EXCHANGE) != 0) {
      return {Placement::failed, errno, true};
    }
    ::unlinkat(folder_fd, temporary.c_str(), 0);
    return result(Placement::conflict);
  }
  ::unlinkat(folder_fd, temporary.c_str(), 0);
  return result(Placement::placed);
}

}  // namespace pkzip
