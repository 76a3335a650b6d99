// The archives a run has converted, so that a later work-list line that
// names one of them again (a hard link, a link, another drive's path) is not
// converted a second time: the file is held from before its script, and
// known afterwards by its identity as the conversion left it (dos/identity.h)
// and by the place it was in, for a link left pointing where it was.
#pragma once

#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/identity.h"
#include "dos/unique_fd.h"
#include "platform/platform.h"

namespace vornale {

// The file a work-list line names, held open (O_PATH, followed through a
// link) while its script runs.
class HeldArchive {
 public:
  HeldArchive() = default;
  HeldArchive(int fd, std::filesystem::path place) : fd_(fd), place_(std::move(place)) {}
  HeldArchive(int fd, std::filesystem::path place, const struct stat& own)
      : fd_(fd), place_(std::move(place)), own_(own), own_known_(true) {}

  int fd() const { return fd_.get(); }
  const std::filesystem::path& place() const { return place_; }
  // The name's own file as it was held, when the name is no link.
  const struct stat* own() const { return own_known_ ? &own_ : nullptr; }

 private:
  dos::UniqueFd fd_;
  std::filesystem::path place_;  // canonical host path of the file
  struct stat own_ {};
  bool own_known_ = false;
};

class ConvertedArchives {
 public:
  // Before the script of `archive_path`: the file it names, held; nothing
  // held when it names none.
  HeldArchive hold(platform::Platform& platform, std::string_view archive_path) const;
  // Once it was converted into `zip_path`.
  void add(const HeldArchive& held, std::string zip_path);
  // The ZIP holding the archive `archive_path` names, when an earlier line
  // converted that very file and nothing changed it since, or when it is a
  // link to where that file was and is no longer.
  std::optional<std::string> zip_holding(platform::Platform& platform, std::string_view archive_path) const;

 private:
  struct FileHash {
    std::size_t operator()(const dos::FileIdentity& file) const;
  };
  // Indexed, so that a line costs the same however many came before it;
  // the first conversion of a file or a place is the one kept.
  std::unordered_map<dos::FileIdentity, std::string, FileHash> zip_of_file_;
  std::unordered_map<std::string, std::string> zip_of_place_;
};

}  // namespace vornale
