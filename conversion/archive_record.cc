/*
 * Turns an archive's DOS path into a host path and size, and its outcome into one log line. The
 * caller takes archive_before while the archive is still on disk, since a converted one may be
 * gone when its line is written; the ZIP is looked up only then. SessionState carries the log
 * descriptor, negative when there is no log, and the tally of lost lines.
 */
#include "conversion/archive_record.h"

#include <sys/stat.h>

#include <cstring>
#include <ctime>
#include <filesystem>

#include "conversion/conversion_script.h"
#include "conversion/outcome_log.h"

namespace vornale {
namespace {

struct HostFile {
  std::string path;       // "" when the DOS path names no plain file
  std::int64_t size = -1;
};

// A name that resolves but does not exist still gets its path. The size stays -1 unless lstat
// finds a regular file, so a symbolic link has a path and no size.
HostFile host_file(platform::Platform& platform, std::string_view dos_path) {
  HostFile file;
  const dos::Result<dos::Location> location = platform.view.locate_name(dos_path);
  if (!location.ok() || location.value.is_device) return file;
  file.path = std::filesystem::absolute(location.value.host_path).lexically_normal().string();
  struct stat info {};
  if (location.value.exists && ::lstat(location.value.host_path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
    file.size = info.st_size;
  return file;
}

void write_log_line(SessionState& state, platform::Platform& platform, std::string_view archive_path,
                    const ArchiveBefore& archive, bool converted, const std::string& code_page,
                    const std::string& reason) {
  if (state.log_descriptor < 0) return;
  LogEntry entry;
  entry.time = std::time(nullptr);
  entry.converted = converted;
  entry.lzh_path = archive.host_path;
  entry.lzh_size = archive.size;
  const HostFile zip = host_file(platform, zip_path_of(archive_path));
  // A ZIP of 0 bytes still counts; at -1 the entry names no ZIP.
  if (zip.size >= 0) {
    entry.zip_path = zip.path;
    entry.zip_size = zip.size;
  }
  entry.code_page = code_page;
  entry.reason = reason;
  int error = 0;
  // A line lost is said at the end of the run; nothing is undone for it.
  if (append_log_line(state.log_descriptor, log_line(entry), error)) return;
  // Only the first error is kept: after losses with errors 28 and then 5, the count is 2 and
  // log_error is still 28.
  if (state.log_lines_lost++ == 0) state.log_error = error;
}

}  // namespace

ArchiveBefore archive_before(platform::Platform& platform, std::string_view archive_path) {
  const HostFile file = host_file(platform, archive_path);
  // A path that does not resolve is still named, as the work list gives it.
  return {file.path.empty() ? std::string(archive_path) : file.path, file.size};
}

bool log_has_room(SessionState& state, const ArchiveBefore& archive, std::string& reason) {
  if (state.log_descriptor < 0) return true;
  int error = 0;
  // The room is reckoned from the archive's path alone, as the outcome is not known yet.
  if (reserve_log_room(state.log_descriptor, room_for_line(archive.host_path), error)) return true;
  reason = std::string("the log has no room for its line: ") + std::strerror(error);
  return false;
}

void note_converted(SessionState& state, platform::Platform& platform, std::string_view archive_path,
                    const ArchiveBefore& archive, const std::string& code_page) {
  write_log_line(state, platform, archive_path, archive, true, code_page, "");
}

void note_kept(SessionState& state, platform::Platform& platform, std::string_view archive_path,
               const ArchiveBefore& archive, const std::string& code_page, const std::string& reason) {
  // Listed before the log is tried, so a kept archive is in the list even when its line is lost.
  state.kept_archives.add(archive.host_path, reason);
  write_log_line(state, platform, archive_path, archive, false, code_page, reason);
}

}  // namespace vornale
