#include "tools/pkzip/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "dos/error.h"
#include "dos/names.h"
#include "tools/pkzip/beneath.h"
#include "tools/interruption.h"
#include "tools/printable_name.h"

namespace pkzip {
namespace {

constexpr std::size_t kMostFolders = 256;

struct Walker {
  int root_fd;
  const WalkOptions& options;
  std::string pattern;  // upper case
  WalkResult result;
  std::set<std::string> names_taken;  // without -p two files may share a name
  std::size_t depth = 0;               // of the folder being walked, below the root

  // Reads the names of one folder; false (and result.error set) on failure.
  bool read_names(int dir_fd, const std::string& shown, std::vector<std::string>& names) {
    const int copy = ::dup(dir_fd);
    DIR* dir = copy >= 0 ? ::fdopendir(copy) : nullptr;
    if (dir == nullptr) {
      if (copy >= 0) ::close(copy);
      result.error = "Cannot read folder " + shown + ": " + std::string(dos::message(dos::from_errno(errno)));
      return false;
    }
    // The copy shares the descriptor's position: start from the first name
    // even when the folder was read before.
    ::rewinddir(dir);
    errno = 0;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..") names.push_back(name);
    }
    const int read_error = errno;
    ::closedir(dir);
    if (read_error != 0) {
      result.error = "Cannot read folder " + shown + ": " + std::string(dos::message(dos::from_errno(read_error)));
      return false;
    }
    std::sort(names.begin(), names.end());
    return true;
  }

  std::string archive_name(const std::string& relative, const std::string& host_name) const {
    return options.keep_paths ? relative : host_name;
  }

  void skip(const std::string& relative, const char* why) {
    result.skipped.push_back("Skipped: " + tools::printable_host_name(relative) + " (" + why + ")");
  }

  // Walks one folder; returns whether it stored anything below it.
  bool walk(int dir_fd, const std::string& prefix) {
    if (tools::termination_requested()) {
      result.error = "Interrupted";
      return false;
    }
    std::vector<std::string> names;
    if (!read_names(dir_fd, prefix.empty() ? "." : tools::printable_host_name(prefix), names)) return false;
    const std::vector<dos::NameEntry> dos_names = dos::short_names(names);
    bool stored_any = false;
    for (const dos::NameEntry& name : dos_names) {
      if (!result.error.empty()) return stored_any;
      const std::string relative = prefix + name.host_name;
      struct stat st {};
      if (::fstatat(dir_fd, name.host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) continue;  // gone since the folder was read
        result.error = "Cannot read " + tools::printable_host_name(relative) + ": " +
                       std::string(dos::message(dos::from_errno(errno)));
        return stored_any;
      }
      const bool matches = dos::matches_pattern(pattern, dos::to_upper_ascii(name.dos_name));
      if (name.host_name.find('\\') != std::string::npos) {
        // A DOS reader takes a backslash for a folder separator: a file
        // named ..\..\X.BAT, stored as it is, would climb out of the folder
        // it is unpacked in.
        if (matches || (S_ISDIR(st.st_mode) && options.recurse)) skip(relative, "a backslash in the name");
      } else if (S_ISLNK(st.st_mode)) {
        if (matches) stored_any |= add_link(dir_fd, relative, name.host_name, st);
      } else if (S_ISDIR(st.st_mode)) {
        if (options.recurse) stored_any |= walk_folder(dir_fd, name.host_name, relative, st, matches);
      } else if (!S_ISREG(st.st_mode)) {
        if (matches) skip(relative, "not a regular file");
      } else if (matches && !(st.st_dev == options.skip_device && st.st_ino == options.skip_inode)) {
        stored_any |= add_file(relative, name.host_name, st);
      }
    }
    return stored_any;
  }

  bool walk_folder(int parent_fd, const std::string& host_name, const std::string& relative,
                   const struct stat& st, bool matches) {
    // Each level holds a descriptor and a stack frame: a tree thousands of
    // folders deep would exhaust them. No real tree is that deep.
    if (depth >= kMostFolders) {
      skip(relative, "folders nested too deep");
      return false;
    }
    const int fd = ::openat(parent_fd, host_name.c_str(),
                            O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
      result.error = "Cannot read folder " + tools::printable_host_name(relative) + ": " +
                     std::string(dos::message(dos::from_errno(errno)));
      return false;
    }
    UniqueFd folder(fd);
    // The folder's entry goes before its contents; it is kept when its name
    // matches or when something below it is stored.
    const std::size_t position = result.entries.size();
    PackEntry entry;
    entry.root_fd = root_fd;
    entry.name = relative + "/";
    entry.host_relative = relative;
    entry.is_directory = true;
    entry.modified = st.st_mtime;
    entry.mode = st.st_mode & 07777;
    ++depth;
    const bool stored_below = walk(folder.get(), relative + "/");
    --depth;
    if (options.keep_paths && (matches || stored_below)) {
      result.entries.insert(result.entries.begin() + static_cast<std::ptrdiff_t>(position),
                            std::move(entry));
      return true;
    }
    return stored_below;
  }

  bool add_file(const std::string& relative, const std::string& host_name, const struct stat& st) {
    PackEntry entry;
    if (!take_name(relative, host_name, st, entry)) return false;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    result.entries.push_back(std::move(entry));
    return true;
  }

  // A link is stored as Info-ZIP stores it: its target as the data. The
  // target is read, never followed, and kept as it is, even when absolute
  // or climbing out: the reader that unpacks the archive decides.
  bool add_link(int dir_fd, const std::string& relative, const std::string& host_name,
                const struct stat& st) {
    std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 0) + 1, '\0');
    const ssize_t length = ::readlinkat(dir_fd, host_name.c_str(), target.data(), target.size());
    if (length < 0 || static_cast<std::size_t>(length) >= target.size()) {
      skip(relative, "the link cannot be read");
      return false;
    }
    target.resize(static_cast<std::size_t>(length));
    PackEntry entry;
    if (!take_name(relative, host_name, st, entry)) return false;
    entry.is_link = true;
    entry.link_target = std::move(target);
    entry.size = entry.link_target.size();
    result.entries.push_back(std::move(entry));
    return true;
  }

  bool take_name(const std::string& relative, const std::string& host_name, const struct stat& st,
                 PackEntry& entry) {
    entry.root_fd = root_fd;
    entry.name = archive_name(relative, host_name);
    if (!names_taken.insert(entry.name).second) {
      skip(relative, "another file already has that name in the archive");
      return false;
    }
    entry.host_relative = relative;
    entry.modified = st.st_mtime;
    entry.mode = st.st_mode & 07777;
    return true;
  }
};

}  // namespace

WalkResult walk_tree(int root_fd, const WalkOptions& options) {
  Walker walker{root_fd, options, dos::to_upper_ascii(options.pattern), {}, {}};
  walker.walk(root_fd, "");
  if (!walker.result.error.empty()) walker.result.entries.clear();
  return std::move(walker.result);
}

}  // namespace pkzip
