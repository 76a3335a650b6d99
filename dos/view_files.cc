// The file operations of the DOS view: finding by pattern, deleting,
// directories, renaming, opening, and what DIR shows about a drive.
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "dos/directory_cache.h"
#include "dos/host_directory.h"
#include "dos/names.h"
#include "dos/view.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// Splits "C:\ARC\*.LZH" into "C:\ARC\" and "*.LZH"; "C:*.LZH" into "C:"
// and "*.LZH".
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
  std::size_t cut = 0;
  if (path.size() >= 2 && path[1] == ':') cut = 2;
  for (std::size_t i = path.size(); i > cut; --i) {
    if (is_separator(path[i - 1])) {
      cut = i;
      break;
    }
  }
  return {path.substr(0, cut), path.substr(cut)};
}

// The directory holding what a resolved path names, opened safely.
Result<ParentDirectory> parent_of(const DriveMap& drives, const Location& location,
                                  const std::vector<std::string>& components) {
  const Drive* drive = drives.find(location.drive);
  if (!drive) return Error::invalid_drive;
  return ParentDirectory::open(drive->root, components);
}

// Opens `name` at `dir_fd`. A name the view found missing, to be created,
// is first made with O_EXCL: a file this call made (`made`) is a plain file,
// with nothing to check; one that came meanwhile is opened as it is.
int open_at(int dir_fd, const char* name, int flags, bool expect_new, bool& made) {
  made = false;
  if (expect_new && (flags & O_CREAT) != 0) {
    const int fd = ::openat(dir_fd, name, flags | O_EXCL, 0666);
    made = fd >= 0;
    if (made || (flags & O_EXCL) != 0 || errno != EEXIST) return fd;
  }
  return ::openat(dir_fd, name, flags, 0666);
}

// Opens a host file that must be a regular file (or the null device for a
// DOS device), without blocking on a FIFO. A link as the last component is
// followed when reading; `flags` with O_NOFOLLOW refuse it. `expect_new`:
// the view found no such name.
Result<int> open_host(const DriveMap& drives, const Location& location,
                      const std::vector<std::string>& components, int flags, bool expect_new = false) {
  flags |= O_CLOEXEC | O_NONBLOCK;
  int fd = -1;
  bool made = false;
  const bool in_root = components.size() == 1 && !components[0].empty() && components[0] != "." &&
                       components[0] != ".." && components[0].find('/') == std::string::npos;
  if (location.is_device) {
    fd = ::open("/dev/null", flags & ~(O_CREAT | O_TRUNC));
  } else if (const Drive* drive = drives.find(location.drive); in_root && drive) {
    // A name in the drive's root: its path is the root's, followed as the
    // root itself would be, and the name alone as openat takes it.
    fd = open_at(AT_FDCWD, (drive->root / components[0]).c_str(), flags, expect_new, made);
    // The root itself gone is a missing path, as opening it first tells.
    struct stat root {};
    if (fd < 0 && errno == ENOENT) {
      if (::stat(drive->root.c_str(), &root) != 0) return Error::path_not_found;
      errno = ENOENT;
    }
  } else {
    Result<ParentDirectory> parent = parent_of(drives, location, components);
    if (!parent.ok()) return parent.error;
    fd = open_at(parent.value.fd(), parent.value.name(), flags, expect_new, made);
  }
  if (fd < 0) {
    if (errno == ENXIO) return Error::access_denied;  // a FIFO nobody reads
    if (errno == ELOOP && (flags & O_NOFOLLOW) != 0) return Error::access_denied;  // a link
    return from_errno(errno);
  }
  if (made) return fd;
  struct stat st {};
  bool usable = ::fstat(fd, &st) == 0 && (S_ISREG(st.st_mode) || location.is_device);
  if (!usable) {  // a directory, FIFO, socket or host device
    ::close(fd);
    return Error::access_denied;
  }
  // O_NONBLOCK changes nothing on a regular file; a device blocks as usual.
  if (!S_ISREG(st.st_mode)) ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

// A host call that failed on a path the view just found: a vanished
// directory on the way is a missing path.
Error host_error(int error_number) {
  return error_number == ENOTDIR ? Error::path_not_found : from_errno(error_number);
}

// The same for a call on a name of `parent`: a missing name there is a
// missing path when the directory itself is gone.
Error host_error(int error_number, const ParentDirectory& parent) {
  if (error_number == ENOENT && parent.directory_missing()) return Error::path_not_found;
  return host_error(error_number);
}

}  // namespace

Result<std::vector<DirEntry>> View::find(std::string_view dos_pattern, fs::path* host_dir) const {
  DirectoryCache::Moment moment(*cache_);
  auto [dir_part, pattern] = split_last(dos_pattern);
  std::string wanted = normal_component(pattern);
  // A pattern that names a directory (or ends in a separator) lists it whole.
  if (!has_wildcards(wanted) && !is_device_name(wanted)) {
    Result<Resolved> target = resolve(dos_pattern);
    bool names_directory =
        target.ok() && target.value.location.exists && target.value.location.is_directory;
    if (names_directory || wanted.empty()) {
      if (!target.ok()) return target.error;
      if (host_dir) *host_dir = target.value.location.host_path;
      return list_directory(target.value.location.host_path);
    }
  }
  return match_in(dir_part, pattern, host_dir);
}

Result<std::vector<DirEntry>> View::match_in(std::string_view dir_part, std::string_view pattern,
                                             fs::path* host_dir) const {
  Result<Resolved> dir = resolve(dir_part);
  if (!dir.ok()) return dir.error;
  if (!dir.value.location.exists || !dir.value.location.is_directory) return Error::path_not_found;
  const fs::path& directory = dir.value.location.host_path;
  if (host_dir) *host_dir = directory;

  std::string wanted = normal_component(pattern);
  if (!has_wildcards(wanted)) {
    // One plain name: its DOS name, else a host name given exactly, as
    // every path lookup does.
    auto names = folder_cache().names(directory);
    if (!names.ok())
      return names.error == Error::file_not_found ? Error::path_not_found : names.error;
    const NameEntry* found = names.value->find(pattern);
    if (!found) return std::vector<DirEntry>{};
    return std::vector<DirEntry>{describe_entry(directory, *found)};
  }
  return list_matching(directory, wanted);
}

// Stops at the first read-only file with access_denied, as DOS does: the
// files deleted before it stay deleted.
Error View::delete_matching(std::string_view dos_pattern, int* deleted) const {
  DirectoryCache::Moment moment(*cache_);
  if (deleted) *deleted = 0;
  auto [dir_part, pattern] = split_last(dos_pattern);
  Result<Resolved> dir = resolve(dir_part);
  if (!dir.ok()) return dir.error;
  if (!dir.value.location.exists || !dir.value.location.is_directory) return Error::path_not_found;
  Result<std::vector<DirEntry>> found = match_in(dir_part, pattern, nullptr);
  if (!found.ok()) return found.error;
  bool any = false;
  // Every match is in the one folder: it is opened once, at the first delete.
  std::optional<ParentDirectory> parent;
  for (const DirEntry& entry : found.value) {
    if (entry.is_directory) continue;
    any = true;
    if (entry.read_only) return Error::access_denied;
    if (!parent) {
      std::vector<std::string> components = dir.value.host_components;
      components.push_back(entry.host_name);
      Result<ParentDirectory> opened = parent_of(drives_, dir.value.location, components);
      if (!opened.ok()) return opened.error;
      parent = std::move(opened.value);
    }
    if (::unlinkat(parent->fd(), parent->sibling(entry.host_name).c_str(), 0) != 0) {
      if (errno == ENOENT && !parent->directory_missing()) continue;  // gone meanwhile: nothing to delete
      return host_error(errno, *parent);
    }
    cache_->changed();
    if (deleted) ++*deleted;
  }
  return any ? Error::none : Error::file_not_found;
}

// The folder of a file that may be deleted: file_not_found when missing,
// access_denied for a read-only file, a directory or a device.
Result<ParentDirectory> View::parent_for_delete(std::string_view dos_path) const {
  Result<Resolved> resolved = resolve(dos_path);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (!target.exists) return Error::file_not_found;
  if (target.is_device || target.is_directory || target.read_only) return Error::access_denied;
  return parent_of(drives_, target, resolved.value.host_components);
}

Error View::delete_file(std::string_view dos_path) const {
  Result<ParentDirectory> parent = parent_for_delete(dos_path);
  if (!parent.ok()) return parent.error;
  if (::unlinkat(parent.value.fd(), parent.value.name(), 0) != 0) return host_error(errno, parent.value);
  cache_->changed();
  return Error::none;
}

std::vector<Error> View::delete_listed(std::string_view dos_dir, const std::vector<DirEntry>& files) const {
  std::vector<Error> errors(files.size(), Error::none);
  if (files.empty()) return errors;
  DirectoryCache::Moment moment(*cache_);
  Result<Resolved> dir = resolve(dos_dir);
  Error failed = !dir.ok() ? dir.error : Error::none;
  if (failed == Error::none && (!dir.value.location.exists || !dir.value.location.is_directory))
    failed = Error::path_not_found;
  std::optional<ParentDirectory> parent;
  for (std::size_t i = 0; i < files.size(); ++i) {
    const DirEntry& file = files[i];
    if (failed != Error::none) {
      errors[i] = failed;
      continue;
    }
    if (file.is_directory || file.read_only || is_device_name(file.dos_name)) {
      errors[i] = Error::access_denied;
      continue;
    }
    if (!parent) {
      std::vector<std::string> components = dir.value.host_components;
      components.push_back(file.host_name);
      Result<ParentDirectory> opened = parent_of(drives_, dir.value.location, components);
      if (!opened.ok()) {
        failed = errors[i] = opened.error;
        continue;
      }
      parent = std::move(opened.value);
    }
    if (::unlinkat(parent->fd(), parent->sibling(file.host_name).c_str(), 0) != 0) {
      errors[i] = host_error(errno, *parent);
      continue;
    }
    cache_->changed();
  }
  return errors;
}

// What the file is, and whether it may be deleted, the folder it is deleted
// from tells, right before.
Result<bool> View::delete_file_if_same(std::string_view dos_path, const FileIdentity& entry,
                                       const FileIdentity& contents) const {
  Result<Resolved> resolved = resolve(dos_path, false);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (!target.exists) return Error::file_not_found;
  if (target.is_device) return Error::access_denied;
  Result<ParentDirectory> parent = parent_of(drives_, target, resolved.value.host_components);
  if (!parent.ok()) return parent.error;
  struct stat own {};
  struct stat read {};
  if (::fstatat(parent.value.fd(), parent.value.name(), &own, AT_SYMLINK_NOFOLLOW) != 0)
    return host_error(errno, parent.value);
  if (S_ISDIR(own.st_mode)) return Error::access_denied;
  if (::fstatat(parent.value.fd(), parent.value.name(), &read, 0) != 0) return false;
  if ((read.st_mode & S_IWUSR) == 0) return Error::access_denied;  // read-only
  if (identity_of(own) != entry || identity_of(read) != contents) return false;
  if (::unlinkat(parent.value.fd(), parent.value.name(), 0) != 0) return host_error(errno, parent.value);
  cache_->changed();
  return true;
}

Error View::make_directory(std::string_view dos_path) const {
  Result<Resolved> resolved = resolve(dos_path);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (target.exists) return Error::already_exists;
  Result<ParentDirectory> parent = parent_of(drives_, target, resolved.value.host_components);
  if (!parent.ok()) return parent.error;
  if (::mkdirat(parent.value.fd(), parent.value.name(), 0777) != 0) return host_error(errno, parent.value);
  cache_->changed();
  return Error::none;
}

// What the name is the folder it is removed from tells, right before.
Error View::remove_directory(std::string_view dos_path) const {
  Result<Resolved> resolved = resolve(dos_path, false);
  if (!resolved.ok())
    return resolved.error == Error::bad_file_name ? Error::path_not_found : resolved.error;
  const Location& target = resolved.value.location;
  const std::vector<std::string>& removing = resolved.value.host_components;
  if (!target.exists || target.is_device) return Error::path_not_found;
  if (removing.empty()) return Error::access_denied;  // a root
  for (const auto& [drive, components] : current_dirs_) {
    // The current directory of a drive, or a directory holding it.
    if (drive == target.drive && components.size() >= removing.size() &&
        std::equal(removing.begin(), removing.end(), components.begin())) {
      return Error::access_denied;
    }
  }
  Result<ParentDirectory> parent = parent_of(drives_, target, removing);
  if (!parent.ok()) return parent.error;
  struct stat removed {};
  if (::fstatat(parent.value.fd(), parent.value.name(), &removed, AT_SYMLINK_NOFOLLOW) != 0)
    return errno == ENOENT ? Error::path_not_found : host_error(errno, parent.value);
  if (!S_ISDIR(removed.st_mode)) return Error::path_not_found;  // a file or a link
  if (::unlinkat(parent.value.fd(), parent.value.name(), AT_REMOVEDIR) != 0) {
    if (errno == EEXIST) return Error::directory_not_empty;
    return host_error(errno, parent.value);
  }
  cache_->changed();
  // The run forgets its names: a folder made later may get its inode.
  cache_->folder_removed({removed.st_dev, removed.st_ino});
  return Error::none;
}

Error View::rename(std::string_view from_dos_path, std::string_view to_dos_name) const {
  Result<Resolved> resolved = resolve(from_dos_path);
  if (!resolved.ok()) return resolved.error;
  const Location& from = resolved.value.location;
  if (!from.exists) return Error::file_not_found;
  if (from.is_device || resolved.value.host_components.empty()) return Error::access_denied;
  std::string wanted = normal_component(to_dos_name);
  if (!is_plain_short_name(wanted))
    return is_device_name(wanted) ? Error::access_denied : Error::bad_file_name;
  fs::path dir = from.host_path.parent_path();
  DirectoryCache& cache = folder_cache();
  auto names = cache.names(dir);
  if (!names.ok()) return names.error;
  const std::string& from_name = resolved.value.host_components.back();
  const NameEntry* same = names.value->find(wanted);
  if (same && same->host_name != from_name) return Error::already_exists;
  // The renamed file may take its own long stem ("long name.lzh" to
  // LONGNA~1.OLD is "long name.old") when that shows as the wanted name once
  // the old name is gone.
  std::string host_name = cache.host_name_for_new(dir, wanted, *names.value);
  // In a run the new name holds `wanted` whatever is beside it.
  if (!cache.in_run()) {
    std::vector<std::string> after;
    for (const NameEntry& name : names.value->entries()) {
      if (name.host_name != from_name && name.host_name != host_name) after.push_back(name.host_name);
    }
    after.push_back(host_name);
    if (short_names(after).back().dos_name != wanted) host_name = host_form(wanted);
  }
  if (host_name == from_name) return Error::none;
  Result<ParentDirectory> parent = parent_of(drives_, from, resolved.value.host_components);
  if (!parent.ok()) return parent.error;
  if (::renameat2(parent.value.fd(), parent.value.name(), parent.value.fd(), parent.value.sibling(host_name).c_str(),
                  RENAME_NOREPLACE) != 0) {
    return host_error(errno, parent.value);
  }
  cache_->changed();
  return Error::none;
}

// What the name is (a directory, a link to one) the opening tells.
Result<int> View::open_for_reading(std::string_view dos_path, fs::path* host_path) const {
  Result<Resolved> resolved = resolve(dos_path, false);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (!target.exists) return Error::file_not_found;
  if (host_path) *host_path = target.host_path;
  return open_host(drives_, target, resolved.value.host_components, O_RDONLY);
}

Result<int> View::open_for_writing(std::string_view dos_path, fs::path* host_path) const {
  return open_to_write(dos_path, O_TRUNC, host_path);
}

Result<int> View::open_for_appending(std::string_view dos_path) const {
  return open_to_write(dos_path, O_APPEND);
}

// A link is never written through: whatever it points at (a file outside
// the drive, another archive) is not the name the DOS program wrote to.
// O_NOFOLLOW also refuses a link put in place after the lookup.
Result<int> View::open_to_write(std::string_view dos_path, int mode, fs::path* host_path) const {
  Result<Resolved> resolved = resolve(dos_path);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (target.is_directory || target.is_link || (target.exists && target.read_only && !target.is_device)) {
    return Error::access_denied;
  }
  if (host_path) *host_path = target.host_path;
  Result<int> opened =
      open_host(drives_, target, resolved.value.host_components, O_WRONLY | O_CREAT | O_NOFOLLOW | mode, !target.exists);
  // A file there already keeps its name: the folder's names are unchanged.
  if (!target.exists) cache_->changed();
  return opened;
}

Result<int> View::create_new(std::string_view dos_path, fs::path* host_path) const {
  Result<Resolved> resolved = resolve(dos_path);
  if (!resolved.ok()) return resolved.error;
  const Location& target = resolved.value.location;
  if (target.exists) return target.is_device ? Error::access_denied : Error::already_exists;
  if (host_path) *host_path = target.host_path;
  // Taken meanwhile (a file, a folder or a link): EEXIST, already_exists.
  Result<int> opened =
      open_host(drives_, target, resolved.value.host_components, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, true);
  cache_->changed();
  return opened;
}

std::string View::volume_label(char) const { return ""; }

std::uint32_t View::volume_serial(char drive) const {
  const Drive* mapped = drives_.find(drive);
  std::uint32_t hash = 2166136261u;  // FNV-1a over the host root
  if (!mapped) return hash;
  for (unsigned char c : mapped->root.string()) {
    hash ^= c;
    hash *= 16777619u;
  }
  return hash;
}

std::uintmax_t View::bytes_free(char drive) const {
  const Drive* mapped = drives_.find(drive);
  struct statvfs info {};
  if (!mapped || ::statvfs(mapped->root.c_str(), &info) != 0) return 0;
  return static_cast<std::uintmax_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace dos
