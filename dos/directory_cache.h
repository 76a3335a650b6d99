// A process's memory of the host directories it has read: each directory's
// names and DOS names, built once and kept while the host reports every
// change to them, so that a lookup costs at most a stat of the directory
// instead of a read of all its names and a new alias table.
//
// A directory on a local file system is watched (inotify) from just before
// its names are read: the host queues a notice naming each name created,
// removed or renamed in it, by any process, before the call that made the
// change returns. Each lookup takes the notices; a name made or removed is
// known from its notice, and the host is asked whether a name a rename
// gives is there now (the notices of an exchange of two names do not tell
// that by themselves); the table follows. A
// directory without a watch (no inotify, the watch limit reached, a file
// system changed from elsewhere, a notice lost) is read at every lookup;
// its aliases are built again only when its names changed.
//
// A lookup stats the directory's path to see that it still names the
// directory watched, unless the path is known to: its folders from the
// root down are watched too, none of them a link, all local, and no notice
// since named one of them (renamed, removed, or a name put in its place).
// Mounting over a folder of the path is the one change no notice tells.
//
// The DOS names come from the memory of names the cache is made with
// (dos/name_memory.h): within a run each name keeps the DOS name the run
// first gave it, in every program of the run, and a name that comes is
// named beside every name the folder had in the run.
//
// A fork through process::fork_flushed hands the child notices of its own,
// watching what the parent watches from before the parent takes its last
// notices, so the child keeps the tables. A child forked any other way
// reads every directory again. Everything is per thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "dos/directory_source.h"
#include "dos/error.h"
#include "dos/identity.h"
#include "dos/name_memory.h"
#include "dos/name_table.h"
#include "dos/names.h"
#include "process/child_start.h"

namespace dos {

class DirectoryCache {
 public:
  // Folders are named by `names`, which must outlive the cache.
  DirectoryCache(DirectorySource& source, NameMemory& names, std::size_t capacity = 256);

  // The directory's table, as read_names would build it now. Errors as
  // read_names gives them.
  Result<std::shared_ptr<const NameTable>> names(const std::filesystem::path& dir);

  // The table of `dir` while a watch follows it, up to date with its
  // notices, without a look at the folder itself; null when none does (not
  // read yet, not watchable, or its watch ended). Its path is taken to name
  // the folder read: for folders whose path nothing in the run changes.
  std::shared_ptr<const NameTable> watched_names(const std::filesystem::path& dir);

  // Held over the lookups of one operation (a path resolved, a program
  // searched for, a command): they take the notices once, at the first, and
  // so see the folders as they were at that moment, but for the changes
  // this process makes meanwhile. It learns of those through their notices,
  // so each must be told (changed()) for the next lookup to take them; and
  // once it has started a program, every lookup takes them till the program
  // has ended (programs_ended()).
  class Moment {
   public:
    explicit Moment(DirectoryCache& cache) : cache_(cache) { ++cache_.moments_; }
    ~Moment() {
      if (cache_.moments_ > 0 && --cache_.moments_ == 0) cache_.moment_taken_ = cache_.program_started_ = false;
    }
    Moment(const Moment&) = delete;
    Moment& operator=(const Moment&) = delete;

   private:
    DirectoryCache& cache_;
  };

  // This process has just changed a folder, or may have: the next lookup
  // takes the notices, within a moment too.
  void changed() { moment_taken_ = false; }
  // The programs this process started have ended (or told their exit code,
  // their changes made): the next lookup takes their changes, and the
  // moment's lookups share notices again.
  void programs_ended() { moment_taken_ = program_started_ = false; }
  // A command has ended: it told its own changes and the end of each program
  // it ran, so the moment's notices are taken again only when a program it
  // started is still counted as running (a fork made without telling its end).
  void command_ended() {
    if (program_started_) programs_ended();
  }

  // A table a forked child has no use for (a host folder of the program
  // search): a fork hands it no watch, and a child looking there reads it.
  void leave_out_of_forks(const std::filesystem::path& dir);

  // Around a fork whose child keeps the tables (the fork hooks call them):
  // before it, the child's watches are set and then every notice so far is
  // taken; after it, each process keeps its own watches.
  void before_fork();
  void after_fork(bool in_child);

  // Whether the cache's memory names folders now (within a run).
  bool in_run();
  // `folder` was removed: its memory of names forgets it, since a folder
  // made later may get its identity.
  void folder_removed(const FolderId& folder) { names_.forget(folder); }

  // The host name a new file or folder of `dos_name` (upper case, no final
  // dot) takes in `dir`, whose table is `table` as names() just gave it.
  std::string host_name_for_new(const std::filesystem::path& dir, const std::string& dos_name,
                                const NameTable& table);

  // How many times a directory was read and an alias table built, for tests.
  std::size_t reads() const { return reads_; }
  std::size_t builds() const { return builds_; }

 private:
  struct Entry {
    DirectoryId id;
    int watch = -1;                  // notices follow every change since the read
    bool trusted = false;            // the path names the directory read: no stat needed
    // As the host gave them, then as notices said; a set, so that a notice
    // costs the same in a folder of any size.
    std::unordered_set<std::string> names;
    // Names come (true) or gone since the table was built, in order.
    std::vector<std::pair<std::string, bool>> changes;
    std::shared_ptr<NameTable> table;
    std::list<std::string>::iterator use;  // place in uses_
    bool left_out_of_forks = false;
  };
  using Entries = std::unordered_map<std::string, Entry>;
  void forget(Entries::iterator it);
  void keep_to_names();
  void take_notices();
  void apply_notices();
  void apply(Entry& entry, const std::string& key, const DirectoryNotice& notice);
  void void_watches();
  void leave_parents_moments();
  void check_process();
  void release(int watch);
  bool guard_ancestors(const std::filesystem::path& dir);
  void distrust_below(const std::string& path, int ended = -1);
  void distrust(Entry& entry, const std::string& key);
  void adopt_child_watches();
  void drop_watch(Entry& entry, const std::string& key, bool unwatch);
  void bring_up_to_date(Entry& entry);
  bool bring_up_to_date_in_run(Entry& entry);
  std::shared_ptr<NameTable> build_table(const DirectoryId& id, std::vector<std::string> names);
  Result<std::shared_ptr<const NameTable>> read(const std::filesystem::path& dir, Entries::iterator it,
                                                const DirectoryId& seen);

  DirectorySource& source_;
  NameMemory& names_;
  std::uint64_t names_which_ = 0;  // which memory named the tables held; 0: none
  std::size_t capacity_;
  Entries entries_;
  std::list<std::string> uses_;  // most recent first
  std::unordered_map<int, std::vector<std::string>> watched_;  // watch -> keys
  // The folders above trusted tables, each watched for names that come or
  // go in it, and which of them each watch guards.
  std::map<std::string, int> guards_;
  std::unordered_map<int, std::vector<std::string>> guarded_by_;
  // The keys of trusted tables, in order: those a notice may distrust.
  std::set<std::string> trusted_paths_;
  std::vector<DirectoryNotice> notices_;
  // Set up by before_fork: each watched key and its watch in the child.
  std::vector<std::string> child_keys_;
  std::vector<int> child_watches_;
  bool handing_over_ = false, adopting_ = false;
  int moments_ = 0;            // Moments held
  bool moment_taken_ = false;  // their notices are taken
  bool program_started_ = false;  // within them: each lookup takes the notices
  std::size_t reads_ = 0;
  std::size_t builds_ = 0;
};

// This thread's cache over the host, the one a program's entry gives its
// view and the one the fork hooks hand over to a child. It is made at the
// first call, with `names`, and keeps that memory: a thread has one cache,
// the only reader of the thread's notices, so a later call gets that cache
// whatever memory it gives. Every program gives the names of its run, and
// so every view of a thread names folders by one memory.
DirectoryCache& directory_cache(NameMemory& names);

// The hooks by which a child of fork_flushed keeps this thread's tables, with
// notices of its own.
process::ForkHooks folder_cache_fork_hooks();

}  // namespace dos
