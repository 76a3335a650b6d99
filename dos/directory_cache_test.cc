#include "dos/directory_cache.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <thread>

#include "dos/host_directory.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int64_t kMillisecond = 1'000'000;
constexpr std::int64_t kSecond = 1'000'000'000;

// A disk whose directory times come from a coarse clock, as a kernel's do:
// every change within one tick leaves the same change time.
class FakeDisk : public dos::DirectorySource {
 public:
  FakeDisk(std::int64_t tick, std::int64_t stamp_unit) : tick_(tick), unit_(stamp_unit) {}

  std::int64_t now_ns() override { return clock_; }
  std::int64_t clock_tick_ns() override { return tick_; }
  dos::Result<dos::DirectoryStamp> stamp(const fs::path& dir) override {
    if (!names_.count(dir)) return dos::Error::path_not_found;
    dos::DirectoryStamp stamp;
    stamp.device = 1;
    stamp.inode = 7;
    stamp.changed_ns = stamp.modified_ns = changed_[dir];
    stamp.local = true;
    return stamp;
  }
  dos::Result<std::vector<std::string>> names(const fs::path& dir) override {
    if (!names_.count(dir)) return dos::Error::path_not_found;
    return names_[dir];
  }

  // Notices of changes, per process: a forked child starts its own, and
  // sees whether its parent had taken every notice of its own.
  int watch(const fs::path& dir) override {
    if (!notices_) return -1;
    watched_ = dir;
    watching_ = true;
    return generation_;
  }
  void unwatch(int watch) override {
    if (watch == generation_) watching_ = false;
  }
  bool collect(std::vector<dos::DirectoryNotice>& out) override {
    out.insert(out.end(), pending_.begin(), pending_.end());
    pending_.clear();
    return true;
  }
  bool new_process() override { return std::exchange(forked_, false); }
  bool inherited_quiet() override { return parent_pending_.empty(); }

  void give_notices() { notices_ = true; }
  void fork() {
    parent_pending_ = std::move(pending_);
    pending_.clear();
    watching_ = false;
    forked_ = true;
    ++generation_;
  }

  void advance(std::int64_t ns) { clock_ += ns; }
  void add(const fs::path& dir, const std::string& name) {
    if (std::find(names_[dir].begin(), names_[dir].end(), name) != names_[dir].end()) return;
    names_[dir].push_back(name);
    notice(dir, dos::DirectoryNotice::added, name);
    touch(dir);
  }
  void remove(const fs::path& dir, const std::string& name) {
    auto& names = names_[dir];
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return;
    names.erase(found);
    notice(dir, dos::DirectoryNotice::removed, name);
    touch(dir);
  }
  std::vector<dos::NameEntry> expected(const fs::path& dir) {
    std::vector<std::string> sorted = names_[dir];
    std::sort(sorted.begin(), sorted.end());
    return dos::short_names(sorted);
  }

 private:
  // The time a change leaves: the last tick, cut to the stamp's unit.
  void touch(const fs::path& dir) {
    std::int64_t coarse = clock_ - clock_ % tick_;
    changed_[dir] = coarse - coarse % unit_;
  }

  void notice(const fs::path& dir, dos::DirectoryNotice::Kind kind, const std::string& name) {
    if (watching_ && dir == watched_) pending_.push_back({generation_, kind, name});
  }

  bool notices_ = false, watching_ = false, forked_ = false;
  int generation_ = 1;
  fs::path watched_;
  std::vector<dos::DirectoryNotice> pending_, parent_pending_;
  std::int64_t tick_, unit_;
  std::int64_t clock_ = 1'700'000'000 * kSecond + 123'456'789;
  std::map<fs::path, std::vector<std::string>> names_;
  std::map<fs::path, std::int64_t> changed_;
};

bool same_entries(const std::vector<dos::NameEntry>& a, const std::vector<dos::NameEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.host_name == y.host_name && x.dos_name == y.dos_name;
  });
}

// Names that give aliases, collisions and plain names alike.
std::string random_name(std::mt19937& random) {
  static const char* const names[] = {
      "photos.lzh", "PHOTOS.LZH", "Photos.lzh", "long name.lzh", "long name.zip", "long name",
      "LONGNA~1.LZH", "LONGNA~2.ZIP", "longname.txt", "a.txt", "A.TXT", "x.tar.gz", ".profile",
      "vornale.k1", "VORNALE.K2", "~VRN", "100%.txt", "con.txt", "readme", "README.md",
      "LONGNAMEXY.1", "LONGNAMEXZ.1", "S001_0.LZH", "S001_0.ZIP", "s001_0.lzh"};
  return names[random() % std::size(names)];
}

// Every lookup, at any moment, gives what a fresh read would: names added
// or removed within the tick of the last change are never missed, with
// notices of changes and without, and in a forked child whose parent had
// taken every notice before the fork or had not.
TEST(DirectoryCache, NeverStaleOnACoarseClock) {
  enum Fork { none, quiet, busy };
  struct Disk {
    std::int64_t tick, unit;
    bool notices;
    Fork fork;  // at step 1500
  };
  const Disk disks[] = {{4 * kMillisecond, 1, false, none},
                        {10 * kMillisecond, 1, false, none},
                        {4 * kMillisecond, kSecond, false, none},
                        {4 * kMillisecond, 1, true, none},
                        {4 * kMillisecond, 1, true, quiet},
                        {4 * kMillisecond, kSecond, true, busy}};
  for (const Disk& kind : disks) {
    FakeDisk disk(kind.tick, kind.unit);
    if (kind.notices) disk.give_notices();
    dos::DirectoryCache cache(disk);
    const fs::path dir = "/c/arc";
    disk.add(dir, "photos.lzh");
    std::mt19937 random(kind.tick + kind.unit);
    int lookups = 0;
    for (int step = 0; step < 3000; ++step) {
      if (step == 1500 && kind.fork != none) {
        if (kind.fork == busy) disk.add(dir, "last word.txt");
        disk.fork();
      }
      int action = static_cast<int>(random() % 40);
      if (action == 0) disk.add(dir, random_name(random));
      if (action == 1) disk.remove(dir, random_name(random));
      // Mostly instants, sometimes a long pause.
      disk.advance(random() % 20 == 0 ? 3 * kSecond : random() % (5 * kMillisecond));
      auto table = cache.names(dir);
      ASSERT_TRUE(table.ok());
      ASSERT_TRUE(same_entries(table.value->entries(), disk.expected(dir)))
          << "tick " << kind.tick << ", stamp unit " << kind.unit << ", notices "
          << kind.notices << ", fork " << kind.fork << ", step " << step;
      ++lookups;
    }
    EXPECT_LT(cache.reads(), lookups * 3u / 4u) << "a quiet directory is not read again";
    if (!kind.notices) {
      EXPECT_LT(cache.builds(), cache.reads()) << "the same names keep their table";
    } else if (kind.fork != busy) {
      EXPECT_EQ(cache.reads(), 1u) << "notices tell all";
    }
  }
}

class HostDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dos-cache-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void create(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  fs::path dir_;
};

// Over random name sets on a real disk, changed at random between lookups,
// the cached table, its lookups and the aliases are those of a fresh read.
TEST_F(HostDirectory, CachedAndFreshReadsAgree) {
  std::unique_ptr<dos::DirectorySource> host = dos::make_host_directory_source();
  dos::DirectoryCache cache(*host);
  std::mt19937 random(10);
  for (int step = 0; step < 400; ++step) {
    int changes = static_cast<int>(random() % 3);
    for (int i = 0; i < changes; ++i) {
      std::string name = random_name(random);
      if (random() % 2) {
        create(name);
      } else {
        fs::remove(dir_ / name);
      }
    }
    if (step % 100 == 99) std::this_thread::sleep_for(std::chrono::milliseconds(60));
    auto cached = cache.names(dir_);
    auto fresh = dos::read_names(dir_);
    ASSERT_TRUE(cached.ok() && fresh.ok());
    ASSERT_TRUE(same_entries(cached.value->entries(), fresh.value)) << "step " << step;
    for (const dos::NameEntry& entry : fresh.value) {
      for (const std::string& typed :
           {entry.dos_name, entry.host_name, dos::to_upper_ascii(entry.host_name) + "."}) {
        EXPECT_EQ(cached.value->find(typed), dos::find_name(cached.value->entries(), typed))
            << typed;
      }
    }
  }
}

// A forked child keeps the tables it inherits only while they hold: what it
// changes, before or after its first look, it sees, and the parent, whose
// notices the child never takes, sees it too.
TEST_F(HostDirectory, AnInheritedTableIsCheckedAsItsOwn) {
  create("photos.lzh");
  std::this_thread::sleep_for(std::chrono::milliseconds(60));  // old enough to be kept
  dos::DirectoryCache& cache = dos::directory_cache();
  ASSERT_TRUE(cache.names(dir_).ok());
  std::size_t reads = cache.reads();
  ASSERT_TRUE(cache.names(dir_).ok());
  ASSERT_EQ(cache.reads(), reads) << "kept, not read again";

  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Before and after a change of the child's own, and after one of
    // another process that it did not see coming.
    auto before = dos::directory_cache().names(dir_);
    std::ofstream(dir_ / "photos.zip") << "z";
    auto after = dos::directory_cache().names(dir_);
    bool sound = before.ok() && !before.value->find("PHOTOS.ZIP") && after.ok() &&
                 after.value->find("PHOTOS.ZIP");
    ::_exit(sound ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  auto names = cache.names(dir_);
  ASSERT_TRUE(names.ok());
  EXPECT_NE(names.value->find("PHOTOS.ZIP"), nullptr);

  // A child that changes the folder before it first looks.
  child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    fs::remove(dir_ / "photos.lzh");
    auto names = dos::directory_cache().names(dir_);
    ::_exit(names.ok() && !names.value->find("PHOTOS.LZH") ? 0 : 1);
  }
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  names = cache.names(dir_);
  ASSERT_TRUE(names.ok());
  EXPECT_EQ(names.value->find("PHOTOS.LZH"), nullptr);
}

}  // namespace
