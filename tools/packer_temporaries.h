// The temporary files PKZIP.EXE writes an archive into, beside it, before
// renaming it into place. They are held locked while the packer lives, so
// one found unlocked was left by a packer that was killed.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tools {

// What every temporary's name starts with.
inline constexpr std::string_view kPackerTemporaryPrefix = "~PK";

// ~PK, five hex digits, .TMP, and the ".XXXXXX" tail that libzip once added
// when it wrote a file of its own.
bool is_packer_temporary_name(const std::string& name);

// Removes from the folder `folder_fd` the packer's temporary files that no
// running packer holds locked.
void remove_abandoned_packer_temporaries(int folder_fd);
// The same among `names`, the folder's names as the caller knows them.
void remove_abandoned_packer_temporaries(int folder_fd, const std::vector<std::string>& names);

}  // namespace tools
