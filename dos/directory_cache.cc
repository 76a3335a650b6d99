#include "dos/directory_cache.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "dos/host_directory.h"
#include "dos/run.h"

namespace dos {

namespace fs = std::filesystem;

namespace {

// File systems whose directories change only through this machine's kernel,
// so that every change is noticed.
bool is_local_file_system(long type) {
  switch (type) {
    case EXT4_SUPER_MAGIC:  // ext2, ext3 and ext4 alike
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
      return true;
    default:
      return false;
  }
}

constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A queue of notices, never on descriptors 0-2: a child puts its standard
// streams there.
int new_notices() {
  int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (fd >= 0 && fd <= 2) {
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    fd = moved;
  }
  return fd;
}

class HostSource : public DirectorySource {
 public:
  ~HostSource() override {
    if (owner_ == ::getpid() && notices_ >= 0) ::close(notices_);
    if (child_notices_ >= 0) ::close(child_notices_);
  }

  Result<DirectoryId> identify(const fs::path& dir) override {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
      return errno == ENOENT ? Error::path_not_found : from_errno(errno);
    DirectoryId id;
    id.device = info.st_dev;
    id.inode = info.st_ino;
    auto known = local_devices_.find(info.st_dev);
    if (known == local_devices_.end()) {
      struct statfs file_system {};
      bool local = ::statfs(dir.c_str(), &file_system) == 0 &&
                   is_local_file_system(static_cast<long>(file_system.f_type));
      known = local_devices_.emplace(info.st_dev, local).first;
    }
    id.local = known->second;
    return id;
  }

  Result<std::vector<std::string>> names(const fs::path& dir) override {
    return read_host_names(dir);
  }

  // A link counts as itself, as readdir shows it.
  Presence presence(const fs::path& dir, const std::string& name) override {
    struct stat info {};
    if (::fstatat(AT_FDCWD, (dir / name).c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0)
      return Presence::present;
    return errno == ENOENT ? Presence::absent : Presence::unknown;
  }

  int watch(const fs::path& dir) override {
    if (!own_notices()) return -1;
    return ::inotify_add_watch(notices_, dir.c_str(), kEvents);
  }

  void unwatch(int watch) override {
    if (own_notices()) ::inotify_rm_watch(notices_, watch);
  }

  bool collect(std::vector<DirectoryNotice>& out) override {
    if (!own_notices()) return false;
    alignas(inotify_event) char buffer[64 * 1024];
    bool lost = false;
    for (;;) {
      ssize_t got = ::read(notices_, buffer, sizeof buffer);
      if (got < 0 && errno == EINTR) continue;
      if (got < 0) return errno == EAGAIN && !lost;
      if (got == 0) return !lost;
      for (ssize_t at = 0; at < got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        if (event->mask & IN_Q_OVERFLOW) {
          lost = true;
        } else if (event->mask & (IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT)) {
          // A directory moved elsewhere is no longer the one its path names.
          if (event->mask & IN_MOVE_SELF) ::inotify_rm_watch(notices_, event->wd);
          out.push_back({event->wd, {}, true});
        } else if (event->len > 0) {
          out.push_back({event->wd, event->name, false});
        }
      }
    }
  }

  std::vector<int> watch_for_child(const std::vector<fs::path>& dirs) override {
    std::vector<int> watches(dirs.size(), -1);
    if (!own_notices()) return watches;
    child_notices_ = new_notices();
    if (child_notices_ < 0) return watches;
    for (std::size_t i = 0; i < dirs.size(); ++i)
      watches[i] = ::inotify_add_watch(child_notices_, dirs[i].c_str(), kEvents);
    return watches;
  }

  // Only close and getpid: the child may exec next.
  void forked(bool in_child) override {
    if (child_notices_ < 0) return;
    if (in_child) {
      if (notices_ >= 0) ::close(notices_);  // the parent's queue: reading it would take the parent's notices
      notices_ = child_notices_;
      owner_ = ::getpid();
    } else {
      ::close(child_notices_);
    }
    child_notices_ = -1;
  }

  bool new_process() override {
    check_process();
    return std::exchange(inherited_, false);
  }

  int descriptor() const { return owner_ == ::getpid() ? notices_ : -1; }

 private:
  // A process forked without watch_for_child holds its parent's queue:
  // it lets go of it and makes its own when it needs one.
  void check_process() {
    const pid_t pid = ::getpid();
    if (owner_ == pid) return;
    if (owner_ != 0 && notices_ >= 0) {
      ::close(notices_);
      notices_ = -1;
      inherited_ = true;
    }
    owner_ = pid;
    init_failed_ = false;
  }

  bool own_notices() {
    check_process();
    if (notices_ < 0 && !init_failed_) {
      notices_ = new_notices();
      init_failed_ = notices_ < 0;
    }
    return notices_ >= 0;
  }

  std::unordered_map<dev_t, bool> local_devices_;
  int notices_ = -1;
  int child_notices_ = -1;  // between watch_for_child and forked
  bool inherited_ = false;
  bool init_failed_ = false;
  pid_t owner_ = 0;
};

bool same_directory(const DirectoryId& a, const DirectoryId& b) {
  return a.device == b.device && a.inode == b.inode;
}

}  // namespace

std::unique_ptr<DirectorySource> make_host_directory_source() {
  return std::make_unique<HostSource>();
}

DirectoryCache::DirectoryCache(DirectorySource& source, std::size_t capacity)
    : source_(source), capacity_(std::max<std::size_t>(capacity, 1)) {}

void DirectoryCache::follow_run(Run* run) {
  const std::uint64_t id = run ? run->journal().id() : 0;
  if (run == run_ && id == run_id_) return;
  while (!entries_.empty()) forget(entries_.begin());
  run_ = run;
  run_id_ = id;
}

std::shared_ptr<NameTable> DirectoryCache::build_table(const DirectoryId& id,
                                                       std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  // A folder read while it went away names nothing the run keeps.
  if (!run_ || (id.device == 0 && id.inode == 0)) return std::make_shared<NameTable>(short_names(names));
  std::vector<NameEntry> entries;
  run_->transact([&](const Run& run, std::vector<JournalRecord>& records) {
    entries = run.aliases().name({id.device, id.inode}, names, records);
  });
  return std::make_shared<NameTable>(std::move(entries));
}

std::string DirectoryCache::host_name_for_new(const fs::path& dir, const std::string& dos_name,
                                              const NameTable& table) {
  auto it = entries_.find(dir.string());
  if (!run_ || it == entries_.end()) return dos::host_name_for_new(dos_name, table.entries());
  const DirectoryId& id = it->second.id;
  std::string host_name;
  run_->transact([&](const Run& run, std::vector<JournalRecord>& records) {
    host_name = run.aliases().host_name_for_new({id.device, id.inode}, dos_name, records);
  });
  return host_name;
}

void DirectoryCache::drop_watch(Entry& entry, const std::string& key, bool unwatch) {
  if (entry.watch < 0) return;
  auto watched = watched_.find(entry.watch);
  if (watched != watched_.end()) {
    std::vector<std::string>& keys = watched->second;
    keys.erase(std::remove(keys.begin(), keys.end(), key), keys.end());
    if (keys.empty()) {
      if (unwatch) source_.unwatch(entry.watch);
      watched_.erase(watched);
    }
  }
  entry.watch = -1;
}

void DirectoryCache::forget(Entries::iterator it) {
  drop_watch(it->second, it->first, true);
  uses_.erase(it->second.use);
  entries_.erase(it);
}

// Every watch void: the tables stay, to be read again at their next use.
void DirectoryCache::void_watches() {
  for (auto& [watch, keys] : watched_) {
    for (const std::string& key : keys) entries_.at(key).watch = -1;
  }
  watched_.clear();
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
// follows; unknown, the directory is read again at its next use.
void DirectoryCache::apply(Entry& entry, const std::string& key, const std::string& name) {
  DirectorySource::Presence presence = source_.presence(key, name);
  auto found = std::find(entry.names.begin(), entry.names.end(), name);
  if (presence == DirectorySource::Presence::present && found == entry.names.end()) {
    entry.names.push_back(name);
    entry.changes.emplace_back(name, true);
  } else if (presence == DirectorySource::Presence::absent && found != entry.names.end()) {
    entry.names.erase(found);
    entry.changes.emplace_back(name, false);
  } else if (presence == DirectorySource::Presence::unknown) {
    drop_watch(entry, key, true);
  }
}

// Brings the watched tables up to date with every change reported so far.
void DirectoryCache::apply_notices() {
  if (adopting_) adopt_child_watches();
  if (source_.new_process()) void_watches();
  if (watched_.empty()) return;
  notices_.clear();
  if (!source_.collect(notices_)) {
    void_watches();
    return;
  }
  for (const DirectoryNotice& notice : notices_) {
    auto watched = watched_.find(notice.watch);
    if (watched == watched_.end()) continue;
    const std::vector<std::string> keys = watched->second;
    if (notice.gone) {
      for (const std::string& key : keys) entries_.at(key).watch = -1;
      watched_.erase(watched);
      continue;
    }
    for (const std::string& key : keys) {
      Entry& entry = entries_.at(key);
      if (entry.watch == notice.watch) apply(entry, key, notice.name);
    }
  }
}

// The child's watches come first, then the last notices: a change after
// those is in the child's queue too.
void DirectoryCache::before_fork() {
  apply_notices();
  if (watched_.empty()) return;
  child_keys_.clear();
  std::vector<fs::path> dirs;
  for (const auto& [watch, keys] : watched_) {
    for (const std::string& key : keys) {
      child_keys_.push_back(key);
      dirs.emplace_back(key);
    }
  }
  child_watches_ = source_.watch_for_child(dirs);
  for (std::size_t i = 0; i < child_keys_.size(); ++i) {
    if (child_watches_[i] < 0) continue;
    Result<DirectoryId> id = source_.identify(dirs[i]);
    if (!id.ok() || !same_directory(id.value, entries_.at(child_keys_[i]).id))
      child_watches_[i] = -1;
  }
  apply_notices();
  for (std::size_t i = 0; i < child_keys_.size(); ++i) {
    if (entries_.at(child_keys_[i]).watch < 0) child_watches_[i] = -1;
  }
  handing_over_ = true;
}

// In the child this only swaps descriptors; the tables take their new
// watches at the next lookup.
void DirectoryCache::after_fork(bool in_child) {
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
  const FolderId folder{entry.id.device, entry.id.inode};
  if (entry.table.use_count() != 1 || !run_->aliases().knows(folder)) return false;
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
  std::vector<NameEntry> named;
  run_->transact([&](const Run& run, std::vector<JournalRecord>& records) {
    named = run.aliases().name(folder, arrived, records);
  });
  for (const NameEntry& name : named) entry.table->add(name);
  return true;
}

// The table follows the names that came and went: in place, when no
// caller holds it and each of them stands alone, else built afresh.
void DirectoryCache::bring_up_to_date(Entry& entry) {
  if (entry.changes.empty()) return;
  if (run_ && bring_up_to_date_in_run(entry)) return;
  bool in_place = entry.table.use_count() == 1;
  for (const auto& [name, added] : entry.changes) {
    if (!in_place) break;
    in_place = added ? entry.table->add_alone(name) : entry.table->remove_alone(name);
  }
  entry.changes.clear();
  if (in_place) return;
  entry.table = build_table(entry.id, entry.names);
  ++builds_;
}

// The stat comes before the notices are taken: a directory put in the
// path's place since is told by its identity, one moved away by its notice.
Result<std::shared_ptr<const NameTable>> DirectoryCache::names(const fs::path& dir) {
  Result<DirectoryId> id = source_.identify(dir);
  apply_notices();
  const std::string key = dir.string();
  auto it = entries_.find(key);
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
  return read(dir, it);
}

// The watch is set before the names are read, so that no change falls
// between them, and a second stat checks it is on the same directory.
Result<std::shared_ptr<const NameTable>> DirectoryCache::read(const fs::path& dir,
                                                              Entries::iterator it) {
  const std::string key = dir.string();
  if (it != entries_.end()) drop_watch(it->second, key, true);
  Result<DirectoryId> id = source_.identify(dir);
  const int watch = id.ok() && id.value.local ? source_.watch(dir) : -1;
  Result<DirectoryId> watched_id = watch >= 0 ? source_.identify(dir) : id;
  Result<std::vector<std::string>> names = source_.names(dir);
  ++reads_;
  const bool same = watched_id.ok() && id.ok() && same_directory(watched_id.value, id.value);
  if (!names.ok() || !same) {
    if (watch >= 0 && !watched_.count(watch)) source_.unwatch(watch);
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
  if (!entry.table || !entry.changes.empty() || entry.names != names.value) {
    entry.table = build_table(id.value, names.value);
    ++builds_;
  }
  entry.names = std::move(names.value);
  entry.changes.clear();
  entry.id = id.value;
  if (watch >= 0) {
    entry.watch = watch;
    watched_[watch].push_back(key);
  }
  return std::shared_ptr<const NameTable>(entry.table);
}

namespace {

HostSource& host_source() {
  thread_local HostSource source;
  return source;
}

}  // namespace

DirectoryCache& directory_cache() {
  thread_local DirectoryCache cache(host_source());
  cache.follow_run(this_run());
  return cache;
}

int directory_notices_descriptor() { return host_source().descriptor(); }

}  // namespace dos
