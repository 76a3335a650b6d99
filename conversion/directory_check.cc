#include "conversion/directory_check.h"

#include <sys/stat.h>

#include <filesystem>
#include <optional>

namespace vornale {
namespace {

bool real_directory(const std::filesystem::path& host_path, dos::FolderIdentity* identity) {
  const std::optional<dos::FolderIdentity> found =
      dos::folder_identity(AT_FDCWD, host_path.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!found) return false;
  *identity = *found;
  return true;
}

bool same(const dos::FolderIdentity& a, const dos::FolderIdentity& b) { return a == b; }

}  // namespace

dos::FolderIdentity current_directory_identity(platform::Platform& platform) {
  dos::FolderIdentity identity;
  if (!real_directory(platform.view.host_current_directory(), &identity)) {
    platform::fail(dos::message(dos::Error::path_not_found), platform.view.host_current_directory().string(),
                   "the current folder is no longer a folder there");
  }
  return identity;
}

namespace {

// `here`, when given, is the current directory's identity just taken.
dos::FolderIdentity subdirectory_identity(platform::Platform& platform, std::string_view dos_name,
                                          const dos::FolderIdentity* here) {
  dos::Result<dos::Location> location = platform.view.locate_name(dos_name);
  dos::FolderIdentity parent, child;
  // A name of the current directory itself: the stat of its folder is the
  // current directory's, needed once.
  const bool parent_is_current =
      location.ok() && location.value.host_path.parent_path() == platform.view.host_current_directory();
  if (!location.ok() || !location.value.exists ||
      !real_directory(location.value.host_path, &child) ||
      (!(parent_is_current && here) && !real_directory(location.value.host_path.parent_path(), &parent)) ||
      (!parent_is_current && !same(parent, here ? *here : current_directory_identity(platform)))) {
    const std::string place = location.ok() ? location.value.host_path.string()
                                            : (platform.view.host_current_directory() / std::string(dos_name)).string();
    platform::fail(dos::message(dos::Error::path_not_found), place, "not a real folder inside the current folder");
  }
  return child;
}

}  // namespace

dos::FolderIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name) {
  return subdirectory_identity(platform, dos_name, nullptr);
}

dos::FolderIdentity expect_subdirectory(platform::Platform& platform, std::string_view dos_name,
                                        const dos::FolderIdentity& here) {
  return subdirectory_identity(platform, dos_name, &here);
}

void confirm_current_directory(platform::Platform& platform, const dos::FolderIdentity& expected) {
  if (!same(current_directory_identity(platform), expected)) {
    platform::fail(dos::message(dos::Error::path_not_found), platform.view.host_current_directory().string(),
                   "the interpreter is not in the folder it was to change into");
  }
}

EntryKind entry_kind(platform::Platform& platform, std::string_view dos_name) {
  dos::Result<dos::Location> location = platform.view.locate_name(dos_name);
  if (!location.ok()) {
    platform::fail_at(location.error, (platform.view.host_current_directory() / std::string(dos_name)).string(), 0);
  }
  if (!location.value.exists) return EntryKind::missing;
  dos::FolderIdentity ignored;
  return real_directory(location.value.host_path, &ignored) ? EntryKind::directory
                                                            : EntryKind::other;
}

}  // namespace vornale
