// Small helpers over DOS path text: the directory part and the last name of
// a path, joining a name to a directory, and finding a directory part.
#pragma once

#include <string>
#include <string_view>

#include "dos/view.h"

namespace command {

struct PathParts {
  std::string_view directory;  // up to and including the last "\", "/" or "X:"
  std::string_view name;       // the rest
};
PathParts split_path(std::string_view dos_path);

// "C:\ARC" + "X.LZH" gives "C:\ARC\X.LZH"; "C:\" + "X" gives "C:\X".
std::string join_path(std::string_view directory, std::string_view name);

// The directory named by a directory part as split_path gives it ("" is the
// current directory, "C:" the current directory of C, "\" the root).
dos::Result<dos::Location> locate_directory(const dos::View& view, std::string_view directory);

// True when the 8.3 pattern, field by field, is all wildcards: "*.*",
// "????????.???" (the deletes DOS asks about).
bool matches_everything(std::string_view pattern);

}  // namespace command
