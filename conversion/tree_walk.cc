#include "conversion/tree_walk.h"

#include <string>
#include <vector>

#include "conversion/directory_check.h"
#include "discovery/listing_line.h"
#include "record/run_file_names.h"

namespace vornale {
namespace {

constexpr int kMaxListingLines = 10000;
constexpr int kDeepestLevel = 1000;  // the last slot of dir_names
// VORNALE.K99: the listing of a level below it would have no DOS name.
constexpr int kLastListedLevel = 99;

// What a pass takes from the listing of a level, read once: whether its
// lines show a file entry, the subdirectories they name, in order, and how
// many lines the listing has in all.
struct LevelListing {
  bool shows_file = false;
  std::vector<std::string> subdirectories;
  int lines = 0;
};

LevelListing read_listing(platform::ProgramFiles& files, int level, const std::string& listing) {
  LevelListing read;
  files.open_for_reading(level, listing);
  for (; !files.at_end(level); ++read.lines) {
    ListingLine line{files.read_line(level)};
    if (read.lines >= kMaxListingLines) continue;
    if (is_file_entry(line)) read.shows_file = true;
    if (is_subdirectory_entry(line)) read.subdirectories.push_back(entry_name(line));
  }
  files.close(level);
  return read;
}

// Walks and removes one subdirectory of the current directory, whose name is
// in dir_names[depth] (the nested walk only uses the slots after it).
void walk_subdirectory(TreeWalk& walk, platform::Platform& platform,
                       const dos::FolderIdentity& here) {
  const std::string& name = walk.dir_names[walk.depth];
  dos::FolderIdentity below = expect_subdirectory(platform, name);
  if (walk.depth >= kLastListedLevel) {
    // No listing can name the level below: its whole tree goes at once.
    confirm_current_directory(platform, here);
    platform.files.remove_tree(name, below.object.device, below.object.inode);
    return;
  }
  platform::run_command(platform, "CD " + name);
  confirm_current_directory(platform, below);
  ++walk.depth;
  walk_level(walk, platform, below);
  --walk.depth;
  platform::run_command(platform, "CD ..");
  confirm_current_directory(platform, here);
  platform::run_command(platform, "RD " + name);
}

}  // namespace

void walk_level(TreeWalk& walk, platform::Platform& platform) {
  walk_level(walk, platform, current_directory_identity(platform));
}

void walk_level(TreeWalk& walk, platform::Platform& platform, const dos::FolderIdentity& here) {
  platform::ProgramFiles& files = platform.files;
  platform.console.print_text("'");

  const int level = walk.depth;
  const std::string listing = walk.start_directory + kLevelListingPrefix + std::to_string(level);
  // A pass reads at most kMaxListingLines lines. A listing longer than that
  // (a folder of more than ten thousand names) is taken again once the
  // first round has deleted its files and removed its subdirectories, for as
  // long as each round leaves a shorter listing.
  int listed_before = -1;
  for (;;) {
    platform::run_command(platform, level_listing_command(walk.start_directory, level));
    const LevelListing listed = read_listing(files, level, listing);
    if (listed.shows_file) {
      confirm_current_directory(platform, here);
      files.delete_matching("*.*");
    }
    for (const std::string& name : listed.subdirectories) {
      if (walk.depth > kDeepestLevel) {
        platform::fail("Illegal function call", platform.view.host_current_directory().string(),
                       "folders nested deeper than " + std::to_string(kDeepestLevel) + " levels");
      }
      walk.dir_names[walk.depth] = name;
      walk_subdirectory(walk, platform, here);
    }
    const int lines = listed.lines;
    if (lines <= kMaxListingLines || (listed_before >= 0 && lines >= listed_before)) break;
    listed_before = lines;
  }
}

std::string level_listing_command(std::string_view start_directory, int level) {
  return "DIR >" + std::string(start_directory) + kLevelListingPrefix + std::to_string(level);
}

std::string deepest_listing_command(std::string_view start_directory) {
  return level_listing_command(start_directory, kLastListedLevel);
}

}  // namespace vornale
