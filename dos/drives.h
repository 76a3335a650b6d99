// Drive letters mapped to host directories, from VORNALE_DRIVES
// ("C=/srv/dos;D=/mnt/x"; without it, C: is the folder the program starts
// in, or its nearest ancestor whose path holds no ";"). Entries are separated by ";",
// empty entries are skipped, letters may be given in either case, every
// folder must be absolute and exist; roots are kept canonical (links
// resolved). Drives are kept in letter order.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace dos {

struct Drive {
  char letter = 'C';           // upper case
  std::filesystem::path root;  // canonical, absolute host directory
};

class DriveMap {
 public:
  // Parses a VORNALE_DRIVES value. On failure returns nothing and sets
  // `problem` to a one-line English reason naming the bad entry (unknown
  // letter, relative or missing folder, duplicate letter).
  static std::optional<DriveMap> parse(std::string_view spec, std::string& problem);

  // VORNALE_DRIVES from the environment; when unset or empty, C: is
  // `start_folder` (the program's working directory).
  static std::optional<DriveMap> from_environment(const std::filesystem::path& start_folder,
                                                  std::string& problem);

  // The folder itself, or its nearest ancestor when its path holds ";",
  // which a VORNALE_DRIVES value cannot carry: the root of a drive made
  // for `folder` (canonical).
  static std::filesystem::path drive_root_for(std::filesystem::path folder);

  // Maps the first letter from D: on that no drive uses to `root`
  // (canonical), and returns it; none when every letter is taken.
  std::optional<char> add_drive(const std::filesystem::path& root);

  const Drive* find(char letter) const;  // letter in either case
  const std::vector<Drive>& drives() const { return drives_; }

  // The drive whose root holds `host_path` (the longest root that is a
  // prefix of it, component by component; the first letter among equal
  // roots), or null. `host_path` should be canonical.
  const Drive* drive_of(const std::filesystem::path& host_path) const;

  // "C=/srv/dos;D=/mnt/x", for messages and, as VORNALE_DRIVES, for the
  // programs a run starts.
  std::string describe() const;

 private:
  std::vector<Drive> drives_;
};

}  // namespace dos
