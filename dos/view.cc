/*
 * Translates DOS paths to host paths and back, and lists host folders by their DOS names.
 * resolve() splits a path, has resolve_directory() walk its folders from the drive's root or
 * current directory, and looks the last name up in the folder reached; locate(), locate_name() and
 * change_directory() all go through it. Current directories are stored as host names below each
 * drive's root, and their DOS names are worked out when needed. The current drive's record has to
 * agree with the process's working directory, so change_drive() and change_directory() call chdir
 * before they record a move.
 */
#include "dos/view.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "dos/directory_cache.h"
#include "dos/host_directory.h"
#include "dos/names.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

// A DOS path taken apart: drive letter (0 when none), rooted or relative,
// and its components; a final separator leaves an empty last component out.
struct PathParts {
  char drive = 0;
  bool from_root = false;
  bool ends_in_separator = false;  // "C:\ARC\": the last component is a directory
  std::vector<std::string_view> components;
};

// The components are views into the caller's text, which must outlive them. "d:arc//x.txt" gives
// drive D, not rooted, with the components "arc" and "x.txt"; the doubled separator adds no empty
// one.
PathParts split_path(std::string_view path) {
  PathParts parts;
  if (path.size() >= 2 && path[1] == ':') {
    parts.drive = to_upper_ascii(path[0]);
    path.remove_prefix(2);
  }
  if (!path.empty() && is_separator(path.front())) parts.from_root = true;
  // A lone "\" sets both flags and leaves no component.
  parts.ends_in_separator = !path.empty() && is_separator(path.back());
  while (!path.empty()) {
    std::size_t end = 0;
    while (end < path.size() && !is_separator(path[end])) ++end;
    if (end > 0) parts.components.push_back(path.substr(0, end));
    path.remove_prefix(end < path.size() ? end + 1 : end);
  }
  return parts;
}

fs::path host_path_of(const Drive& drive, const std::vector<std::string>& components) {
  fs::path path = drive.root;
  for (const std::string& name : components) path /= name;
  return path;
}

// Only a root ends in a separator: no names give "C:\", two give "C:\A\B". Code that appends a
// name has to allow for both forms.
std::string dos_path_of(char drive, const std::vector<std::string>& dos_names) {
  std::string path(1, drive);
  path += ":\\";
  for (std::size_t i = 0; i < dos_names.size(); ++i) {
    if (i > 0) path += '\\';
    path += dos_names[i];
  }
  return path;
}

// The DOS names of the directories on the way from a drive root down to
// `components`; a name that can no longer be read shows upper-cased.
std::vector<std::string> dos_names_along(DirectoryCache& cache, const Drive& drive,
                                         const std::vector<std::string>& components) {
  std::vector<std::string> dos_names;
  fs::path dir = drive.root;
  for (const std::string& host : components) {
    // A name is pushed for each component, found or not, so the result is as long as `components`.
    // resolve_directory() removes from both lists together and relies on that.
    std::string shown = dos_letters(host);
    auto names = cache.names(dir);
    if (names.ok()) {
      if (const NameEntry* name = names.value->find_host(host)) shown = name->dos_name;
    }
    dos_names.push_back(shown);
    dir /= host;
  }
  return dos_names;
}

bool is_dots(std::string_view component) { return component == "." || component == ".."; }

// Components below `root` of a canonical path that `root` holds.
std::vector<std::string> components_below(const fs::path& root, const fs::path& path) {
  std::vector<std::string> components;
  for (const fs::path& part : path.lexically_relative(root)) {
    // The root relative to itself is ".", which is dropped, so a root gives an empty list. With
    // root /srv/dos, /srv/dos/arc/new gives "arc" and "new".
    if (part != "." && !part.empty()) components.push_back(part.string());
  }
  return components;
}

// The canonical path of directory `dir`. A command's directory is the one
// the process stands in: the kernel's path of that is one getcwd, where
// resolving the path asks for every component's link.
fs::path canonical_directory(const fs::path& dir, std::error_code& error) {
  if (dir.is_absolute()) {
    // The kernel's path of the working directory holds no link: `dir`,
    // spelt the same, is canonical.
    fs::path cwd = fs::current_path(error);
    if (!error && cwd == dir) return cwd;
    struct stat named {};
    struct stat here {};
    // The same device and inode under another spelling, as when `dir` leads through a link to the
    // working directory: the kernel's path then serves for `dir`.
    if (!error && cwd.is_absolute() && ::stat(dir.c_str(), &named) == 0 && ::stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino)
      return cwd;
  }
  error.clear();
  return fs::canonical(dir, error);
}

}  // namespace

Result<View> View::create(DriveMap drives, const fs::path& host_cwd, DirectoryCache& cache,
                          bool cwd_canonical) {
  std::error_code error;
  fs::path cwd = cwd_canonical ? host_cwd : canonical_directory(host_cwd, error);
  // A directory that cannot be resolved in full is resolved as far as it exists, and failing that
  // taken as it was given; whether a drive holds it is decided afterwards.
  if (error) {
    error.clear();
    cwd = fs::weakly_canonical(host_cwd, error);
  }
  if (error) cwd = host_cwd;
  const Drive* drive = drives.drive_of(cwd);
  if (!drive) return Error::invalid_drive;
  View view;
  view.cache_ = &cache;
  view.current_drive_ = drive->letter;
  view.current_dirs_[drive->letter] = components_below(drive->root, cwd);
  // Moved last, because `drive` was obtained from `drives` and is read just above.
  view.drives_ = std::move(drives);
  return view;
}

std::optional<View> View::from_environment(DirectoryCache& cache, std::string& problem) {
  std::error_code error;
  fs::path cwd = fs::current_path(error);
  if (error) {
    problem = "the working directory cannot be read: " + error.message();
    return std::nullopt;
  }
  std::optional<DriveMap> drives = DriveMap::from_environment(cwd, problem);
  if (!drives) return std::nullopt;
  // Taken now for the message below, since create() is given the map itself.
  std::string described = drives->describe();
  Result<View> view = create(std::move(*drives), cwd, cache, cwd.is_absolute());
  if (!view.ok()) {
    problem = "the working directory " + cwd.string() + " is on no drive of VORNALE_DRIVES (" +
              described + ")";
    return std::nullopt;
  }
  return std::move(view.value);
}

DirectoryCache& View::folder_cache() const { return *cache_; }

std::string View::current_directory() const { return current_directory(current_drive_); }

std::string View::current_directory(char drive) const {
  drive = to_upper_ascii(drive);
  const Drive* mapped = drives_.find(drive);
  // An unmapped drive is answered as if it stood at its root, not with an error.
  if (!mapped) return std::string(1, drive) + ":\\";
  auto it = current_dirs_.find(drive);
  // A drive without a record has not been moved from its root.
  if (it == current_dirs_.end()) return dos_path_of(drive, {});
  return dos_path_of(drive, dos_names_along(folder_cache(), *mapped, it->second));
}

fs::path View::host_current_directory() const {
  const Drive* drive = drives_.find(current_drive_);
  if (!drive) return fs::path("/");
  auto it = current_dirs_.find(current_drive_);
  return host_path_of(*drive, it == current_dirs_.end() ? std::vector<std::string>() : it->second);
}

std::optional<std::string> View::dos_path_of_host(const fs::path& host_path) const {
  const Drive* drive = drives_.drive_of(host_path);
  if (!drive) return std::nullopt;
  // The last component may be a file: its name is looked up in the folder that holds it, as for
  // the folders above.
  return dos_path_of(drive->letter,
                     dos_names_along(folder_cache(), *drive, components_below(drive->root, host_path)));
}

// Changes the record only and calls no chdir. Both checks come before the first assignment, so a
// failure leaves the view as it was.
Error View::follow_host_directory(const fs::path& host_dir) {
  std::error_code error;
  fs::path dir = canonical_directory(host_dir, error);
  if (error) return Error::path_not_found;
  const Drive* drive = drives_.drive_of(dir);
  if (!drive) return Error::invalid_drive;
  current_drive_ = drive->letter;
  current_dirs_[drive->letter] = components_below(drive->root, dir);
  return Error::none;
}

namespace {

// chdir, with a missing directory as DOS names it.
Error enter(const fs::path& dir) {
  if (::chdir(dir.c_str()) == 0) return Error::none;
  return errno == ENOENT ? Error::path_not_found : from_errno(errno);
}

}  // namespace

Error View::change_drive(char drive) {
  drive = to_upper_ascii(drive);
  const Drive* mapped = drives_.find(drive);
  if (!mapped) return Error::invalid_drive;
  // A drive not visited before gets an empty record here, which stands for its root.
  std::vector<std::string>& components = current_dirs_[drive];
  Error error = enter(host_path_of(*mapped, components));
  // Any failure to enter leads to the root, not just a missing folder. If the root fails as well,
  // the first error is returned, and the current drive and its recorded directory stay unchanged.
  if (error != Error::none) {
    // The drive's current directory went away underneath: its root then.
    if (enter(mapped->root) != Error::none) return error;
    components.clear();
  }
  current_drive_ = drive;
  return Error::none;
}

// The process's working directory moves first, so that a directory the host
// will not enter leaves everything as it was.
Error View::change_directory(std::string_view dos_path) {
  Result<Resolved> target = resolve(dos_path);
  // A name that DOS cannot hold cannot be a directory either, so it is reported as a missing one.
  if (!target.ok())
    return target.error == Error::bad_file_name ? Error::path_not_found : target.error;
  const Location& location = target.value.location;
  if (!location.exists || !location.is_directory) return Error::path_not_found;
  // For another drive only the record changes: "D:\ARC" given while C is current leaves the
  // process where it is, and change_drive() enters the folder later.
  if (location.drive == current_drive_) {
    if (Error error = enter(location.host_path); error != Error::none) return error;
  }
  current_dirs_[location.drive] = target.value.host_components;
  return Error::none;
}

// Walks the directory part of a path: every component must be a directory
// (never a link) of the DOS view; ".." at a root stays there.
Result<View::Resolved> View::resolve_directory(
    char drive, bool from_root, const std::vector<std::string_view>& components) const {
  const Drive* mapped = drives_.find(drive);
  if (!mapped) return Error::invalid_drive;
  Resolved walk;
  if (!from_root) {
    auto it = current_dirs_.find(drive);
    if (it != current_dirs_.end()) walk.host_components = it->second;
  }
  DirectoryCache& cache = folder_cache();
  // Runs parallel to walk.host_components: each step down adds to both lists and each ".." takes
  // from both, so the DOS path and the host path built at the end name the same folder.
  std::vector<std::string> dos_names = dos_names_along(cache, *mapped, walk.host_components);
  for (std::string_view component : components) {
    if (component == ".") continue;
    if (component == "..") {
      if (!walk.host_components.empty()) {
        walk.host_components.pop_back();
        dos_names.pop_back();
      }
      continue;
    }
    fs::path dir = host_path_of(*mapped, walk.host_components);
    auto names = cache.names(dir);
    // For the cache the folder itself was not found; for the caller that is a missing directory on
    // the way. The listing methods below translate the error likewise.
    if (!names.ok())
      return names.error == Error::file_not_found ? Error::path_not_found : names.error;
    const NameEntry* found = names.value->find(component);
    // A device name is refused even when a host folder bears it, so no path leads through such a
    // folder.
    if (!found || is_device_name(normal_component(component))) return Error::path_not_found;
    DirEntry entry = describe_entry(dir, *found);
    if (!entry.is_directory) return Error::path_not_found;
    walk.host_components.push_back(found->host_name);
    dos_names.push_back(found->dos_name);
  }
  Location& location = walk.location;
  location.drive = drive;
  location.dos_path = dos_path_of(drive, dos_names);
  location.host_path = host_path_of(*mapped, walk.host_components);
  // With no names to look up, as for "C:\" or an empty path, these are set without asking the host
  // about the directory itself.
  location.exists = true;
  location.is_directory = true;
  return walk;
}

Result<View::Resolved> View::resolve(std::string_view dos_path, bool described) const {
  DirectoryCache::Moment moment(folder_cache());
  PathParts parts = split_path(dos_path);
  char drive = parts.drive ? parts.drive : current_drive_;
  if (!drives_.find(drive)) return Error::invalid_drive;

  // A path ending in a name: walk to its directory, then look the name up.
  bool names_entry =
      !parts.components.empty() && !is_dots(parts.components.back()) && !parts.ends_in_separator;
  std::string_view last;
  // "ARC\X.TXT" walks ARC as a directory and keeps X.TXT back, because only the last name may be
  // missing or a file.
  if (names_entry) {
    last = parts.components.back();
    parts.components.pop_back();
  }
  Result<Resolved> walk = resolve_directory(drive, parts.from_root, parts.components);
  // For "", "C:", "ARC\" or "..", each component was walked as a directory and the result is
  // complete.
  if (!walk.ok() || !names_entry) return walk;

  // Both references point into `walk`, so what is set through them below goes out with `return
  // walk`.
  Resolved& resolved = walk.value;
  Location& location = resolved.location;
  std::string prefix = location.dos_path;
  // A root's path already ends in a separator: "C:\" stays as it is, "C:\ARC" gets one.
  if (prefix.back() != '\\') prefix += '\\';
  std::string wanted = normal_component(last);

  // Tested before the folder's names, so a host file named like a device is not reached. The
  // folder was walked first, so a device in a missing folder is still path_not_found.
  // host_components is left naming the folder.
  if (is_device_name(wanted)) {
    location.dos_path = prefix + wanted;
    location.host_path = "/dev/null";
    location.exists = true;
    location.is_directory = false;
    location.is_device = true;
    return walk;
  }

  fs::path dir = location.host_path;
  DirectoryCache& cache = folder_cache();
  auto names = cache.names(dir);
  if (!names.ok())
    return names.error == Error::file_not_found ? Error::path_not_found : names.error;
  // Looked up as typed, not in the form of `wanted`, because a component may also match a host
  // name.
  if (const NameEntry* found = names.value->find(last)) {
    DirEntry entry;
    // Skipped for locate_name(): `entry` then keeps its defaults and says nothing about the host
    // file.
    if (described) entry = describe_entry(dir, *found);
    location.dos_path = prefix + found->dos_name;
    location.host_path = dir / found->host_name;
    location.exists = true;
    location.is_directory = entry.is_directory;
    location.is_link = entry.is_link;
    location.read_only = entry.read_only;
    resolved.host_components.push_back(found->host_name);
    return walk;
  }
  // Only a name that was not found has to be plain 8.3; an existing file was already accepted
  // above by its host name.
  if (!is_plain_short_name(wanted)) return Error::bad_file_name;
  std::string host_name = cache.host_name_for_new(dir, wanted, *names.value);
  location.dos_path = prefix + wanted;
  location.host_path = dir / host_name;
  // resolve_directory() set both flags for the folder; they must be cleared now that the location
  // names something new in it.
  location.exists = false;
  location.is_directory = false;
  resolved.host_components.push_back(host_name);
  return walk;
}

Result<Location> View::locate(std::string_view dos_path) const {
  Result<Resolved> resolved = resolve(dos_path);
  if (!resolved.ok()) return resolved.error;
  return resolved.value.location;
}

Result<Location> View::locate_name(std::string_view dos_path) const {
  Result<Resolved> resolved = resolve(dos_path, false);
  if (!resolved.ok()) return resolved.error;
  return resolved.value.location;
}

Result<std::shared_ptr<const NameTable>> View::folder_names(const fs::path& host_dir) const {
  return folder_cache().names(host_dir);
}

Result<std::vector<DirEntry>> View::list_directory(const fs::path& host_dir) const {
  return list_matching(host_dir, "*.*");
}

namespace {

// Gives `take` each name of `names` that `pattern` matches, in order, until
// it returns false.
template <typename Take>
void each_match(const NameTable& names, std::string_view pattern, Take take) {
  const bool everything = pattern == "*.*";
  const DosPattern wanted(pattern);
  // A pattern whose stem starts without a wildcard ("VORNALE.K??") looks at
  // the names that start so only, in a folder of any size.
  const std::string start = everything ? std::string() : wanted.literal_start();
  if (!start.empty()) {
    // The prefix only narrows the choice, so each name is still matched against the whole pattern.
    // When the table returns no list, the scan below goes through all entries.
    if (std::optional<std::vector<NameEntry>> some = names.with_dos_prefix(start)) {
      for (const NameEntry& name : *some) {
        if (wanted.matches(name.dos_name) && !take(name)) return;
      }
      return;
    }
  }
  for (const NameEntry& name : names.entries()) {
    // For "*.*" the match is skipped and each name is taken, whether or not it has an extension.
    if ((everything || wanted.matches(name.dos_name)) && !take(name)) return;
  }
}

}  // namespace

// Names first: only the entries that match are asked about on the host.
Result<std::vector<DirEntry>> View::list_matching(const fs::path& host_dir,
                                                  std::string_view pattern) const {
  auto names = folder_cache().names(host_dir);
  if (!names.ok())
    return names.error == Error::file_not_found ? Error::path_not_found : names.error;
  std::vector<DirEntry> entries;
  // Only for "*.*" is the size of the table also the size of the result.
  if (pattern == "*.*") entries.reserve(names.value->size());
  each_match(*names.value, pattern, [&](const NameEntry& name) {
    entries.push_back(describe_entry(host_dir, name));
    return true;
  });
  return entries;
}

Result<bool> View::file_matching(const fs::path& host_dir, std::string_view pattern) const {
  auto names = folder_cache().names(host_dir);
  if (!names.ok())
    return names.error == Error::file_not_found ? Error::path_not_found : names.error;
  bool found = false;
  each_match(*names.value, pattern, [&](const NameEntry& name) {
    // Holds the answer for the name just looked at. With a folder first and a file second it is
    // false, then true, and returning false ends the search there; if only folders match, it stays
    // false.
    found = !describe_entry(host_dir, name).is_directory;
    return !found;
  });
  return found;
}

Result<std::optional<DirEntry>> View::entry_named(const fs::path& host_dir,
                                                  std::string_view dos_name) const {
  auto names = folder_cache().names(host_dir);
  if (!names.ok())
    return names.error == Error::file_not_found ? Error::path_not_found : names.error;
  const NameEntry* found = names.value->find_dos(dos_name);
  // An empty optional is a success: the folder was read and holds no such name. An error means
  // that its names could not be had.
  if (!found) return std::optional<DirEntry>();
  return std::optional<DirEntry>(describe_entry(host_dir, *found));
}

}  // namespace dos
