#include "discovery/tried_archives.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace vornale {

bool archive_identity(const std::string& host_path, ArchiveIdentity& identity) {
  struct statx info {};
  if (::statx(AT_FDCWD, host_path.c_str(), 0, STATX_INO | STATX_BTIME | STATX_CTIME, &info) != 0)
    return false;
  // Without a birth time, a file that reuses a deleted archive's inode is
  // told apart by its change time.
  const struct statx_timestamp& born = (info.stx_mask & STATX_BTIME) ? info.stx_btime : info.stx_ctime;
  identity.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
  identity.inode = info.stx_ino;
  identity.born_ns = born.tv_sec * 1000000000LL + born.tv_nsec;
  return true;
}

}  // namespace vornale
