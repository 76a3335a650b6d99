// A process's memory of the host directories it has read: each directory's
// names and DOS names, built once and kept while the directory is unchanged,
// so that a lookup costs one stat of the directory instead of a read of all
// its names and a new alias table.
//
// A watched directory (inotify, on a local file system) is read once: the
// host reports each name added or removed, by any process, before the call
// that made the change returns, and the table follows. A forked child sets
// its own watches and keeps what it inherits only when its parent had taken
// every notice (nothing changed since). Without a watch (the host may refuse one),
// a table is kept only while the directory's identity and time stamps are
// the ones seen just before its names were read, and only when those stamps
// were safely older than that moment: a directory's times come from a coarse
// clock, so another process may add or remove a name within the same tick
// without changing them. A table whose stamps were too recent is read again
// at its next use (its aliases are reused when the names are the same). A
// file system whose changes may come from elsewhere (a network one) is read
// every time. Everything is per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "dos/error.h"
#include "dos/names.h"

namespace dos {

// The names of one directory with their DOS names, sorted by host name in
// byte order, indexed for lookups. Never changes once built.
class NameTable {
 public:
  explicit NameTable(std::vector<NameEntry> sorted_entries);
  NameTable(const NameTable&) = delete;
  NameTable& operator=(const NameTable&) = delete;

  const std::vector<NameEntry>& entries() const { return entries_; }
  // The entry a typed component means: the one whose DOS name it is (upper
  // case, a final dot dropped), else the one whose host name it is exactly.
  const NameEntry* find(std::string_view component) const;
  const NameEntry* find_host(std::string_view host_name) const;

 private:
  std::vector<NameEntry> entries_;
  std::unordered_map<std::string_view, const NameEntry*> by_dos_;
};

// What identifies a directory's state: a change of a name in it changes its
// change time (and its modification time).
struct DirectoryStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t changed_ns = 0;   // ctime, ns since the epoch
  std::int64_t modified_ns = 0;  // mtime
  bool local = false;            // on a file system only this machine changes
  bool operator==(const DirectoryStamp&) const = default;
};

// A change in a watched directory, as the host reports it.
struct DirectoryNotice {
  int watch = -1;
  enum Kind { added, removed, gone } kind = added;  // gone: the watch ended
  std::string name;                                  // for added and removed
};

// What the cache asks the host; tests give a fake one.
class DirectorySource {
 public:
  virtual ~DirectorySource() = default;
  // Starts reporting every name added to or removed from `dir` from now on;
  // -1 when the host cannot (then only the time stamps tell).
  virtual int watch(const std::filesystem::path&) { return -1; }
  virtual void unwatch(int) {}
  // Appends the notices that arrived since the last call. False when some
  // may have been lost: every watch is then void (and must not be unwatched).
  virtual bool collect(std::vector<DirectoryNotice>&) { return true; }
  // True at the first call in a process that a fork made from the one that
  // set the watches: those were the parent's, and each must be set again
  // in this process's own notices.
  virtual bool new_process() { return false; }
  // After the watches are set again: true when the parent's notices hold
  // nothing it had not taken before the fork, so nothing changed since.
  virtual bool inherited_quiet() { return false; }
  // The real-time clock, ns since the epoch.
  virtual std::int64_t now_ns() = 0;
  // How far a file system time stamp may lag the real-time clock.
  virtual std::int64_t clock_tick_ns() = 0;
  virtual Result<DirectoryStamp> stamp(const std::filesystem::path& dir) = 0;
  // The names, "." and ".." left out, in the order the host gives them.
  virtual Result<std::vector<std::string>> names(const std::filesystem::path& dir) = 0;
};

// The host itself: stat, the clocks, readdir and inotify.
std::unique_ptr<DirectorySource> make_host_directory_source();

class DirectoryCache {
 public:
  explicit DirectoryCache(DirectorySource& source, std::size_t capacity = 32);

  // The directory's table, as read_names would build it now. Errors as
  // read_names gives them.
  Result<std::shared_ptr<const NameTable>> names(const std::filesystem::path& dir);

  // How many times a directory was read and an alias table built, for tests.
  std::size_t reads() const { return reads_; }
  std::size_t builds() const { return builds_; }

 private:
  struct Entry {
    DirectoryStamp stamp;
    bool trusted = false;            // stamp safely older than the read
    int watch = -1;                  // notices follow every change since the read
    std::vector<std::string> names;  // as the host gave them, then as notices said
    bool changed = false;            // names changed since the table was built
    std::shared_ptr<const NameTable> table;
    std::list<std::string>::iterator use;  // place in uses_
  };
  using Entries = std::unordered_map<std::string, Entry>;
  bool safely_past(const DirectoryStamp& stamp, std::int64_t read_at);
  void forget(Entries::iterator it);
  void apply_notices();
  void take_over_watches();
  void drop_watch(Entry& entry, const std::string& key, bool unwatch);
  Result<std::shared_ptr<const NameTable>> read(const std::filesystem::path& dir, Entries::iterator it);

  DirectorySource& source_;
  std::size_t capacity_;
  Entries entries_;
  std::list<std::string> uses_;  // most recent first
  std::unordered_map<int, std::vector<std::string>> watched_;  // watch -> keys
  std::vector<DirectoryNotice> notices_;
  std::size_t reads_ = 0;
  std::size_t builds_ = 0;
};

// This thread's cache over the host.
DirectoryCache& directory_cache();

}  // namespace dos
