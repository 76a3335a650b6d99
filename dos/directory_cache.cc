#include "dos/directory_cache.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>

#include <algorithm>
#include <cerrno>

#include "dos/host_directory.h"

namespace dos {

namespace fs = std::filesystem;

NameTable::NameTable(std::vector<NameEntry> sorted_entries) : entries_(std::move(sorted_entries)) {
  by_dos_.reserve(entries_.size());
  by_host_.reserve(entries_.size());
  // The first of equal keys wins, as a scan in order finds it.
  for (const NameEntry& entry : entries_) {
    by_dos_.emplace(entry.dos_name, &entry);
    by_host_.emplace(entry.host_name, &entry);
  }
}

const NameEntry* NameTable::find(std::string_view component) const {
  auto by_dos = by_dos_.find(normal_component(component));
  if (by_dos != by_dos_.end()) return by_dos->second;
  return find_host(component);
}

const NameEntry* NameTable::find_host(std::string_view host_name) const {
  auto it = by_host_.find(host_name);
  return it == by_host_.end() ? nullptr : it->second;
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

 private:
  std::int64_t tick_ = 0;
  std::unordered_map<dev_t, bool> local_devices_;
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

}  // namespace

DirectorySource& host_directory_source() {
  thread_local HostSource source;
  return source;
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

void DirectoryCache::forget(std::unordered_map<std::string, Entry>::iterator it) {
  uses_.erase(it->second.use);
  entries_.erase(it);
}

// The stat comes after the clock and before the names, so that a change the
// names miss cannot leave the stamp as it was.
Result<std::shared_ptr<const NameTable>> DirectoryCache::names(const fs::path& dir) {
  const std::string key = dir.string();
  auto it = entries_.find(key);
  const std::int64_t read_at = source_.now_ns();
  Result<DirectoryStamp> stamp = source_.stamp(dir);
  if (!stamp.ok()) {
    if (it != entries_.end()) forget(it);
    return stamp.error;
  }
  if (it != entries_.end() && it->second.trusted && it->second.stamp == stamp.value) {
    uses_.splice(uses_.begin(), uses_, it->second.use);
    return it->second.table;
  }

  Result<std::vector<std::string>> names = source_.names(dir);
  ++reads_;
  if (!names.ok()) {
    if (it != entries_.end()) forget(it);
    return names.error;
  }
  if (it == entries_.end()) {
    if (entries_.size() >= capacity_) {
      forget(entries_.find(uses_.back()));
    }
    uses_.push_front(key);
    it = entries_.emplace(key, Entry{}).first;
    it->second.use = uses_.begin();
  } else {
    uses_.splice(uses_.begin(), uses_, it->second.use);
  }
  Entry& entry = it->second;
  if (!entry.table || entry.names != names.value) {
    std::vector<std::string> sorted = names.value;
    std::sort(sorted.begin(), sorted.end());
    entry.table = std::make_shared<const NameTable>(short_names(sorted));
    entry.names = std::move(names.value);
    ++builds_;
  }
  entry.stamp = stamp.value;
  entry.trusted = stamp.value.local && safely_past(stamp.value, read_at);
  return entry.table;
}

DirectoryCache& directory_cache() {
  thread_local DirectoryCache cache(host_directory_source());
  return cache;
}

}  // namespace dos
