#include "dos/directory_cache.h"

#include <algorithm>
#include <iterator>
#include <string_view>
#include <utility>

#include "dos/host_directory_source.h"
#include "process/child_start.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

bool same_directory(const DirectoryId& a, const DirectoryId& b) {
  return a.object == b.object;
}

// An absolute path spelt plainly, so that its folders are its components.
bool plain_absolute(const std::string& key) {
  if (key.empty() || key.front() != '/') return false;
  if (key == "/") return true;
  if (key.back() == '/') return false;
  for (std::size_t at = 0; at < key.size();) {
    std::size_t next = key.find('/', at + 1);
    if (next == std::string::npos) next = key.size();
    const std::string_view part(key.data() + at + 1, next - at - 1);
    if (part.empty() || part == "." || part == "..") return false;
    at = next;
  }
  return true;
}

// Whether `key` is `path` or a path below it; both plain.
bool at_or_below(const std::string& key, const std::string& path) {
  if (key.compare(0, path.size(), path) != 0) return false;
  return path == "/" || key.size() == path.size() || key[path.size()] == '/';
}

std::string path_in(const std::string& dir, const std::string& name) {
  return dir == "/" ? dir + name : dir + '/' + name;
}

// The names of a read are each once, as the host gives them.
bool same_names(const std::unordered_set<std::string>& held, const std::vector<std::string>& read) {
  if (held.size() != read.size()) return false;
  return std::all_of(read.begin(), read.end(), [&](const std::string& name) { return held.count(name) > 0; });
}

}  // namespace

DirectoryCache::DirectoryCache(DirectorySource& source, NameMemory& names, std::size_t capacity)
    : source_(source), names_(names), capacity_(std::max<std::size_t>(capacity, 1)) {}

// The memory may name by another run from one lookup to the next (a run
// starts after the view is made): its tables are then all forgotten.
void DirectoryCache::keep_to_names() {
  const std::uint64_t which = names_.which();
  if (which == names_which_) return;
  while (!entries_.empty()) forget(entries_.begin());
  names_which_ = which;
}

bool DirectoryCache::in_run() {
  keep_to_names();
  return names_which_ != 0;
}

std::shared_ptr<NameTable> DirectoryCache::build_table(const DirectoryId& id,
                                                       std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  // A folder read while it went away names nothing the run keeps.
  if (names_which_ == 0 || id.object == ObjectId{}) return std::make_shared<NameTable>(short_names(names));
  return std::make_shared<NameTable>(names_.name(id.object, names));
}

std::string DirectoryCache::host_name_for_new(const fs::path& dir, const std::string& dos_name,
                                              const NameTable& table) {
  keep_to_names();
  auto it = entries_.find(dir.string());
  if (names_which_ == 0 || it == entries_.end()) return dos::host_name_for_new(dos_name, table.entries());
  const DirectoryId& id = it->second.id;
  return names_.host_name_for_new(id.object, dos_name);
}

void DirectoryCache::drop_watch(Entry& entry, const std::string& key, bool unwatch) {
  distrust(entry, key);
  if (entry.watch < 0) return;
  auto watched = watched_.find(entry.watch);
  if (watched != watched_.end()) {
    std::vector<std::string>& keys = watched->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) {
      watched_.erase(watched);
      if (unwatch) release(entry.watch);
    }
  }
  entry.watch = -1;
}

// A watch a table and a guard may share goes when neither holds it.
void DirectoryCache::release(int watch) {
  if (watched_.count(watch) || guarded_by_.count(watch)) return;
  source_.unwatch(watch);
}

void DirectoryCache::distrust(Entry& entry, const std::string& key) {
  if (!entry.trusted) return;
  entry.trusted = false;
  trusted_paths_.erase(key);
}

// A notice named `path` (or its watch ended): no path through it is known
// to name what it named, and the guards through it go (the host has
// removed `ended` already).
void DirectoryCache::distrust_below(const std::string& path, int ended) {
  std::vector<std::string> keys;
  for (auto it = trusted_paths_.lower_bound(path); it != trusted_paths_.end() && it->compare(0, path.size(), path) == 0; ++it) {
    if (at_or_below(*it, path)) keys.push_back(*it);
  }
  for (const std::string& key : keys) distrust(entries_.at(key), key);
  std::vector<std::pair<std::string, int>> guards;
  for (auto it = guards_.lower_bound(path); it != guards_.end() && it->first.compare(0, path.size(), path) == 0; ++it) {
    if (at_or_below(it->first, path)) guards.emplace_back(*it);
  }
  for (const auto& [guarded, watch] : guards) {
    guards_.erase(guarded);
    std::vector<std::string>& paths = guarded_by_.at(watch);
    paths.erase(std::remove(paths.begin(), paths.end(), guarded), paths.end());
    if (paths.empty()) {
      guarded_by_.erase(watch);
      if (watch != ended) release(watch);
    }
  }
}

// Each folder above `dir`, from the root down, watched for the names that
// come and go in it: a change of any of them after this is noticed. False
// when one cannot be (a link, a file system changed from elsewhere, no
// watch).
bool DirectoryCache::guard_ancestors(const fs::path& dir) {
  const std::string key = dir.string();
  if (!plain_absolute(key)) return false;
  std::vector<std::string> above;
  if (key != "/") above.emplace_back("/");
  for (std::size_t at = key.find('/', 1); at != std::string::npos; at = key.find('/', at + 1))
    above.push_back(key.substr(0, at));
  for (const std::string& folder : above) {
    if (guards_.count(folder)) continue;
    // A trusted table's watch is on the folder its path names: it serves.
    auto table = entries_.find(folder);
    int watch = table != entries_.end() && table->second.trusted ? table->second.watch : -1;
    if (watch < 0) {
      watch = source_.watch_unfollowed(folder);
      if (watch < 0) return false;
      Result<DirectoryId> id = source_.identify(folder);
      if (!id.ok() || !id.value.local) {
        release(watch);
        return false;
      }
    }
    guards_.emplace(folder, watch);
    guarded_by_[watch].push_back(folder);
  }
  return true;
}

void DirectoryCache::forget(Entries::iterator it) {
  drop_watch(it->second, it->first, true);
  uses_.erase(it->second.use);
  entries_.erase(it);
}

// A child has its parent's moments on its stack, never to end there: its
// lookups start afresh.
void DirectoryCache::leave_parents_moments() {
  moments_ = 0;
  moment_taken_ = program_started_ = false;
}

// A process forked without the hooks holds its parent's watches, void in it.
void DirectoryCache::check_process() {
  if (!source_.new_process()) return;
  void_watches();
  leave_parents_moments();
}

// Every watch void: the tables stay, to be read again at their next use.
void DirectoryCache::void_watches() {
  for (auto& [watch, keys] : watched_) {
    for (const std::string& key : keys) entries_.at(key).watch = -1;
  }
  watched_.clear();
  for (const std::string& key : trusted_paths_) entries_.at(key).trusted = false;
  trusted_paths_.clear();
  guards_.clear();
  guarded_by_.clear();
}

// In the child of a fork that handed over: the child's watches replace the
// parent's, for the tables still watched when the parent took its last
// notices.
void DirectoryCache::adopt_child_watches() {
  adopting_ = false;
  void_watches();
  for (std::size_t i = 0; i < child_keys_.size(); ++i) {
    if (child_watches_[i] < 0) continue;
    entries_.at(child_keys_[i]).watch = child_watches_[i];
    watched_[child_watches_[i]].push_back(child_keys_[i]);
  }
  child_keys_.clear();
  child_watches_.clear();
}

// The name a notice gives is looked up: present or not now, the table
// follows; unknown, the directory is read again at its next use. A name
// made or removed was there or not right after: later changes have
// notices of their own, after this one.
void DirectoryCache::apply(Entry& entry, const std::string& key, const DirectoryNotice& notice) {
  using Presence = DirectorySource::Presence;
  const std::string& name = notice.name;
  Presence presence = notice.change == DirectoryNotice::Change::made      ? Presence::present
                      : notice.change == DirectoryNotice::Change::removed ? Presence::absent
                                                                          : source_.presence(key, name);
  auto found = entry.names.find(name);
  if (presence == DirectorySource::Presence::present && found == entry.names.end()) {
    entry.names.insert(name);
    entry.changes.emplace_back(name, true);
  } else if (presence == DirectorySource::Presence::absent && found != entry.names.end()) {
    entry.names.erase(found);
    entry.changes.emplace_back(name, false);
  } else if (presence == DirectorySource::Presence::unknown) {
    drop_watch(entry, key, true);
  }
}

// At each lookup outside a moment; within one, at its first, after a
// change this process told of, and at each while a program it started runs.
void DirectoryCache::take_notices() {
  if (moments_ > 0 && moment_taken_ && !program_started_) return;
  apply_notices();
  moment_taken_ = moments_ > 0;
}

// Brings the watched tables up to date with every change reported so far.
void DirectoryCache::apply_notices() {
  if (adopting_) adopt_child_watches();
  check_process();
  if (watched_.empty()) return;
  notices_.clear();
  if (!source_.collect(notices_)) {
    void_watches();
    return;
  }
  for (const DirectoryNotice& notice : notices_) {
    if (auto guarded = guarded_by_.find(notice.watch); guarded != guarded_by_.end()) {
      const std::vector<std::string> paths = guarded->second;
      for (const std::string& path : paths)
        distrust_below(notice.gone ? path : path_in(path, notice.name), notice.gone ? notice.watch : -1);
    }
    auto watched = watched_.find(notice.watch);
    if (watched == watched_.end()) continue;
    const std::vector<std::string> keys = watched->second;
    if (notice.gone) {
      for (const std::string& key : keys) {
        distrust_below(key, notice.watch);
        entries_.at(key).watch = -1;
      }
      watched_.erase(notice.watch);
      continue;
    }
    for (const std::string& key : keys) {
      Entry& entry = entries_.at(key);
      if (entry.watch != notice.watch) continue;
      distrust_below(path_in(key, notice.name));
      apply(entry, key, notice);
    }
  }
}

void DirectoryCache::leave_out_of_forks(const fs::path& dir) {
  auto it = entries_.find(dir.string());
  if (it != entries_.end()) it->second.left_out_of_forks = true;
}

// The child's watches come first, then the last notices: a change after
// those is in the child's queue too, and a watch that ended before them
// hands the child nothing.
void DirectoryCache::before_fork() {
  // The program changes folders as it pleases from now on.
  program_started_ = moments_ > 0;
  if (adopting_) adopt_child_watches();
  check_process();
  if (watched_.empty()) return;
  child_keys_.clear();
  std::vector<fs::path> dirs;
  for (const auto& [watch, keys] : watched_) {
    for (const std::string& key : keys) {
      if (entries_.at(key).left_out_of_forks) continue;
      child_keys_.push_back(key);
      dirs.emplace_back(key);
    }
  }
  child_watches_ = source_.watch_for_child(dirs);
  // A trusted path is known to name its table's directory until a notice
  // says otherwise, which the notices taken next would tell.
  std::vector<bool> trusted(child_keys_.size());
  for (std::size_t i = 0; i < child_keys_.size(); ++i) {
    if (child_watches_[i] < 0) continue;
    trusted[i] = entries_.at(child_keys_[i]).trusted;
    if (trusted[i]) continue;
    Result<DirectoryId> id = source_.identify(dirs[i]);
    if (!id.ok() || !same_directory(id.value, entries_.at(child_keys_[i]).id))
      child_watches_[i] = -1;
  }
  apply_notices();
  for (std::size_t i = 0; i < child_keys_.size(); ++i) {
    const Entry& entry = entries_.at(child_keys_[i]);
    if (entry.watch < 0 || (trusted[i] && !entry.trusted)) child_watches_[i] = -1;
  }
  handing_over_ = true;
}

// In the child this only swaps descriptors; the tables take their new
// watches at the next lookup.
void DirectoryCache::after_fork(bool in_child) {
  if (in_child) leave_parents_moments();
  if (!handing_over_) return;
  handing_over_ = false;
  source_.forked(in_child);
  if (in_child) {
    adopting_ = true;
  } else {
    child_keys_.clear();
    child_watches_.clear();
  }
}

// In a run, the names that came take the DOS names the run's memory gives
// them and no other name changes: the table follows in place when no caller
// holds it. False when it must be built afresh.
bool DirectoryCache::bring_up_to_date_in_run(Entry& entry) {
  const FolderId folder = entry.id.object;
  if (entry.table.use_count() != 1 || !names_.knows(folder)) return false;
  std::vector<std::string> arrived;
  for (const auto& [name, added] : entry.changes) {
    auto it = std::find(arrived.begin(), arrived.end(), name);
    if (added && it == arrived.end()) arrived.push_back(name);
    if (!added && it != arrived.end()) arrived.erase(it);
    if (!added) entry.table->remove(name);
  }
  entry.changes.clear();
  if (arrived.empty()) return true;
  std::sort(arrived.begin(), arrived.end());
  const std::vector<NameEntry> named = names_.name(folder, arrived);
  for (const NameEntry& name : named) entry.table->add(name);
  return true;
}

// The table follows the names that came and went: in place, when no
// caller holds it and each of them stands alone, else built afresh.
void DirectoryCache::bring_up_to_date(Entry& entry) {
  if (entry.changes.empty()) return;
  if (names_which_ != 0 && bring_up_to_date_in_run(entry)) return;
  bool in_place = entry.table.use_count() == 1;
  for (const auto& [name, added] : entry.changes) {
    if (!in_place) break;
    in_place = added ? entry.table->add_alone(name) : entry.table->remove_alone(name);
  }
  entry.changes.clear();
  if (in_place) return;
  entry.table = build_table(entry.id, std::vector<std::string>(entry.names.begin(), entry.names.end()));
  ++builds_;
}

// The stat comes before the notices are taken: a directory put in the
// path's place since is told by its identity, one moved away by its notice.
// A trusted path needs no stat unless the notices distrust it.
Result<std::shared_ptr<const NameTable>> DirectoryCache::names(const fs::path& dir) {
  keep_to_names();
  check_process();
  const std::string key = dir.string();
  auto it = entries_.find(key);
  const bool trusted = it != entries_.end() && it->second.watch >= 0 && it->second.trusted;
  Result<DirectoryId> id = trusted ? Result<DirectoryId>(it->second.id) : source_.identify(dir);
  take_notices();
  if (trusted && (it->second.watch < 0 || !it->second.trusted)) id = source_.identify(dir);
  if (!id.ok()) {
    if (it != entries_.end()) forget(it);
    return id.error;
  }
  if (it != entries_.end() && it->second.watch >= 0 && same_directory(it->second.id, id.value)) {
    Entry& entry = it->second;
    bring_up_to_date(entry);
    uses_.splice(uses_.begin(), uses_, entry.use);
    return std::shared_ptr<const NameTable>(entry.table);
  }
  return read(dir, it, id.value);
}

std::shared_ptr<const NameTable> DirectoryCache::watched_names(const fs::path& dir) {
  keep_to_names();
  check_process();
  take_notices();
  auto it = entries_.find(dir.string());
  if (it == entries_.end() || it->second.watch < 0) return nullptr;
  Entry& entry = it->second;
  bring_up_to_date(entry);
  uses_.splice(uses_.begin(), uses_, entry.use);
  return entry.table;
}

// The watch is set before the names are read, so that no change falls
// between them, and a second stat checks it is on the directory `seen`
// names (the lookup's stat, taken before it).
Result<std::shared_ptr<const NameTable>> DirectoryCache::read(const fs::path& dir,
                                                              Entries::iterator it, const DirectoryId& seen) {
  const std::string key = dir.string();
  if (it != entries_.end()) drop_watch(it->second, key, true);
  bool guarded = guard_ancestors(dir);
  Result<DirectoryId> id = seen;
  int watch = -1;
  if (id.ok() && id.value.local) {
    watch = guarded ? source_.watch_unfollowed(dir) : -1;
    if (watch < 0) {
      guarded = false;
      watch = source_.watch(dir);
    }
  }
  Result<DirectoryId> watched_id = watch >= 0 ? source_.identify(dir) : id;
  Result<std::vector<std::string>> names = source_.names(dir);
  ++reads_;
  const bool same = watched_id.ok() && id.ok() && same_directory(watched_id.value, id.value);
  if (!names.ok() || !same) {
    if (watch >= 0) release(watch);
    if (it != entries_.end()) forget(it);
    if (!names.ok()) return names.error;
    // Gone or swapped while being read: these names, kept for nothing.
    return std::shared_ptr<const NameTable>(build_table(id.ok() ? id.value : DirectoryId{}, names.value));
  }
  if (it == entries_.end()) {
    if (entries_.size() >= capacity_) forget(entries_.find(uses_.back()));
    uses_.push_front(key);
    it = entries_.emplace(key, Entry{}).first;
    it->second.use = uses_.begin();
  } else {
    uses_.splice(uses_.begin(), uses_, it->second.use);
  }
  Entry& entry = it->second;
  if (!entry.table || !entry.changes.empty() || !same_names(entry.names, names.value)) {
    entry.table = build_table(id.value, names.value);
    ++builds_;
  }
  entry.names = std::unordered_set<std::string>(std::make_move_iterator(names.value.begin()),
                                                std::make_move_iterator(names.value.end()));
  entry.changes.clear();
  entry.id = id.value;
  if (watch >= 0) {
    entry.watch = watch;
    watched_[watch].push_back(key);
    if (guarded) {
      entry.trusted = true;
      trusted_paths_.insert(key);
    }
  }
  return std::shared_ptr<const NameTable>(entry.table);
}

namespace {

// This thread's cache, once made; a thread without one has no table to hand over.
thread_local DirectoryCache* thread_cache = nullptr;

}  // namespace

DirectoryCache& directory_cache(NameMemory& names) {
  thread_local DirectoryCache cache(host_directory_source(), names);
  thread_cache = &cache;
  return cache;
}

// A bundled program's child keeps the tables, with notices of its own.
process::ForkHooks folder_cache_fork_hooks() {
  return {[] {
            if (thread_cache) thread_cache->before_fork();
          },
          [](bool in_child) {
            if (thread_cache) thread_cache->after_fork(in_child);
          },
          directory_notices_descriptor};
}

}  // namespace dos
