// The removal of the temporary tree: walk_level empties the current
// directory level by level from DIR listings, entering each subdirectory with
// "CD name", leaving it with "CD .." and removing it with "RD name".
//
// The walk acts only inside the tree it was started in: before it deletes
// files, descends or removes a subdirectory it confirms, on the host, that
// the current directory is the one it expects (the same device and inode, a
// real directory and not a link). When a change of directory did not take
// effect, nothing is deleted and the run ends with "Path not found".
#pragma once

#include <string_view>
#include <sys/types.h>

#include "platform/platform.h"
#include "session/session_state.h"

namespace vornale {

// A host directory, told apart from every other by device and inode.
struct DirectoryIdentity {
  dev_t device = 0;
  ino_t inode = 0;
};

// The identity of the current directory; "Path not found" when it is not a
// real directory.
DirectoryIdentity current_directory_identity(platform::Platform& platform);

// The identity of `dos_name` directly inside the current directory: it must
// exist there as a real directory, not a link and not a file; else the run
// ends with "Path not found".
DirectoryIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name);

// Ends the run with "Path not found" unless the current directory is
// `expected`.
void confirm_current_directory(platform::Platform& platform, const DirectoryIdentity& expected);

// Empties the current directory, whose level is state.depth (2 for ~VRN),
// writing its listing to start_directory + "VORNALE.K" + the level's digits.
// The caller has confirmed that the current directory is the tree's top.
// Shows one apostrophe per directory walked. depth and the current directory
// are as on entry when it returns.
void walk_level(SessionState& state, platform::Platform& platform);

}  // namespace vornale
