// Gives a written archive its final name without ever replacing a file the
// packer did not read: a new archive only where the name is still free, an
// update only over the very file it read (device, inode, size, times),
// checked on the file it displaced and put back when that was another.
#pragma once

#include <sys/stat.h>

#include <ctime>
#include <functional>
#include <optional>
#include <string>

namespace pkzip {

// Which file a name held when the packer read it.
struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec modified{};
  timespec changed{};
};

FileIdentity identity_of(const struct stat& info);

enum class Placement {
  placed,
  conflict,  // the name holds another file than was read (or one appeared): nothing changed
  failed,    // a system error, in `error`: nothing changed
};

struct PlacementResult {
  Placement outcome = Placement::failed;
  int error = 0;
  // The temporary name holds the file another program had put at the name
  // (it could not go back): it must not be removed.
  bool other_file_at_temporary = false;
};

// renameat2 as the system has it; a file system that lacks its flags
// answers EINVAL, and link and unlink stand in.
using Rename2 = std::function<int(int, const char*, int, const char*, unsigned)>;

// Moves `temporary` to `name`, both in the folder `folder_fd`. `read`: the
// file that was at `name` when the packer read it; nothing when it was absent.
PlacementResult place_archive(int folder_fd, const std::string& temporary, const std::string& name,
                              const std::optional<FileIdentity>& read, const Rename2& rename2 = {});

}  // namespace pkzip
