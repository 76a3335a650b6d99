// Reading one host directory as DOS sees it: its names, their DOS names,
// and the attributes of an entry. Used by the view; no path logic here.
#pragma once

#include <fcntl.h>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "dos/dir_entry.h"
#include "dos/error.h"
#include "dos/names.h"
#include "dos/unique_fd.h"

namespace dos {

// The names of a host directory ("." and ".." left out), in the host's order.
Result<std::vector<std::string>> read_host_names(const std::filesystem::path& host_dir);

// The names of a host directory ("." and ".." left out) with their DOS
// names, sorted by host name in byte order, read and built afresh (the
// view reads them through its folder cache, which gives the same).
Result<std::vector<NameEntry>> read_names(const std::filesystem::path& host_dir);

// The attributes of one entry: a link is a file with its target's size,
// time and write permission when it resolves, else its own.
DirEntry describe_entry(const std::filesystem::path& host_dir, const NameEntry& name);

// The entry a typed component means: the one whose DOS name it is (upper
// case, a final dot dropped), else the one whose host name it is exactly.
const NameEntry* find_name(const std::vector<NameEntry>& names, std::string_view component);

// A typed component as a DOS name: upper case, a final dot dropped.
std::string normal_component(std::string_view component);

}  // namespace dos

namespace dos {

// The directory holding the last of `components` (host names below `root`),
// opened without following a link on the way, so that an operation on that
// last name cannot leave the drive's tree even if a directory was swapped
// for a link after it was looked up. A name in the root itself needs no
// opening: the root's path is followed as opening it would follow it, so
// fd() is then AT_FDCWD and the names it takes are whole paths.
class ParentDirectory {
 public:
  static Result<ParentDirectory> open(const std::filesystem::path& root,
                                      const std::vector<std::string>& components);
  int fd() const { return fd_ ? fd_.get() : AT_FDCWD; }
  const char* name() const { return name_.c_str(); }  // the last component, as fd() takes it
  // Another name of the same directory, as fd() takes it.
  std::string sibling(const std::string& host_name) const;
  // After a call on a name of it failed with ENOENT: whether the directory
  // itself is missing.
  bool directory_missing() const;

 private:
  UniqueFd fd_;
  std::string name_;
  std::filesystem::path root_;  // a name in the root: the root
};

}  // namespace dos
