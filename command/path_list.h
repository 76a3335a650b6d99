// The folders of PATH, in order. PATH may be written the DOS way
// (C:\BIN;D:\TOOLS), the host way (/usr/local/bin:/usr/bin), or mixing both
// (C:\BIN:/opt/tools, as the program's start-up appends its own folder). A
// DOS entry is resolved through the drive map when it is searched; one that
// names no folder (a missing folder, an unmapped drive) is skipped, as DOS
// skips it. Relative host entries are never searched.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "dos/view.h"

namespace command {

struct PathFolder {
  std::filesystem::path host_path;
  bool dos_names = false;  // a DOS entry: searched by the DOS names of its files
};

// The entries of a PATH value as written, empty ones dropped: ";" ends an
// entry, and so does ":" except right after a drive letter.
std::vector<std::string_view> split_path_list(std::string_view list);

// The folders to search for programs, in order, the unusable entries left out.
std::vector<PathFolder> path_folders(const dos::View& view, std::string_view list);

}  // namespace command
