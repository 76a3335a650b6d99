// The removal of the temporary tree: walk_level empties the current
// directory level by level from DIR listings, entering each subdirectory with
// "CD name", leaving it with "CD .." and removing it with "RD name".
//
// The walk acts only inside the tree it was started in: before it deletes
// files, descends or removes a subdirectory it confirms, on the host, that
// the current directory is the one it expects (the same device and inode, a
// real directory and not a link). When a change of directory did not take
// effect, nothing is deleted and the run ends with "Path not found"
// (conversion/directory_check.h).
#pragma once

#include <array>
#include <string>
#include <string_view>

#include "dos/identity.h"
#include "platform/platform.h"

namespace vornale {

// The walk's own state: where its listings go and the level it stands on.
struct TreeWalk {
  std::string start_directory;              // the start directory + "\"
  int depth = 2;                            // the current directory's level (2 for ~VRN)
  std::array<std::string, 1001> dir_names;  // subdirectory entered per level
};

// Empties the current directory, whose level is walk.depth, writing its
// listing to start_directory + "VORNALE.K" + the level's digits. The caller
// has confirmed that the current directory is the tree's top. Shows one
// apostrophe per directory walked. depth and the current directory are as
// on entry when it returns.
void walk_level(TreeWalk& walk, platform::Platform& platform);
// The same, for a caller that has just confirmed the current directory to
// be `here`.
void walk_level(TreeWalk& walk, platform::Platform& platform, const dos::FolderIdentity& here);

// "DIR >" + start_directory + "VORNALE.K" + the level's digits: the command
// that lists a level, for a start_directory that ends in "\".
std::string level_listing_command(std::string_view start_directory, int level);
// The longest of them, the one of the deepest level listed (VORNALE.K99):
// every command the removal issues for that start directory fits when it does.
std::string deepest_listing_command(std::string_view start_directory);

}  // namespace vornale
