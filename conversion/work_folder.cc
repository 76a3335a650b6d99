#include "conversion/work_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "conversion/directory_check.h"
#include "conversion/tree_walk.h"
#include "dos/directory_cache.h"
#include "platform/tree_removal.h"
#include "record/file_numbers.h"
#include "record/run_file_names.h"
#include "run/conversion_record.h"
#include "screens/conversion_screens.h"

namespace vornale {
namespace {

// Written just before MD ~VRN: a run killed before it recorded the folder
// it made leaves this line (or, killed while writing, an empty record).
const std::string kPending = std::string(kWorkFolder) + " pending";

void write_mark(platform::Platform& platform, const std::string& line) {
  platform.files.open_for_writing(kTemporaryMarkFile, kTemporaryMark);
  platform.files.write_line(kTemporaryMarkFile, line);
  platform.files.close(kTemporaryMarkFile);
}

std::optional<std::filesystem::path> host_path_of(const dos::View& view, const char* dos_name) {
  const dos::Result<dos::Location> location = view.locate_name(dos_name);
  if (!location.ok() || !location.value.exists || location.value.is_device) return std::nullopt;
  return location.value.host_path;
}

// Where ~VRN is on the host, for a message: its DOS name when it cannot be told.
std::string shown_path(const dos::View& view) {
  const dos::Result<dos::Location> where = view.locate_name(kWorkFolder);
  return where.ok() ? where.value.host_path.string() : kWorkFolder;
}

std::optional<std::string> first_line(const std::filesystem::path& host_path) {
  struct stat info {};
  if (::lstat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream file(host_path, std::ios::binary);
  std::string line;
  if (!std::getline(file, line)) return std::string();
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

bool work_folder_empty(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, kWorkFolder);
  std::error_code error;
  return folder && std::filesystem::is_empty(*folder, error) && !error;
}

// Records, just before MD ~VRN, that the run is making ~VRN: a ~VRN found
// with that record is the run's only while it is empty.
void mark_pending_work_folder(platform::Platform& platform) { write_mark(platform, kPending); }

// The identity of the folder `host_folder`, never through a link.
std::optional<dos::FolderIdentity> identity_of_folder(const std::filesystem::path& host_folder) {
  return dos::folder_identity(AT_FDCWD, host_folder.c_str(), AT_SYMLINK_NOFOLLOW);
}

// The line VORNALE.VRN holds for a folder of that identity.
std::string identity_line(const dos::FolderIdentity& folder) {
  constexpr std::uint64_t kBillion = 1000000000;
  std::string text = std::string(kWorkFolder) + " " + std::to_string(folder.object.inode) + " ";
  if (folder.born_ns != 0) {
    text += std::to_string(folder.born_ns / kBillion) + "." + std::to_string(folder.born_ns % kBillion);
  } else {
    text += "-";
  }
  return text + " " + std::to_string(folder.object.device);
}

// Records the identity of ~VRN, a real folder directly inside the current
// directory (else "Path not found"), in VORNALE.VRN for a later run, and in
// the run's journal for the run's own programs: LHA.EXE knows it by that.
// The identity recorded is the one the check of the folder read.
void mark_work_folder(platform::Platform& platform) {
  const dos::FolderIdentity identity = expect_subdirectory(platform, kWorkFolder);
  write_mark(platform, identity_line(identity));
  run::record_work_folder(identity);
}

// A command on ~VRN: "CD ~VRN", "MD ~VRN >NUL".
std::string work_folder_command(const char* verb, const char* after = "") {
  return std::string(verb) + " " + kWorkFolder + after;
}

}  // namespace

std::optional<std::string> work_folder_identity(const std::filesystem::path& host_folder) {
  const std::optional<dos::FolderIdentity> folder = identity_of_folder(host_folder);
  if (!folder) return std::nullopt;
  return identity_line(*folder);
}

bool work_folder_present(const dos::View& view) { return host_path_of(view, kWorkFolder).has_value(); }

bool work_folder_is_runs(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, kWorkFolder);
  const std::optional<std::filesystem::path> mark = host_path_of(view, kTemporaryMark);
  if (!folder || !mark) return false;
  const std::optional<std::string> identity = work_folder_identity(*folder);
  const std::optional<std::string> recorded = first_line(*mark);
  if (!identity || !recorded) return false;
  // Made, but not recorded yet: only an empty folder, which holds nothing to lose.
  if (recorded->empty() || *recorded == kPending) return work_folder_empty(view);
  // A record without the device is an older run's: its inode and birth time.
  return *recorded == *identity || *recorded == identity->substr(0, identity->rfind(' '));
}

dos::Error remove_work_folder_tree(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, kWorkFolder);
  if (!folder) return dos::Error::none;
  struct stat info {};
  if (::lstat(folder->c_str(), &info) != 0) return dos::from_errno(errno);
  const dos::Error removed = platform::remove_directory_tree_in(folder->parent_path(), folder->filename().string(),
                                                               info.st_dev, info.st_ino);
  view.folder_cache().changed();
  return removed;
}

void write_work_folder_marker(platform::ProgramFiles& files) {
  if (!files.create_new(kMarkerFile, kWorkFolderMarker)) return;
  files.write_line(kMarkerFile, "H5WQT");
  files.close(kMarkerFile);
}

void empty_work_folder(platform::Platform& platform, bool remove_directory) {
  platform::ProgramFiles& files = platform.files;
  platform::run_command(platform, std::string("CD >") + kStartRecordName);
  files.open_for_reading(kStartRecordFile, kStartRecordName);
  TreeWalk walk;
  walk.start_directory = files.read_line(kStartRecordFile);
  files.close(kStartRecordFile);
  walk.start_directory += "\\";

  const dos::FolderIdentity start = current_directory_identity(platform);
  const dos::FolderIdentity temporary = expect_subdirectory(platform, kWorkFolder, start);
  platform::run_command(platform, work_folder_command("CD"));
  confirm_current_directory(platform, temporary);

  show_removal_notice(platform.console);
  walk_level(walk, platform, temporary);

  platform::run_command(platform, "CD ..");
  if (remove_directory) {
    confirm_current_directory(platform, start);
    platform::run_command(platform, work_folder_command("RD"));
  }
  platform::run_command(
      platform, "CD " + walk.start_directory.substr(0, walk.start_directory.size() - 1));
  platform::run_command(platform, "IF EXIST VORNALE.K?? DEL VORNALE.K??");
}

bool prepare_work_folder(platform::Platform& platform) {
  const EntryKind kind = entry_kind(platform, kWorkFolder);
  if (kind == EntryKind::other || (kind == EntryKind::directory && !work_folder_is_runs(platform.view))) {
    platform::fail(dos::message(dos::Error::path_not_found), shown_path(platform.view),
                   kind == EntryKind::other ? "not a folder" : "a folder this run did not make");
  }
  if (kind == EntryKind::directory) {
    empty_work_folder(platform, false);
    platform.console.print_line("");
    platform.console.print_line("");
    if (!work_folder_empty(platform.view)) return false;
  }
  if (kind == EntryKind::missing) mark_pending_work_folder(platform);
  const platform::CommandEnd made = platform::run_command_end(platform, work_folder_command("MD", " >NUL"));
  // Without the folder nothing can be extracted: the run ends, saying why.
  if (!made.failed_calls.empty() && entry_kind(platform, kWorkFolder) != EntryKind::directory) {
    const dos::HostFailure& why = made.failed_calls.front();
    platform::fail(dos::message(dos::Error::path_not_found), why.place, why.error_number);
  }
  mark_work_folder(platform);
  return true;
}

bool finish_work_folder(platform::Platform& platform) {
  if (work_folder_present(platform.view) &&
      (!work_folder_is_runs(platform.view) || remove_work_folder_tree(platform.view) != dos::Error::none)) {
    show_temporary_directory_left(platform.console, shown_path(platform.view));
    return false;
  }
  const dos::Result<dos::Location> mark = platform.view.locate_name(kTemporaryMark);
  if (mark.ok() && mark.value.exists) platform.files.delete_file(kTemporaryMark);
  return true;
}

}  // namespace vornale
