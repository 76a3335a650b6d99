/*
 * Ties the folder ~VRN to the run that made it through a one-line record, later compared with the
 * folder found on disk. The pending line is written before the folder is made and the identity
 * line once it exists; temporary_directory_marked then computes the identity afresh and compares
 * the texts. Removal does not consult the record, so a caller has to ask
 * temporary_directory_marked first. Identities are read on the host without following links.
 */
#include "conversion/temporary_mark.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "conversion/directory_check.h"
#include "platform/tree_removal.h"
#include "record/file_numbers.h"

namespace vornale {
namespace {

// Written just before MD ~VRN: a run killed before it recorded the folder
// it made leaves this line (or, killed while writing, an empty record).
constexpr const char* kPending = "~VRN pending";

void write_mark(platform::Platform& platform, const std::string& line) {
  platform.files.open_for_writing(kTemporaryMarkFile, kTemporaryMark);
  platform.files.write_line(kTemporaryMarkFile, line);
  platform.files.close(kTemporaryMarkFile);
}

std::optional<std::filesystem::path> host_path_of(const dos::View& view, const char* dos_name) {
  const dos::Result<dos::Location> location = view.locate(dos_name);
  if (!location.ok() || !location.value.exists || location.value.is_device) return std::nullopt;
  return location.value.host_path;
}

std::optional<std::string> first_line(const std::filesystem::path& host_path) {
  struct stat info {};
  // lstat examines a link itself, so a link fails the regular-file test whatever it points to.
  if (::lstat(host_path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  std::ifstream file(host_path, std::ios::binary);
  std::string line;
  // An empty file gives an empty string, not nullopt: temporary_directory_marked treats it like
  // the pending line.
  if (!std::getline(file, line)) return std::string();
  // Binary mode keeps the CR of a CR LF end, and with it no comparison would match.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace

std::optional<std::string> temporary_identity(const std::filesystem::path& host_folder) {
  const std::optional<dos::FolderIdentity> folder =
      dos::folder_identity(AT_FDCWD, host_folder.c_str(), AT_SYMLINK_NOFOLLOW);
  if (!folder) return std::nullopt;
  constexpr std::uint64_t kBillion = 1000000000;
  std::string text = "~VRN " + std::to_string(folder->object.inode) + " ";
  if (folder->born_ns != 0) {
    // The remainder is not zero-padded: 1700000000000000005 ns gives "1700000000.5".
    text += std::to_string(folder->born_ns / kBillion) + "." + std::to_string(folder->born_ns % kBillion);
  } else {
    text += "-";
  }
  // The device stays last because temporary_directory_marked cuts at the last space to match a
  // record without it.
  return text + " " + std::to_string(folder->object.device);
}

void mark_pending_temporary_directory(platform::Platform& platform) { write_mark(platform, kPending); }

void mark_temporary_directory(platform::Platform& platform) {
  expect_subdirectory(platform, "~VRN");
  const std::optional<std::filesystem::path> folder = host_path_of(platform.view, "~VRN");
  const std::optional<std::string> identity = folder ? temporary_identity(*folder) : std::nullopt;
  if (!identity) {
    // This call must not return, since identity is dereferenced below.
    platform::fail(dos::message(dos::Error::path_not_found), folder ? folder->string() : "~VRN", "its identity cannot be read");
  }
  write_mark(platform, *identity);
}

bool temporary_directory_marked(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, "~VRN");
  const std::optional<std::filesystem::path> mark = host_path_of(view, kTemporaryMark);
  if (!folder || !mark) return false;
  const std::optional<std::string> identity = temporary_identity(*folder);
  const std::optional<std::string> recorded = first_line(*mark);
  // Whatever cannot be read counts as not the run's.
  if (!identity || !recorded) return false;
  // Made, but not recorded yet: only an empty folder, which holds nothing to lose.
  if (recorded->empty() || *recorded == kPending) return temporary_directory_empty(view);
  // A record without the device is an older run's: its inode and birth time.
  return *recorded == *identity || *recorded == identity->substr(0, identity->rfind(' '));
}

dos::Error remove_marked_tree(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, "~VRN");
  // A folder already gone is success, not an error.
  if (!folder) return dos::Error::none;
  struct stat info {};
  if (::lstat(folder->c_str(), &info) != 0) return dos::from_errno(errno);
  return platform::remove_directory_tree_in(folder->parent_path(), folder->filename().string(),
                                           info.st_dev, info.st_ino);
}

// True for a ~VRN of any origin; ownership is temporary_directory_marked's question.
bool temporary_directory_present(const dos::View& view) { return host_path_of(view, "~VRN").has_value(); }

bool temporary_directory_empty(const dos::View& view) {
  const std::optional<std::filesystem::path> folder = host_path_of(view, "~VRN");
  std::error_code error;
  // A folder that cannot be read counts as not empty, so a pending record does not claim it.
  return folder && std::filesystem::is_empty(*folder, error) && !error;
}

}  // namespace vornale
