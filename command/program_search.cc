#include "command/program_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <system_error>
#include <vector>

#include "command/dos_paths.h"
#include "command/path_list.h"
#include "dos/bundled_programs.h"
#include "dos/directory_cache.h"
#include "dos/name_table.h"
#include "dos/names.h"

namespace command {

namespace fs = std::filesystem;

namespace {

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The names to try, in order; empty when the extension is not one DOS runs.
std::vector<std::string> candidate_names(std::string_view base) {
  std::string upper = dos::to_upper_ascii(base);
  if (upper.empty()) return {};
  if (upper.find('.') != std::string::npos) {
    if (ends_with(upper, ".COM") || ends_with(upper, ".EXE") || ends_with(upper, ".BAT")) {
      return {upper};
    }
    return {};
  }
  return {upper + ".COM", upper + ".EXE", upper + ".BAT"};
}

bool is_batch_name(std::string_view dos_name) { return ends_with(dos_name, ".BAT"); }

// Whether the host can start the file: an ELF executable or a "#!" script.
// The execute bit tells nothing (FAT and ISO mounts set it on every file):
// a DOS program lying among the archives is none, and is passed over.
bool starts_here(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat info {};
  char start[4] = {};
  const bool regular = ::fstat(fd, &info) == 0 && S_ISREG(info.st_mode);
  const ssize_t got = regular ? ::read(fd, start, sizeof start) : 0;
  ::close(fd);
  const std::string_view bytes(start, got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes == "\x7F" "ELF" || bytes.substr(0, 2) == "#!";
}

bool is_host_file(const fs::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// A file the host can start, by its identity: this executable (under one of
// its names) is known to be one without a read.
std::optional<FoundProgram> startable_program(const fs::path& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  const dos::ObjectId file = dos::object_of(info);
  if (!dos::is_this_executable(file) && !starts_here(path)) return std::nullopt;
  return FoundProgram{path, false, file};
}

// A batch file is read by the interpreter; any other program must start
// here. `checked`: the file is known to be one already (a DOS folder's entry).
std::optional<FoundProgram> usable(const fs::path& host_path, std::string_view dos_name, bool checked) {
  if (!is_batch_name(dos_name)) return startable_program(host_path);
  if (!checked && !is_host_file(host_path)) return std::nullopt;
  return FoundProgram{host_path, true, {}};
}

std::optional<FoundProgram> find_in_dos_directory(const dos::View& view, const fs::path& host_dir,
                                                  const std::vector<std::string>& names) {
  for (const auto& name : names) {
    auto entry = view.entry_named(host_dir, name);
    if (!entry.ok()) return std::nullopt;
    if (!entry.value || entry.value->is_directory) continue;
    if (auto program = usable(host_dir / entry.value->host_name, name, true)) return program;
  }
  return std::nullopt;
}

std::optional<FoundProgram> usable_host_file(const fs::path& path, std::string_view dos_name) {
  return usable(path, dos_name, false);
}

// `host_name` is `upper` (upper case already) but for ASCII case.
bool same_but_case(std::string_view host_name, std::string_view upper) {
  if (host_name.size() != upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    if (dos::to_upper_ascii(host_name[i]) != upper[i]) return false;
  }
  return true;
}

// The names of a host folder on PATH. One outside the drives, once read, is
// watched, and its table follows the notices of every name made, removed or
// renamed in it (a program copied there while the run goes shows) with no
// look at the folder itself; one whose path comes to name another folder (a
// parent renamed) is not told until its watch ends. Such folders are where
// programs come from; what the run changes lies on the drives, whose folders
// are looked at on every search.
dos::Result<std::shared_ptr<const dos::NameTable>> host_folder_names(const dos::View& view, const fs::path& dir) {
  const bool on_a_drive = view.drives().drive_of(dir) != nullptr;
  if (!on_a_drive) {
    if (auto watched = view.folder_cache().watched_names(dir)) return watched;
  }
  auto table = view.folder_names(dir);
  // The tools a fork starts look only on the drives.
  if (table.ok() && !on_a_drive) view.folder_cache().leave_out_of_forks(dir);
  return table;
}

// A host folder on PATH: the name as typed first, then any name equal to it
// but for case. Its names come from the process's directory memory, so a
// lookup does not read all of /usr/bin again, and a folder without the
// program costs no call to the system.
std::optional<FoundProgram> find_in_host_directory(const dos::View& view, const fs::path& dir,
                                                   const std::vector<std::string>& names) {
  auto table = host_folder_names(view, dir);
  if (!table.ok()) {
    for (const auto& name : names) {
      if (auto program = usable_host_file(dir / name, name)) return program;
    }
    return std::nullopt;
  }
  for (const auto& name : names) {
    if (table.value->find_host(name) == nullptr) continue;
    if (auto program = usable_host_file(dir / name, name)) return program;
  }
  for (const auto& name : names) {
    for (const dos::NameEntry& entry : table.value->entries()) {
      if (!same_but_case(entry.host_name, name)) continue;
      if (auto program = usable_host_file(dir / entry.host_name, name)) return program;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<FoundProgram> find_program(const dos::View& view, std::string_view name,
                                         std::string_view path_list) {
  PathParts parts = split_path(name);
  auto names = candidate_names(parts.name);
  if (names.empty()) return std::nullopt;
  for (const auto& candidate : names) {
    if (!dos::is_plain_short_name(candidate)) return std::nullopt;
  }

  // The search only looks: the folders it reads are taken at one moment.
  dos::DirectoryCache::Moment moment(view.folder_cache());
  auto directory = locate_directory(view, parts.directory);
  if (directory.ok()) {
    if (auto program = find_in_dos_directory(view, directory.value.host_path, names)) {
      return program;
    }
  }
  if (!parts.directory.empty()) return std::nullopt;

  for (const PathFolder& folder : path_folders(view, path_list)) {
    auto program = folder.dos_names ? find_in_dos_directory(view, folder.host_path, names)
                                    : find_in_host_directory(view, folder.host_path, names);
    if (program) return program;
  }
  return std::nullopt;
}

}  // namespace command
