// Finding an external program: the current directory first, then each
// folder of PATH, as NAME.COM, NAME.EXE, NAME.BAT in that order. A name
// with an extension is looked for only as given; one with a path only there.
// A .COM or .EXE file that the host cannot start (neither an ELF executable
// nor a "#!" script: a DOS program) is passed over.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include "dos/identity.h"
#include "dos/view.h"

namespace command {

struct FoundProgram {
  std::filesystem::path host_path;
  bool is_batch = false;
  dos::ObjectId file;  // the program file looked at, when it is not a batch file
};

// `path_list` is the value of PATH (command/path_list.h). In its host
// folders the exact upper-case name is tried, then a case-insensitive
// match; in its DOS folders the files' DOS names. A host folder outside the
// drives is read once and then known from the folder cache's notices of the
// names made, removed or renamed in it, so a folder without the program
// costs no call to the host and a program put there while the run goes is
// found.
std::optional<FoundProgram> find_program(const dos::View& view, std::string_view name,
                                         std::string_view path_list);

}  // namespace command
