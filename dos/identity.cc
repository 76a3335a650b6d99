/*
 * Turns what stat and statx report into plain values that compare with ==. Folders go through
 * statx because struct stat carries no birth time.
 */
#include "dos/identity.h"

#include <sys/sysmacros.h>

namespace dos {

namespace {

// Widened before multiplying, so the product is 64-bit: 2 s and 5 ns give 2000000005.
std::int64_t nanoseconds(const struct timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * 1000000000 + time.tv_nsec;
}

}  // namespace

ObjectId object_of(const struct stat& info) {
  return {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)};
}

FileIdentity identity_of(const struct stat& info) {
  FileIdentity file;
  file.object = object_of(info);
  file.size = info.st_size;
  file.modified_ns = nanoseconds(info.st_mtim);
  file.changed_ns = nanoseconds(info.st_ctim);
  return file;
}

std::optional<FolderIdentity> folder_identity(int dir_fd, const char* path, int flags) {
  struct statx info {};
  // statx can succeed without supplying every field asked for, so the mask is checked before the
  // mode is read.
  if (::statx(dir_fd, path, flags, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 ||
      (info.stx_mask & STATX_TYPE) == 0 || !S_ISDIR(info.stx_mode))
    return std::nullopt;
  FolderIdentity folder;
  // makedev joins the two halves into the form of st_dev, so the id equals object_of's for the
  // same folder.
  folder.object = {makedev(info.stx_dev_major, info.stx_dev_minor), info.stx_ino};
  if ((info.stx_mask & STATX_BTIME) != 0)
    folder.born_ns = static_cast<std::uint64_t>(info.stx_btime.tv_sec) * 1000000000 + info.stx_btime.tv_nsec;
  return folder;
}

}  // namespace dos
