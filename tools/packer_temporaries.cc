/*
 * Picks out the packer's leftover files by name alone and passes each match to
 * remove_if_abandoned, over either a listing read here or names the caller has.
 */
#include "tools/packer_temporaries.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <vector>

#include "tools/held_file.h"

namespace tools {

bool is_packer_temporary_name(const std::string& name) {
  // "~PK0A1B2.TMP" is 12 long, a dot and six more make 19; checked first, this keeps the fixed
  // positions below in range.
  if (name.size() != 12 && name.size() != 19) return false;
  if (!name.starts_with(kPackerTemporaryPrefix) || name.compare(8, 4, ".TMP") != 0) return false;
  for (std::size_t i = 3; i < 8; ++i) {
    if (!std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
  }
  return name.size() == 12 || name[12] == '.';
}

void remove_abandoned_packer_temporaries(int folder_fd) {
  // closedir also closes the descriptor given to fdopendir, so a duplicate leaves the caller's
  // open.
  const int listing_fd = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  DIR* listing = listing_fd >= 0 ? ::fdopendir(listing_fd) : nullptr;
  if (listing == nullptr) {
    if (listing_fd >= 0) ::close(listing_fd);
    return;
  }
  // Gathered first, so nothing is removed while the folder is still being read.
  std::vector<std::string> names;
  while (const dirent* item = ::readdir(listing)) {
    if (is_packer_temporary_name(item->d_name)) names.emplace_back(item->d_name);
  }
  ::closedir(listing);
  for (const std::string& name : names) remove_if_abandoned(folder_fd, name);
}

void remove_abandoned_packer_temporaries(int folder_fd, const std::vector<std::string>& names) {
  for (const std::string& name : names) {
    if (is_packer_temporary_name(name)) remove_if_abandoned(folder_fd, name);
  }
}

}  // namespace tools
