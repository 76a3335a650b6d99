#include "dos/directory_cache.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "dos/bundled_programs.h"
#include "dos/host_directory.h"
#include "dos/host_directory_source.h"
#include "tests/support/fake_disk.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// Outside a run: every folder named afresh.
dos::NoNameMemory no_names;

using test_support::FakeDisk;
using test_support::random_name;
using test_support::same_entries;

// The entry a lookup found, by its names (a table keeps its entries apart
// from the listing it gives).
std::optional<std::pair<std::string, std::string>> found_entry(const dos::NameEntry* entry) {
  if (entry == nullptr) return std::nullopt;
  return std::make_pair(entry->host_name, entry->dos_name);
}

// Every lookup gives what a fresh read would, through adds, removes,
// renames and exchanges, with notices and without, and in a child forked
// at step 500 whichever way.
TEST(DirectoryCache, NeverStale) {
  enum Fork { none, handed_over, changed_while_handed_over, plain };
  struct Case {
    bool notices;
    Fork fork;
  };
  const Case cases[] = {{false, none},       {true, none},
                        {true, handed_over}, {true, changed_while_handed_over},
                        {true, plain},       {false, handed_over}};
  for (const Case& c : cases) {
    FakeDisk disk(c.notices);
    dos::DirectoryCache cache(disk, no_names);
    const fs::path dir = "/c/arc";
    disk.add(dir, "photos.lzh");
    std::mt19937 random(7);
    int lookups = 0;
    for (int step = 0; step < 1000; ++step) {
      if (step == 500 && c.fork != none) {
        if (c.fork == changed_while_handed_over)
          disk.during_handover = [&] { disk.add(dir, "last word.txt"); };
        if (c.fork != plain) cache.before_fork();
        disk.fork(c.fork != plain);
        if (c.fork != plain) cache.after_fork(true);
      }
      const std::string name = random_name(random), other = random_name(random);
      switch (random() % 8) {
        case 0: disk.add(dir, name); break;
        case 1: disk.remove(dir, name); break;
        case 2:  // a rename, over the other name if it is there
          disk.remove(dir, name);
          disk.remove(dir, other);
          disk.add(dir, other);
          break;
        case 3: disk.exchange(dir, name, other); break;
        default: break;
      }
      auto table = cache.names(dir);
      ASSERT_TRUE(table.ok());
      ASSERT_TRUE(same_entries(table.value->entries(), disk.expected(dir)))
          << "notices " << c.notices << ", fork " << c.fork << ", step " << step;
      ++lookups;
    }
    if (!c.notices) {
      EXPECT_EQ(cache.reads(), static_cast<std::size_t>(lookups)) << "read at every lookup";
      EXPECT_LT(cache.builds(), cache.reads()) << "the same names keep their table";
    } else {
      EXPECT_EQ(cache.reads(), c.fork == plain ? 2u : 1u) << "notices tell all, fork " << c.fork;
    }
  }
}

// Within a moment the folders are as the first lookup found them; the
// notices are taken at the next lookup after it, nested moments included.
// A memory of names that names every folder by the run it is in (a
// "RUNn" prefix), none outside one.
class RunByRunNames final : public dos::NameMemory {
 public:
  std::uint64_t run = 0;
  std::uint64_t which() override { return run; }
  bool knows(const dos::FolderId&) override { return false; }
  std::vector<dos::NameEntry> name(const dos::FolderId&, const std::vector<std::string>& host_names) override {
    std::vector<dos::NameEntry> entries;
    for (const std::string& host : host_names) entries.push_back({host, "RUN" + std::to_string(run)});
    return entries;
  }
  std::string host_name_for_new(const dos::FolderId&, const std::string& dos_name) override { return dos_name; }
  void forget(const dos::FolderId&) override {}
};

// The cache names folders by the memory it is made with, as that memory
// names them now: a run that starts or ends after the cache is made
// forgets the tables named before, watched or not.
TEST(DirectoryCache, TablesFollowTheRunOfTheMemoryItIsMadeWith) {
  for (const bool notices : {false, true}) {
    SCOPED_TRACE(notices ? "watched" : "read at every lookup");
    FakeDisk disk(notices);
    RunByRunNames memory;
    dos::DirectoryCache cache(disk, memory);
    const fs::path dir = "/c/arc";
    disk.add(dir, "photos.lzh");
    struct Step {
      std::uint64_t run;
      const char* dos_name;
      bool in_run;
    };
    const Step steps[] = {{0, "PHOTOS.LZH", false}, {1, "RUN1", true}, {1, "RUN1", true},
                          {2, "RUN2", true},        {0, "PHOTOS.LZH", false}};
    for (const Step& step : steps) {
      memory.run = step.run;
      auto table = cache.names(dir);
      ASSERT_TRUE(table.ok());
      ASSERT_EQ(table.value->entries().size(), 1u);
      EXPECT_EQ(table.value->entries()[0].dos_name, step.dos_name) << "run " << step.run;
      EXPECT_EQ(cache.in_run(), step.in_run) << "run " << step.run;
    }
  }
}

TEST(DirectoryCache, AMomentTakesTheNoticesOnceAtItsFirstLookup) {
  FakeDisk disk(true);
  dos::DirectoryCache cache(disk, no_names);
  const fs::path dir = "/c/arc";
  disk.add(dir, "a.txt");
  auto names_now = [&] {
    auto table = cache.names(dir);
    EXPECT_TRUE(table.ok());
    std::vector<std::string> names;
    for (const dos::NameEntry& entry : table.value->entries()) names.push_back(entry.host_name);
    std::sort(names.begin(), names.end());
    return names;
  };
  using Names = std::vector<std::string>;
  EXPECT_EQ(names_now(), Names({"a.txt"}));
  {
    dos::DirectoryCache::Moment moment(cache);
    disk.add(dir, "b.txt");
    EXPECT_EQ(names_now(), Names({"a.txt", "b.txt"})) << "the first lookup takes the notices";
    disk.add(dir, "c.txt");
    {
      dos::DirectoryCache::Moment inner(cache);
      EXPECT_EQ(names_now(), Names({"a.txt", "b.txt"})) << "a nested moment is the same moment";
    }
    EXPECT_EQ(names_now(), Names({"a.txt", "b.txt"}));
  }
  EXPECT_EQ(names_now(), Names({"a.txt", "b.txt", "c.txt"})) << "after the moment, every change";
  {
    dos::DirectoryCache::Moment moment(cache);
    disk.remove(dir, "a.txt");
    EXPECT_EQ(names_now(), Names({"b.txt", "c.txt"})) << "a new moment takes the notices again";
  }
  EXPECT_EQ(cache.reads(), 1u);
}

// Within a moment, a change this process tells of is taken at the next
// lookup; once it has started a program, every lookup takes the notices,
// till the program (or the command that started it) has ended; and a child
// forked in a moment leaves the parent's moment behind.
TEST(DirectoryCache, AMomentTakesTheChangesItIsToldOf) {
  FakeDisk disk(true);
  dos::DirectoryCache cache(disk, no_names);
  const fs::path dir = "/c/arc";
  disk.add(dir, "a.txt");
  auto seen = [&](const std::string& host_name) {
    auto table = cache.names(dir);
    EXPECT_TRUE(table.ok());
    for (const dos::NameEntry& entry : table.value->entries()) {
      if (entry.host_name == host_name) return true;
    }
    return false;
  };
  ASSERT_TRUE(seen("a.txt"));
  dos::DirectoryCache::Moment moment(cache);
  EXPECT_TRUE(seen("a.txt"));
  disk.add(dir, "untold.txt");
  EXPECT_FALSE(seen("untold.txt")) << "the moment's folders";
  disk.add(dir, "told.txt");
  cache.changed();
  EXPECT_TRUE(seen("told.txt") && seen("untold.txt")) << "a change told of";
  disk.add(dir, "after_command.txt");
  cache.command_ended();
  EXPECT_FALSE(seen("after_command.txt")) << "a command that started no program";
  cache.before_fork();
  cache.after_fork(false);
  disk.add(dir, "untold_end.txt");
  cache.command_ended();
  EXPECT_TRUE(seen("untold_end.txt")) << "a command whose program's end was not told";
  EXPECT_TRUE(seen("after_command.txt"));
  cache.before_fork();
  cache.after_fork(false);
  for (const char* name : {"p1.txt", "p2.txt"}) {
    disk.add(dir, name);
    EXPECT_TRUE(seen(name)) << "while a program runs";
  }
  disk.add(dir, "last.txt");
  cache.programs_ended();
  EXPECT_TRUE(seen("last.txt")) << "the program's last change";
  disk.add(dir, "after.txt");
  EXPECT_FALSE(seen("after.txt")) << "the moment's folders again";
  cache.before_fork();
  disk.fork(true);
  cache.after_fork(true);
  for (const char* name : {"c1.txt", "c2.txt"}) {
    disk.add(dir, name);
    EXPECT_TRUE(seen(name)) << "in the child";
  }
}

// A fork hands the child every watched table but those left out, which
// the child reads again; both are up to date there.
TEST(DirectoryCache, ATableLeftOutOfForksIsReadAgainInTheChild) {
  FakeDisk disk(true);
  dos::DirectoryCache cache(disk, no_names);
  const fs::path arc = "/c/arc", bin = "/usr/bin";
  disk.add(arc, "a.lzh");
  disk.add(bin, "ls");
  ASSERT_TRUE(cache.names(arc).ok());
  ASSERT_TRUE(cache.names(bin).ok());
  cache.leave_out_of_forks(bin);
  cache.before_fork();
  disk.fork(true);
  cache.after_fork(true);
  const std::size_t reads = cache.reads();
  disk.add(arc, "b.lzh");
  disk.add(bin, "cp");
  for (const fs::path& dir : {arc, bin}) {
    auto table = cache.names(dir);
    ASSERT_TRUE(table.ok());
    EXPECT_TRUE(same_entries(table.value->entries(), disk.expected(dir))) << dir;
  }
  EXPECT_EQ(cache.reads(), reads + 1) << "only the table left out is read again";
}

// The host without notices, as when inotify cannot be had.
class NoWatches : public dos::DirectorySource {
 public:
  NoWatches() : host_(dos::make_host_directory_source()) {}
  Presence presence(const fs::path& dir, const std::string& name) override {
    return host_->presence(dir, name);
  }
  dos::Result<dos::DirectoryId> identify(const fs::path& dir) override {
    return host_->identify(dir);
  }
  dos::Result<std::vector<std::string>> names(const fs::path& dir) override {
    return host_->names(dir);
  }

 private:
  std::unique_ptr<dos::DirectorySource> host_;
};

class HostDirectory : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    dir_ = root_ / "arc";
    fs::create_directory(dir_);
    fs::create_directory(root_ / "aside");
  }
  void create(const std::string& name) { std::ofstream(dir_ / name) << "x"; }

  test_support::TempDir temp_;
  fs::path root_, dir_;
};

// One change of the folder, made with the host's own calls.
void change(const fs::path& dir, const fs::path& aside, int kind, const std::string& name,
            const std::string& other) {
  const fs::path path = dir / name, other_path = dir / other;
  switch (kind) {
    case 0: std::ofstream(path) << "x"; break;
    case 1: ::unlink(path.c_str()); break;
    case 2: ::rename(path.c_str(), other_path.c_str()); break;  // over `other` if there
    case 3: ::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, other_path.c_str(), RENAME_EXCHANGE); break;
    case 4:  // out of the folder and back under the other name
      ::rename(path.c_str(), (aside / name).c_str());
      ::rename((aside / name).c_str(), other_path.c_str());
      break;
    case 5: ::mkdir(path.c_str(), 0755); break;
    case 6: ::rmdir(path.c_str()); break;
    case 7: ::symlink("nowhere", path.c_str()); break;
  }
}

// Over random changes made by this process and by others, the cached table,
// its lookups and the aliases are those of a fresh read, with notices and
// without.
TEST_F(HostDirectory, CachedAndFreshReadsAgree) {
  enum Changer { this_process, another_process };
  struct Case {
    bool notices;
    Changer changer;
  };
  const Case cases[] = {{true, this_process}, {true, another_process},
                        {false, this_process}, {false, another_process}};
  for (const Case& c : cases) {
    std::unique_ptr<dos::DirectorySource> source =
        c.notices ? dos::make_host_directory_source() : std::make_unique<NoWatches>();
    dos::DirectoryCache cache(*source, no_names);
    std::mt19937 random(10);
    for (int step = 0; step < 150; ++step) {
      const int kind = static_cast<int>(random() % 8);
      const std::string name = random_name(random), other = random_name(random);
      if (c.changer == this_process) {
        change(dir_, root_ / "aside", kind, name, other);
      } else {
        const pid_t child = ::fork();
        if (child == 0) {
          change(dir_, root_ / "aside", kind, name, other);
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
      }
      auto cached = cache.names(dir_);
      auto fresh = dos::read_names(dir_);
      ASSERT_TRUE(cached.ok() && fresh.ok());
      ASSERT_TRUE(same_entries(cached.value->entries(), fresh.value))
          << "notices " << c.notices << ", changer " << c.changer << ", step " << step;
      for (const dos::NameEntry& entry : fresh.value) {
        for (const std::string& typed :
             {entry.dos_name, entry.host_name, dos::to_upper_ascii(entry.host_name) + "."}) {
          EXPECT_EQ(found_entry(cached.value->find(typed)),
                    found_entry(dos::find_name(cached.value->entries(), typed)))
              << typed;
        }
      }
    }
    if (c.notices) {
      EXPECT_EQ(cache.reads(), 1u);
    }
    fs::remove_all(dir_);
    fs::create_directory(dir_);
  }
}

// A watched folder's table is known without a look at the folder: up to
// date with every name made, removed or moved in, by any process, until the
// folder itself goes; a folder never read, or read without notices, has none.
TEST_F(HostDirectory, AWatchedTableFollowsItsNoticesUntilTheFolderGoes) {
  NoWatches unwatched;
  dos::DirectoryCache without_notices(unwatched, no_names);
  ASSERT_TRUE(without_notices.names(dir_).ok());
  EXPECT_EQ(without_notices.watched_names(dir_), nullptr);

  std::unique_ptr<dos::DirectorySource> host = dos::make_host_directory_source();
  dos::DirectoryCache cache(*host, no_names);
  EXPECT_EQ(cache.watched_names(dir_), nullptr);
  create("first.txt");
  ASSERT_TRUE(cache.names(dir_).ok());
  std::ofstream(root_ / "aside" / "moved.exe") << "x";
  const std::function<void()> changes[] = {
      [&] { create("made.com"); },
      [&] { fs::rename(root_ / "aside" / "moved.exe", dir_ / "moved.exe"); },
      [&] { fs::remove(dir_ / "first.txt"); },
      [&] {
        const pid_t child = ::fork();
        if (child == 0) {
          std::ofstream(dir_ / "other.bat") << "x";
          ::_exit(0);
        }
        ::waitpid(child, nullptr, 0);
      },
  };
  for (const auto& change : changes) {
    change();
    std::shared_ptr<const dos::NameTable> table = cache.watched_names(dir_);
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(same_entries(table->entries(), dos::read_names(dir_).value));
  }
  EXPECT_EQ(cache.reads(), 1u);
  fs::rename(dir_, root_ / "aside" / "arc");
  EXPECT_EQ(cache.watched_names(dir_), nullptr);
}

// A folder put in the place of the one read is read in turn.
TEST_F(HostDirectory, AFolderPutInItsPlaceIsReadAgain) {
  create("old.txt");
  std::unique_ptr<dos::DirectorySource> host = dos::make_host_directory_source();
  dos::DirectoryCache cache(*host, no_names);
  ASSERT_TRUE(cache.names(dir_).ok());
  fs::create_directory(root_ / "new");
  std::ofstream(root_ / "new" / "new.txt") << "x";
  fs::rename(dir_, root_ / "aside" / "arc");
  fs::rename(root_ / "new", dir_);
  auto names = cache.names(dir_);
  ASSERT_TRUE(names.ok());
  EXPECT_TRUE(same_entries(names.value->entries(), dos::read_names(dir_).value));
}

// A folder above the one read, renamed, removed, or replaced by another
// folder or a link, by this process or another: the next lookup gives what
// a fresh read of the path gives, and so does every lookup after it.
TEST_F(HostDirectory, AFolderAboveChangedIsNoticed) {
  enum Change { renamed_and_replaced, removed, replaced_by_link, renamed_back };
  for (const Change change : {renamed_and_replaced, removed, replaced_by_link, renamed_back}) {
    for (const bool by_another_process : {false, true}) {
      SCOPED_TRACE(testing::Message() << "change " << change << ", another process " << by_another_process);
      const fs::path top = root_ / "top", deep = top / "mid" / "arc";
      fs::remove_all(top);
      fs::remove_all(root_ / "old");
      fs::remove_all(root_ / "other");
      fs::create_directories(deep);
      std::ofstream(deep / "old.txt") << "x";
      fs::create_directories(root_ / "other" / "mid" / "arc");
      std::ofstream(root_ / "other" / "mid" / "arc" / "new.txt") << "x";
      std::unique_ptr<dos::DirectorySource> host = dos::make_host_directory_source();
      dos::DirectoryCache cache(*host, no_names);
      ASSERT_TRUE(cache.names(deep).ok());
      ASSERT_TRUE(cache.names(deep).ok());
      auto make_change = [&] {
        switch (change) {
          case renamed_and_replaced:
            fs::rename(top / "mid", root_ / "old");
            fs::rename(root_ / "other" / "mid", top / "mid");
            break;
          case removed: fs::rename(top, root_ / "old"); break;
          case replaced_by_link:
            fs::rename(top / "mid", root_ / "old");
            fs::create_directory_symlink(root_ / "other" / "mid", top / "mid");
            break;
          case renamed_back:  // away and back: the same folder again
            fs::rename(top, root_ / "old");
            fs::rename(root_ / "old", top);
            break;
        }
      };
      if (by_another_process) {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
          make_change();
          ::_exit(0);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
      } else {
        make_change();
      }
      for (int look = 0; look < 2; ++look) {
        auto cached = cache.names(deep);
        auto fresh = dos::read_names(deep);
        ASSERT_EQ(cached.ok(), fresh.ok()) << "look " << look;
        if (fresh.ok()) EXPECT_TRUE(same_entries(cached.value->entries(), fresh.value)) << "look " << look;
      }
    }
  }
}

// A process started without standard input still has its notices above
// descriptor 2, where a child's standard streams go.
TEST_F(HostDirectory, TheNoticesNeverTakeAStandardDescriptor) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(STDIN_FILENO);
    bool read = dos::directory_cache(no_names).names(dir_).ok();
    ::_exit(read && dos::directory_notices_descriptor() > 2 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// What the child of a fork checks, as a bundled program would.
fs::path g_dir;
std::size_t g_reads_before;
int g_ready_fd = -1;

// Waits for the parent's word, then looks: it must see what the parent
// added after the fork, and then what it adds itself.
int looking_entry(int, char**) {
  char byte;
  if (::read(g_ready_fd, &byte, 1) != 1) return 10;
  dos::DirectoryCache& cache = dos::directory_cache(no_names);
  auto seen = cache.names(g_dir);
  if (!seen.ok() || !seen.value->find("PARENT.TXT")) return 1;
  std::ofstream(g_dir / "child.txt") << "c";
  seen = cache.names(g_dir);
  if (!seen.ok() || !seen.value->find("CHILD.TXT")) return 2;
  return cache.reads() == g_reads_before ? 0 : 3;  // 3: sound, but read again
}

// A child keeps its parent's tables only as far as it can tell they hold:
// through fork_flushed, with notices of its own (no second read); through
// a plain fork, by reading again. The parent keeps its own watches and sees
// what the child changed.
TEST_F(HostDirectory, AForkedChildSeesEveryChangeAndSoDoesItsParent) {
  struct Case {
    bool flushed;
    int expected_exit;
  };
  const Case cases[] = {{true, 0}, {false, 3}};
  for (const Case& c : cases) {
    fs::remove(dir_ / "parent.txt");
    fs::remove(dir_ / "child.txt");
    create("photos.lzh");
    dos::DirectoryCache& cache = dos::directory_cache(no_names);
    ASSERT_TRUE(cache.names(dir_).ok());
    g_dir = dir_;
    g_reads_before = cache.reads();
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    g_ready_fd = ready[0];
    const pid_t child = c.flushed ? process::fork_flushed() : ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (c.flushed) {
        char name[] = "LHA.EXE";
        char* argv[] = {name, nullptr};
        char* envp[] = {nullptr};
        process::run_entry_in_child(looking_entry, argv, envp, ready[0]);
      }
      ::_exit(looking_entry(0, nullptr));
    }
    ::close(ready[0]);
    create("parent.txt");
    ASSERT_EQ(::write(ready[1], "go", 1), 1);
    ::close(ready[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.expected_exit)
        << "fork_flushed " << c.flushed << ", status " << status;
    auto names = cache.names(dir_);
    ASSERT_TRUE(names.ok());
    EXPECT_NE(names.value->find("CHILD.TXT"), nullptr);
    EXPECT_EQ(cache.reads(), g_reads_before) << "the parent's watch holds";
  }
}

// A child that waits for the parent's word on its socket, looks (it must see
// what the parent added after the fork, and then the file argv[1] it makes),
// says so, and ends at the parent's next word: 0 when its tables held without
// a second read.
int talking_entry(int, char** argv) {
  char byte;
  if (::read(g_ready_fd, &byte, 1) != 1) return 10;
  dos::DirectoryCache& cache = dos::directory_cache(no_names);
  auto seen = cache.names(g_dir);
  if (!seen.ok() || !seen.value->find("PARENT.TXT")) return 1;
  std::ofstream(g_dir / argv[1]) << "c";
  seen = cache.names(g_dir);
  if (!seen.ok() || !seen.value->find(dos::to_upper_ascii(argv[1]))) return 2;
  if (::write(g_ready_fd, "l", 1) != 1 || ::read(g_ready_fd, &byte, 1) != 1) return 11;
  return cache.reads() == g_reads_before ? 0 : 3;
}

// A bundled program's queue of notices outlives it: the next program takes
// it over once the first has ended, and still sees every change made after
// its own start; a program started while another lives gets a queue of its
// own, so that neither takes the other's notices.
TEST_F(HostDirectory, AQueueOfNoticesGoesToOneLiveChildAtATime) {
  const bool overlapping_cases[] = {false, true};
  for (const bool overlapping : overlapping_cases) {
    create("photos.lzh");
    dos::DirectoryCache& cache = dos::directory_cache(no_names);
    ASSERT_TRUE(cache.names(dir_).ok());
    g_dir = dir_;
    struct Child {
      pid_t pid = -1;
      int socket = -1;
    };
    Child children[2];
    const char* made[] = {"first.txt", "second.txt"};
    // Starts child i; the parent's file is made after it.
    const auto start = [&](int i) {
      fs::remove(dir_ / "parent.txt");
      ASSERT_TRUE(cache.names(dir_).ok());
      g_reads_before = cache.reads();
      int pair[2];
      ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair), 0);
      g_ready_fd = pair[1];
      const pid_t pid = process::fork_flushed();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        char name[] = "PKZIP.EXE";
        std::string file = made[i];
        char* argv[] = {name, file.data(), nullptr};
        char* envp[] = {nullptr};
        process::run_entry_in_child(talking_entry, argv, envp, pair[1]);
      }
      ::close(pair[1]);
      children[i] = {pid, pair[0]};
      create("parent.txt");
    };
    const auto look = [&](int i) {
      char byte = 0;
      ASSERT_EQ(::send(children[i].socket, "g", 1, MSG_NOSIGNAL), 1);
      EXPECT_EQ(::read(children[i].socket, &byte, 1), 1) << "child " << i << " looked";
    };
    const auto end = [&](int i) {
      (void)!::send(children[i].socket, "e", 1, MSG_NOSIGNAL);
      ::close(children[i].socket);
      int status = 0;
      ASSERT_EQ(::waitpid(children[i].pid, &status, 0), children[i].pid);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
          << "overlapping " << overlapping << ", child " << i << ", status " << status;
    };
    if (overlapping) {
      start(0);
      start(1);
      look(0);
      look(1);
      end(0);
      end(1);
    } else {
      start(0);
      look(0);
      end(0);
      start(1);
      look(1);
      end(1);
    }
    auto names = cache.names(dir_);
    ASSERT_TRUE(names.ok());
    EXPECT_NE(names.value->find("FIRST.TXT"), nullptr);
    EXPECT_NE(names.value->find("SECOND.TXT"), nullptr);
    for (const char* name : made) fs::remove(dir_ / name);
  }
}

}  // namespace
