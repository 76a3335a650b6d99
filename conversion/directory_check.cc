#include "conversion/directory_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace vornale {
namespace {

bool real_directory(const std::filesystem::path& host_path, DirectoryIdentity* identity) {
  const std::optional<DirectoryIdentity> found =
      dos::folder_identity(AT_FDCWD, host_path.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!found) return false;
  *identity = *found;
  return true;
}

bool same(const DirectoryIdentity& a, const DirectoryIdentity& b) { return a == b; }

}  // namespace

DirectoryIdentity current_directory_identity(platform::Platform& platform) {
  DirectoryIdentity identity;
  if (!real_directory(platform.view.host_current_directory(), &identity)) {
    platform::fail(dos::Error::path_not_found);
  }
  return identity;
}

DirectoryIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name) {
  dos::Result<dos::Location> location = platform.view.locate(dos_name);
  DirectoryIdentity parent, child;
  if (!location.ok() || !location.value.exists ||
      !real_directory(location.value.host_path, &child) ||
      !real_directory(location.value.host_path.parent_path(), &parent) ||
      !same(parent, current_directory_identity(platform))) {
    platform::fail(dos::Error::path_not_found);
  }
  return child;
}

void confirm_current_directory(platform::Platform& platform, const DirectoryIdentity& expected) {
  if (!same(current_directory_identity(platform), expected)) {
    platform::fail(dos::Error::path_not_found);
  }
}

EntryKind entry_kind(platform::Platform& platform, std::string_view dos_name) {
  dos::Result<dos::Location> location = platform.view.locate(dos_name);
  if (!location.ok()) platform::fail(location.error);
  if (!location.value.exists) return EntryKind::missing;
  DirectoryIdentity ignored;
  return real_directory(location.value.host_path, &ignored) ? EntryKind::directory
                                                            : EntryKind::other;
}

}  // namespace vornale
