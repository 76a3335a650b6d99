#include "conversion/converted_archives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <system_error>
#include <utility>

namespace vornale {
namespace {

namespace fs = std::filesystem;

// Links followed at most, as the host follows them.
constexpr int kMostLinks = 40;

// What is there (a file, a link, a folder) the caller's own look at it tells.
std::optional<fs::path> host_path_of(platform::Platform& platform, std::string_view archive_path) {
  const dos::Result<dos::Location> location = platform.view.locate_name(archive_path);
  if (!location.ok() || !location.value.exists || location.value.is_device) return std::nullopt;
  return location.value.host_path;
}

// Where a link leads, followed by its text even when nothing is there any
// more; none when the chain is too long or cannot be read.
std::optional<fs::path> where_link_leads(fs::path path) {
  std::error_code error;
  for (int hops = 0; hops < kMostLinks; ++hops) {
    const fs::file_status status = fs::symlink_status(path, error);
    if (status.type() == fs::file_type::not_found) return path;
    if (error) return std::nullopt;
    if (!fs::is_symlink(status)) return path;
    fs::path target = fs::read_symlink(path, error);
    if (error) return std::nullopt;
    path = fs::weakly_canonical(target.is_absolute() ? target : path.parent_path() / target, error);
    if (error) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace

HeldArchive ConvertedArchives::hold(platform::Platform& platform, std::string_view archive_path) const {
  const std::optional<fs::path> host_path = host_path_of(platform, archive_path);
  if (!host_path) return {};
  // The view's folders hold no link: its path is the file's canonical one
  // unless the name itself is a link, which then is followed.
  const int own = ::open(host_path->c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC);
  struct stat info {};
  const bool looked = own >= 0 && ::fstat(own, &info) == 0;
  if (looked && !S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode)) return HeldArchive(own, *host_path, info);
  if (own >= 0) ::close(own);
  if (looked && S_ISDIR(info.st_mode)) return {};  // a folder is no archive
  std::error_code error;
  fs::path place = fs::canonical(*host_path, error);
  if (error) return {};
  const int fd = ::open(place.c_str(), O_PATH | O_CLOEXEC);
  if (fd < 0) return {};
  return HeldArchive(fd, std::move(place));
}

void ConvertedArchives::add(const HeldArchive& held, std::string zip_path) {
  struct stat info {};
  if (held.fd() < 0 || ::fstat(held.fd(), &info) != 0 || !S_ISREG(info.st_mode)) return;
  zip_of_file_.emplace(dos::identity_of(info), zip_path);
  zip_of_place_.emplace(held.place().string(), std::move(zip_path));
}

std::size_t ConvertedArchives::FileHash::operator()(const dos::FileIdentity& file) const {
  std::size_t hash = 0;
  for (const std::uint64_t part : {file.object.device, file.object.inode, static_cast<std::uint64_t>(file.size),
                                   static_cast<std::uint64_t>(file.modified_ns), static_cast<std::uint64_t>(file.changed_ns)})
    hash = hash * 1000003u ^ std::hash<std::uint64_t>()(part);
  return hash;
}

std::optional<std::string> ConvertedArchives::zip_holding(platform::Platform& platform,
                                                          std::string_view archive_path) const {
  if (zip_of_file_.empty() && zip_of_place_.empty()) return std::nullopt;
  const std::optional<fs::path> host_path = host_path_of(platform, archive_path);
  if (!host_path) return std::nullopt;
  struct stat info {};
  if (::stat(host_path->c_str(), &info) == 0) {
    auto earlier = zip_of_file_.find(dos::identity_of(info));
    if (earlier != zip_of_file_.end()) return earlier->second;
    return std::nullopt;
  }
  // A link whose file is gone: the same archive when it leads where a
  // converted one was.
  const std::optional<fs::path> leads_to = where_link_leads(*host_path);
  if (!leads_to || *leads_to == *host_path) return std::nullopt;
  auto earlier = zip_of_place_.find(leads_to->string());
  if (earlier != zip_of_place_.end()) return earlier->second;
  return std::nullopt;
}

}  // namespace vornale
