// Collects what a file spec names below one folder: the files whose DOS name
// matches the pattern (and, when recursing, those of every folder below) and
// the folders themselves, each under the name it takes in the ZIP archive.
// A link is taken as a link (its target read, never followed); special
// files are never read, they are reported.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "tools/unique_fd.h"

namespace pkzip {

struct WalkOptions {
  std::string pattern = "*.*";  // DOS pattern, matched against DOS names
  bool recurse = false;         // descend into the folders below
  bool keep_paths = false;      // names relative to the root; else file names only
  // A file never to pack (the archive being updated, when it lies in the tree).
  dev_t skip_device = 0;
  ino_t skip_inode = 0;
};

struct PackEntry {
  int root_fd = -1;           // the folder walked; host_relative is below it
  std::string name;           // name in the archive: "SUB/A.TXT", "SUB/" for a folder
  std::string host_relative;  // host path below the root, "/" separated
  bool is_directory = false;
  bool is_link = false;
  std::string link_target;    // links only: stored as the entry's data
  std::uint64_t size = 0;     // as listed; the file is read as it is when packed
  int fd = -1;                // a file the walk keeps open (WalkResult::open_files), or -1
  std::time_t modified = 0;
  mode_t mode = 0;            // host permission bits
};

struct WalkResult {
  std::vector<PackEntry> entries;  // folders before what they hold
  std::vector<std::string> skipped;  // one line each: what was left out and why
  std::string error;                 // a folder that could not be read: the walk failed
  // Files opened while listed, read through these descriptors when packed
  // (up to kMostOpenFiles; the rest are opened again by their path).
  std::vector<tools::UniqueFd> open_files;
};

constexpr std::size_t kMostOpenFiles = 256;

// Walks the folder open as `root_fd` (the descriptor stays the caller's).
WalkResult walk_tree(int root_fd, const WalkOptions& options);

}  // namespace pkzip
