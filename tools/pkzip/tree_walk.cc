#include "tools/pkzip/tree_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <utility>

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
  bool holding = true;                 // files are kept open (until descriptors run short)
  std::vector<char> dents{};           // what the folder being read gives, a buffer at a time

  // Reads the names of one folder and their types as the folder gives them
  // (DT_UNKNOWN where it does not), sorted by name; false (and result.error
  // set) on failure. `rewind`: the folder may have been read before.
  bool read_names(int dir_fd, const std::string& shown, bool rewind, std::vector<std::string>& names,
                  std::vector<unsigned char>& types) {
    std::vector<std::pair<std::string, unsigned char>> listed;
    if (dents.empty()) dents.resize(32768);
    char* const buffer = dents.data();
    int read_error = rewind && ::lseek(dir_fd, 0, SEEK_SET) < 0 ? errno : 0;
    while (read_error == 0) {
      const long got = ::syscall(SYS_getdents64, dir_fd, buffer, dents.size());
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) read_error = errno;
      if (got <= 0) break;
      for (long at = 0; at < got;) {
        const auto* entry = reinterpret_cast<const dirent64*>(buffer + at);
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..") listed.emplace_back(std::string(name), entry->d_type);
        at += entry->d_reclen;
      }
    }
    if (read_error != 0) {
      result.error = "Cannot read folder " + shown + ": " + std::string(dos::message(dos::from_errno(read_error)));
      return false;
    }
    std::sort(listed.begin(), listed.end());
    for (auto& [name, type] : listed) {
      names.push_back(std::move(name));
      types.push_back(type);
    }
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
    std::vector<unsigned char> types;
    if (!read_names(dir_fd, prefix.empty() ? "." : tools::printable_host_name(prefix), prefix.empty(), names,
                    types)) {
      return false;
    }
    const std::vector<dos::NameEntry> dos_names = dos::short_names(names);
    bool stored_any = false;
    for (std::size_t i = 0; i < dos_names.size(); ++i) {
      if (!result.error.empty()) return stored_any;
      const dos::NameEntry& name = dos_names[i];
      const bool matches = dos::matches_pattern(pattern, dos::to_upper_ascii(name.dos_name));
      const bool plain = name.host_name.find('\\') == std::string::npos;
      // What the folder says of its names spares looking at those the walk
      // leaves out, and a file to pack is opened once, here.
      if (plain && types[i] == DT_REG && !matches) continue;
      if (plain && types[i] == DT_DIR && !options.recurse) continue;
      if (plain && types[i] == DT_REG && open_files_left()) {
        const std::optional<bool> added = add_open_file(dir_fd, prefix + name.host_name, name.host_name);
        if (added) {
          stored_any |= *added;
          continue;
        }
      }
      stored_any |= add_listed(dir_fd, prefix + name.host_name, name.host_name, matches);
    }
    return stored_any;
  }

  // Looks at one name of the folder and takes it as what it is now.
  bool add_listed(int dir_fd, const std::string& relative, const std::string& host_name, bool matches) {
    struct stat st {};
    if (::fstatat(dir_fd, host_name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno == ENOENT) return false;  // gone since the folder was read
      result.error = "Cannot read " + tools::printable_host_name(relative) + ": " +
                     std::string(dos::message(dos::from_errno(errno)));
      return false;
    }
    return add_stated(dir_fd, relative, host_name, st, matches);
  }

  bool add_stated(int dir_fd, const std::string& relative, const std::string& host_name, const struct stat& st,
                  bool matches) {
    if (host_name.find('\\') != std::string::npos) {
      // A DOS reader takes a backslash for a folder separator: a file
      // named ..\..\X.BAT, stored as it is, would climb out of the folder
      // it is unpacked in.
      if (matches || (S_ISDIR(st.st_mode) && options.recurse)) skip(relative, "a backslash in the name");
    } else if (S_ISLNK(st.st_mode)) {
      if (matches) return add_link(dir_fd, relative, host_name, st);
    } else if (S_ISDIR(st.st_mode)) {
      if (options.recurse) return walk_folder(dir_fd, host_name, relative, st, matches);
    } else if (!S_ISREG(st.st_mode)) {
      if (matches) skip(relative, "not a regular file");
    } else if (matches && !is_skipped_file(st)) {
      return add_file(relative, host_name, st, -1);
    }
    return false;
  }

  bool is_skipped_file(const struct stat& st) const {
    return st.st_dev == options.skip_device && st.st_ino == options.skip_inode;
  }

  bool open_files_left() const { return holding && result.open_files.size() < kMostOpenFiles; }

  // A regular file that matches, opened and looked at through its
  // descriptor, kept open for the packer to read. Nothing when it cannot be
  // opened: it is then looked at by its name, as any other.
  std::optional<bool> add_open_file(int dir_fd, const std::string& relative, const std::string& host_name) {
    // O_NONBLOCK: a fifo swapped in since the folder was read must not hang the open.
    UniqueFd file(::openat(dir_fd, host_name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!file.valid()) {
      if (errno == ENOENT) return false;  // gone since the folder was read
      if (errno == EMFILE || errno == ENFILE) holding = false;
      return std::nullopt;
    }
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return std::nullopt;
    if (!S_ISREG(st.st_mode)) return add_stated(dir_fd, relative, host_name, st, true);
    if (is_skipped_file(st)) return false;
    const int fd = file.get();
    if (!add_file(relative, host_name, st, fd)) return false;
    result.open_files.push_back(std::move(file));
    return true;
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

  bool add_file(const std::string& relative, const std::string& host_name, const struct stat& st, int fd) {
    PackEntry entry;
    if (!take_name(relative, host_name, st, entry)) return false;
    entry.size = static_cast<std::uint64_t>(st.st_size);
    entry.fd = fd;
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
  if (!walker.result.error.empty()) {
    walker.result.entries.clear();
    walker.result.open_files.clear();
  }
  return std::move(walker.result);
}

}  // namespace pkzip
