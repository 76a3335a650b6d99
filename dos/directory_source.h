// What the folder cache (dos/directory_cache.h) asks the host: a folder's
// identity and names, and the notices of what changes in it. The host's own
// source is dos/host_directory_source.h; tests give a fake one.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "dos/error.h"
#include "dos/identity.h"

namespace dos {

// Which directory a path names now, and whether its file system lets it be
// watched.
struct DirectoryId {
  ObjectId object;
  bool local = false;  // on a file system only this machine changes
  bool operator==(const DirectoryId&) const = default;
};

// A change in a watched directory, as the host reports it.
struct DirectoryNotice {
  int watch = -1;
  std::string name;   // a name that may have come or gone
  bool gone = false;  // the watch ended instead
  // What became of the name, when the notice tells it alone (made, or
  // removed); a rename or an exchange does not, and the host is asked.
  enum class Change { unknown, made, removed };
  Change change = Change::unknown;
};

// What the cache asks the host; tests give a fake one.
class DirectorySource {
 public:
  virtual ~DirectorySource() = default;
  // Starts queueing a notice of every name created in or removed from `dir`
  // from now on; -1 when the host cannot.
  virtual int watch(const std::filesystem::path&) { return -1; }
  // The same, only when `dir` is a directory and not a link to one; its
  // watch is the one watch() gives it.
  virtual int watch_unfollowed(const std::filesystem::path&) { return -1; }
  virtual void unwatch(int) {}
  // Appends the notices queued since the last call. False when some may
  // have been lost: every watch is then void (and must not be unwatched).
  virtual bool collect(std::vector<DirectoryNotice>&) { return true; }
  enum class Presence { present, absent, unknown };
  // Whether `name` is in `dir` now, as a read of its names would show it.
  virtual Presence presence(const std::filesystem::path& dir, const std::string& name) = 0;

  // Before a fork: a second queue, for the child, watching each of `dirs`
  // from now on; the watch each has there (-1: none).
  virtual std::vector<int> watch_for_child(const std::vector<std::filesystem::path>& dirs) {
    return std::vector<int>(dirs.size(), -1);
  }
  // Just after that fork, in both processes: the child's queue becomes the
  // child's own; the parent never reads it (it may keep it for its next
  // child once this one has ended).
  virtual void forked(bool /*in_child*/) {}
  // True at the first call in a process forked without watch_for_child:
  // its watches are its parent's, void here.
  virtual bool new_process() { return false; }

  virtual Result<DirectoryId> identify(const std::filesystem::path& dir) = 0;
  // The names, "." and ".." left out, in the order the host gives them.
  virtual Result<std::vector<std::string>> names(const std::filesystem::path& dir) = 0;
};

}  // namespace dos
