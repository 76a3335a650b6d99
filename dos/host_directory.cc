/*
 * Lists a host directory with its DOS names, describes and finds entries in it, and opens the
 * folder that holds the last component of a path. A listing is read raw, sorted and then given
 * short names, and a lookup works on that finished list. A ParentDirectory has two forms: a
 * descriptor with a bare name, or no descriptor with a whole path for a name in the root. Deeper
 * paths try a single openat2 first and fall back to a walk from folder to folder, which also
 * supplies the error to report.
 */
#include "dos/host_directory.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "dos/code_page.h"

namespace dos {

namespace fs = std::filesystem;

Result<std::vector<std::string>> read_host_names(const fs::path& host_dir) {
  std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(host_dir.c_str()), ::closedir);
  if (!dir) return errno == ENOENT ? Error::path_not_found : from_errno(errno);
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only a failure sets errno. It is
  // cleared before each call, since the work in between may change it.
  errno = 0;
  while (dirent* entry = ::readdir(dir.get())) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  if (errno != 0) return from_errno(errno);
  return names;
}

Result<std::vector<NameEntry>> read_names(const fs::path& host_dir) {
  Result<std::vector<std::string>> names = read_host_names(host_dir);
  if (!names.ok()) return names.error;
  // readdir promises no order, so sorting gives short_names the same input for the same set of
  // names.
  std::sort(names.value.begin(), names.value.end());
  return short_names(names.value);
}

DirEntry describe_entry(const fs::path& host_dir, const NameEntry& name) {
  DirEntry entry;
  entry.dos_name = name.dos_name;
  entry.host_name = name.host_name;
  fs::path path = host_dir / name.host_name;
  struct stat own {};
  // An entry that has gone since the listing still comes back, with its names alone filled in.
  if (::lstat(path.c_str(), &own) != 0) return entry;
  struct stat shown = own;
  if (S_ISLNK(own.st_mode)) {
    entry.is_link = true;
    struct stat target {};
    if (::stat(path.c_str(), &target) == 0)
      shown = target;
    else
      shown.st_mode = S_IFREG | 0666;  // a dangling link is a writable file
  }
  // The type comes from the link itself, so a link to a folder is no directory here, and its size
  // is 0 because the target is not a regular file.
  entry.is_directory = S_ISDIR(own.st_mode);
  // Only the owner's write bit counts, whoever runs the program: 0444 is read-only, 0644 is not.
  entry.read_only = (shown.st_mode & S_IWUSR) == 0;
  entry.size = S_ISREG(shown.st_mode) ? static_cast<std::uintmax_t>(shown.st_size) : 0;
  entry.modified = shown.st_mtime;
  return entry;
}

std::string normal_component(std::string_view component) {
  std::string name = dos_upper(component);
  // One dot at most is dropped: "readme." gives "README", and "a.." gives "A.".
  if (!name.empty() && name.back() == '.' && name != "." && name != "..") name.pop_back();
  return name;
}

// Every DOS name is tried before any host name, so an entry's DOS name wins over another entry's
// equal host name. The result points into `names` and is valid only while that vector stays
// unchanged.
const NameEntry* find_name(const std::vector<NameEntry>& names, std::string_view component) {
  std::string wanted = normal_component(component);
  for (const NameEntry& name : names) {
    if (name.dos_name == wanted) return &name;
  }
  for (const NameEntry& name : names) {
    if (name.host_name == component) return &name;
  }
  return nullptr;
}

}  // namespace dos

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace dos {

namespace {

// Cleared once the kernel turns openat2 down (too old, or filtered out).
std::atomic<bool> g_openat2_works{true};

// The folder at `path`, opened in one call with no link anywhere on the
// way; -1 when that fails for any reason, the walk by folders then tells.
int open_without_links(const fs::path& path) {
  if (!g_openat2_works.load(std::memory_order_relaxed)) return -1;
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  const long fd = ::syscall(SYS_openat2, AT_FDCWD, path.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  // These errors are taken as a refusal of the call itself and switch it off for the whole
  // process. Others, such as ENOENT or ELOOP, concern this path alone.
  if (errno == ENOSYS || errno == EPERM || errno == E2BIG) g_openat2_works.store(false, std::memory_order_relaxed);
  return -1;
}

}  // namespace

Result<ParentDirectory> ParentDirectory::open(const fs::path& root,
                                              const std::vector<std::string>& components) {
  if (components.empty()) return Error::access_denied;  // a root has no parent
  ParentDirectory parent;
  parent.name_ = components.back();
  // With no link anywhere on the way (a drive's root is canonical) the
  // folder is opened at once; else folder by folder, the root as it is.
  const auto plain = [](const std::string& name) {
    // A joined path would read these names differently: one starting with a slash would replace
    // the root, and ".." would climb.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
  };
  // Nothing is opened, so a missing root shows only when the name is used; directory_missing then
  // tells which of the two is absent.
  if (components.size() == 1 && plain(components[0])) {
    parent.root_ = root;
    parent.name_ = (root / components[0]).string();
    return parent;
  }
  if (components.size() > 1 && std::all_of(components.begin(), components.end() - 1, plain)) {
    fs::path path = root;
    for (std::size_t i = 0; i + 1 < components.size(); ++i) path /= components[i];
    parent.fd_.reset(open_without_links(path));
    if (parent.fd_) return parent;
  }
  parent.fd_.reset(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!parent.fd_) return errno == ENOENT ? Error::path_not_found : from_errno(errno);
  // The last component is left out: for A, B, C this opens A, then B from A, and C stays in name_.
  // A link on the way fails under O_NOFOLLOW and is reported as path not found.
  for (std::size_t i = 0; i + 1 < components.size(); ++i) {
    int next =
        ::openat(parent.fd_.get(), components[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      bool missing = errno == ENOENT || errno == ENOTDIR || errno == ELOOP;
      return missing ? Error::path_not_found : from_errno(errno);
    }
    parent.fd_.reset(next);
  }
  return parent;
}

std::string ParentDirectory::sibling(const std::string& host_name) const {
  return fd_ ? host_name : (root_ / host_name).string();
}

// A folder held by descriptor was found when it was opened, so only the root is looked at. A
// failing stat overwrites errno.
bool ParentDirectory::directory_missing() const {
  struct stat info {};
  return !fd_ && ::stat(root_.c_str(), &info) != 0;
}


}  // namespace dos
