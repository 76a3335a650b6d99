#include "dos/directory_cache.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "dos/host_directory.h"

namespace dos {

namespace fs = std::filesystem;

NameTable::NameTable(std::vector<NameEntry> sorted_entries) : entries_(std::move(sorted_entries)) {
  by_dos_.reserve(entries_.size());
  // The first of equal keys wins, as a scan in order finds it.
  for (const NameEntry& entry : entries_) by_dos_.emplace(entry.dos_name, &entry);
}

const NameEntry* NameTable::find(std::string_view component) const {
  auto by_dos = by_dos_.find(normal_component(component));
  if (by_dos != by_dos_.end()) return by_dos->second;
  return find_host(component);
}

// The entries are sorted by host name.
const NameEntry* NameTable::find_host(std::string_view host_name) const {
  auto it = std::lower_bound(
      entries_.begin(), entries_.end(), host_name,
      [](const NameEntry& entry, std::string_view name) { return entry.host_name < name; });
  return it != entries_.end() && it->host_name == host_name ? &*it : nullptr;
}

namespace {

constexpr std::int64_t kSecond = 1'000'000'000;

std::int64_t nanoseconds(const timespec& time) {
  return static_cast<std::int64_t>(time.tv_sec) * kSecond + time.tv_nsec;
}

// File systems whose directories change only through this machine's kernel,
// so that a change always shows in the directory's change time at once.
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

class HostSource : public DirectorySource {
 public:
  std::int64_t now_ns() override {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return nanoseconds(now);
  }

  std::int64_t clock_tick_ns() override {
    if (tick_ == 0) {
      timespec resolution {};
      // File system times come from the coarse clock.
      tick_ = ::clock_getres(CLOCK_REALTIME_COARSE, &resolution) == 0 ? nanoseconds(resolution)
                                                                       : kSecond / 100;
      tick_ = std::max<std::int64_t>(tick_, 1);
    }
    return tick_;
  }

  Result<DirectoryStamp> stamp(const fs::path& dir) override {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
      return errno == ENOENT ? Error::path_not_found : from_errno(errno);
    DirectoryStamp stamp;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.changed_ns = nanoseconds(info.st_ctim);
    stamp.modified_ns = nanoseconds(info.st_mtim);
    auto known = local_devices_.find(info.st_dev);
    if (known == local_devices_.end()) {
      struct statfs file_system {};
      bool local = ::statfs(dir.c_str(), &file_system) == 0 &&
                   is_local_file_system(static_cast<long>(file_system.f_type));
      known = local_devices_.emplace(info.st_dev, local).first;
    }
    stamp.local = known->second;
    return stamp;
  }

  Result<std::vector<std::string>> names(const fs::path& dir) override {
    return read_host_names(dir);
  }

  int watch(const fs::path& dir) override {
    if (!own_notices()) return -1;
    constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                      IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;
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
          out.push_back({event->wd, DirectoryNotice::gone, {}});
        } else if (event->mask & (IN_CREATE | IN_MOVED_TO)) {
          out.push_back({event->wd, DirectoryNotice::added, event->name});
        } else if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
          out.push_back({event->wd, DirectoryNotice::removed, event->name});
        }
      }
    }
  }

  bool new_process() override {
    own_notices();
    return std::exchange(took_over_, false);
  }

  // The parent's descriptor is only looked at, never read: it may even have
  // been closed in this process and its number reused.
  bool inherited_quiet() override {
    if (inherited_ < 0 || inherited_ == notices_) return false;
    char link[64];
    std::string fd_path = "/proc/self/fd/" + std::to_string(inherited_);
    ssize_t size = ::readlink(fd_path.c_str(), link, sizeof link);
    if (size <= 0 || std::string_view(link, static_cast<std::size_t>(size)) != "anon_inode:inotify")
      return false;
    int pending = 0;
    return ::ioctl(inherited_, FIONREAD, &pending) == 0 && pending == 0;
  }

 private:
  // This process's notices, made at its first use. A forked child inherits
  // its parent's descriptor: reading it would take the parent's notices, so
  // the child makes its own.
  bool own_notices() {
    const pid_t pid = ::getpid();
    if (owner_ != pid) {
      if (owner_ != 0 && notices_ >= 0) {
        inherited_ = notices_;
        took_over_ = true;
      }
      owner_ = pid;
      notices_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    }
    return notices_ >= 0;
  }

  std::int64_t tick_ = 0;
  std::unordered_map<dev_t, bool> local_devices_;
  int notices_ = -1;
  int inherited_ = -1;  // the parent's notices, in a forked child
  bool took_over_ = false;
  pid_t owner_ = 0;
};

// A time stamp's granularity, judged from its digits: a file system keeping
// whole seconds (or two, as FAT does) shows no fraction at all.
std::int64_t granularity(std::int64_t stamp_ns) {
  std::int64_t fraction = ((stamp_ns % kSecond) + kSecond) % kSecond;
  if (fraction == 0) return 2 * kSecond;
  std::int64_t unit = 1;
  while (fraction % (unit * 10) == 0) unit *= 10;
  return unit;
}

// Slack between reading the clock and the stat. A change takes its time
// while it holds the directory's lock, which readdir waits for: one that the
// names miss took its time after the stat began.
constexpr std::int64_t kSlack = 1'000'000;

std::shared_ptr<const NameTable> build_table(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return std::make_shared<const NameTable>(short_names(names));
}

}  // namespace

std::unique_ptr<DirectorySource> make_host_directory_source() {
  return std::make_unique<HostSource>();
}

DirectoryCache::DirectoryCache(DirectorySource& source, std::size_t capacity)
    : source_(source), capacity_(std::max<std::size_t>(capacity, 1)) {}

// Any change made after the clock read `read_at` gets a change time later
// than `read_at` less one tick and the stamp's granularity; a stamp older
// than that cannot be the one such a change leaves.
bool DirectoryCache::safely_past(const DirectoryStamp& stamp, std::int64_t read_at) {
  std::int64_t margin = granularity(stamp.changed_ns) + source_.clock_tick_ns() + kSlack;
  return stamp.changed_ns < read_at - margin;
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

// In a forked child: the watches are set again in the child's own notices,
// and the tables kept when the parent had taken every notice before the
// fork; else they are checked by their time stamps.
void DirectoryCache::take_over_watches() {
  std::unordered_map<int, std::vector<std::string>> inherited;
  inherited.swap(watched_);
  for (auto& [old_watch, keys] : inherited) {
    for (const std::string& key : keys) {
      Entry& entry = entries_.at(key);
      entry.watch = source_.watch(key);
      if (entry.watch >= 0) watched_[entry.watch].push_back(key);
    }
  }
  if (source_.inherited_quiet()) return;
  for (auto& [watch, keys] : watched_) {
    source_.unwatch(watch);
    for (const std::string& key : keys) entries_.at(key).watch = -1;
  }
  watched_.clear();
}

// Brings the watched tables up to date with every change reported so far.
void DirectoryCache::apply_notices() {
  if (source_.new_process() && !watched_.empty()) take_over_watches();
  if (watched_.empty()) return;
  notices_.clear();
  if (!source_.collect(notices_)) {
    for (auto& [watch, keys] : watched_) {
      for (const std::string& key : keys) entries_.at(key).watch = -1;
    }
    watched_.clear();
    return;
  }
  for (const DirectoryNotice& notice : notices_) {
    auto watched = watched_.find(notice.watch);
    if (watched == watched_.end()) continue;
    const std::vector<std::string> keys = watched->second;
    if (notice.kind == DirectoryNotice::gone) {
      for (const std::string& key : keys) entries_.at(key).watch = -1;
      watched_.erase(watched);
      continue;
    }
    for (const std::string& key : keys) {
      Entry& entry = entries_.at(key);
      auto name = std::find(entry.names.begin(), entry.names.end(), notice.name);
      if (notice.kind == DirectoryNotice::added && name == entry.names.end()) {
        entry.names.push_back(notice.name);
        entry.changed = true;
      } else if (notice.kind == DirectoryNotice::removed && name != entry.names.end()) {
        entry.names.erase(name);
        entry.changed = true;
      }
    }
  }
}

// The stat comes before the notices are taken, so that a stamp renewed for
// a child is never newer than what the table holds.
Result<std::shared_ptr<const NameTable>> DirectoryCache::names(const fs::path& dir) {
  const std::int64_t read_at = source_.now_ns();
  Result<DirectoryStamp> stamp = source_.stamp(dir);
  apply_notices();
  const std::string key = dir.string();
  auto it = entries_.find(key);
  if (!stamp.ok()) {
    if (it != entries_.end()) forget(it);
    return stamp.error;
  }
  if (it != entries_.end()) {
    Entry& entry = it->second;
    const bool same_directory =
        entry.stamp.device == stamp.value.device && entry.stamp.inode == stamp.value.inode;
    bool current = false;
    if (entry.watch >= 0 && same_directory) {
      // The table is exact; the stamp is renewed for a child that inherits
      // it without the notices.
      if (entry.changed) {
        entry.table = build_table(entry.names);
        entry.changed = false;
        ++builds_;
      }
      entry.stamp = stamp.value;
      entry.trusted = stamp.value.local && safely_past(stamp.value, read_at);
      current = true;
    } else {
      current = entry.watch < 0 && entry.trusted && !entry.changed && entry.stamp == stamp.value;
    }
    if (current) {
      uses_.splice(uses_.begin(), uses_, entry.use);
      return entry.table;
    }
  }
  return read(dir, it);
}

// The watch is set before the names are read, so that no change falls
// between them, and a second stat checks it is on the same directory; the
// stamp's stat comes after the clock and before the names, so that a change
// the names miss cannot leave the stamp as it was.
Result<std::shared_ptr<const NameTable>> DirectoryCache::read(const fs::path& dir,
                                                              Entries::iterator it) {
  const std::string key = dir.string();
  if (it != entries_.end()) drop_watch(it->second, key, true);
  const std::int64_t read_at = source_.now_ns();
  Result<DirectoryStamp> stamp = source_.stamp(dir);
  const int watch = stamp.ok() && stamp.value.local ? source_.watch(dir) : -1;
  Result<DirectoryStamp> watched_stamp = watch >= 0 ? source_.stamp(dir) : stamp;
  Result<std::vector<std::string>> names = source_.names(dir);
  ++reads_;
  const bool same_directory = watched_stamp.ok() && stamp.ok() &&
                              watched_stamp.value.device == stamp.value.device &&
                              watched_stamp.value.inode == stamp.value.inode;
  if (!names.ok() || !same_directory) {
    if (watch >= 0 && !watched_.count(watch)) source_.unwatch(watch);
    if (it != entries_.end()) forget(it);
    if (!names.ok()) return names.error;
    // Gone or swapped while being read: these names, kept for nothing.
    return std::shared_ptr<const NameTable>(build_table(names.value));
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
  if (!entry.table || entry.changed || entry.names != names.value) {
    entry.table = build_table(names.value);
    ++builds_;
  }
  entry.names = std::move(names.value);
  entry.changed = false;
  entry.stamp = stamp.value;
  entry.trusted = stamp.value.local && safely_past(stamp.value, read_at);
  if (watch >= 0) {
    entry.watch = watch;
    watched_[watch].push_back(key);
  }
  return entry.table;
}

DirectoryCache& directory_cache() {
  thread_local std::unique_ptr<DirectorySource> source = make_host_directory_source();
  thread_local DirectoryCache cache(*source);
  return cache;
}

}  // namespace dos
