// A folder source for the folder cache's tests: folders held in memory,
// with a notice queued for every change in a watched one, per process.
#pragma once

#include <algorithm>
#include <cstddef>
#include <iterator>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dos/directory_cache.h"
#include "dos/names.h"
#include "record/run_file_names.h"

namespace test_support {

namespace fs = std::filesystem;

// A disk that queues a notice for every change in a watched directory, per
// process: fork() makes the child's queue its own (the one watch_for_child
// began, or none).
class FakeDisk : public dos::DirectorySource {
 public:
  explicit FakeDisk(bool notices) : notices_(notices) {}

  dos::Result<dos::DirectoryId> identify(const fs::path& dir) override {
    if (!names_.count(dir)) return dos::Error::path_not_found;
    return dos::DirectoryId{{1, 7}, true};
  }
  dos::Result<std::vector<std::string>> names(const fs::path& dir) override {
    if (!names_.count(dir)) return dos::Error::path_not_found;
    return names_[dir];
  }
  Presence presence(const fs::path& dir, const std::string& name) override {
    const auto& names = names_[dir];
    return std::count(names.begin(), names.end(), name) ? Presence::present : Presence::absent;
  }
  int watch(const fs::path& dir) override {
    if (!notices_) return -1;
    watches_[next_watch_] = dir;
    return next_watch_++;
  }
  void unwatch(int watch) override { watches_.erase(watch); }
  bool collect(std::vector<dos::DirectoryNotice>& out) override {
    out.insert(out.end(), queue_.begin(), queue_.end());
    queue_.clear();
    return true;
  }
  std::vector<int> watch_for_child(const std::vector<fs::path>& dirs) override {
    std::vector<int> watches(dirs.size(), -1);
    if (!notices_) return watches;
    for (std::size_t i = 0; i < dirs.size(); ++i) {
      child_watches_[next_watch_] = dirs[i];
      watches[i] = next_watch_++;
    }
    if (during_handover) during_handover();
    return watches;
  }
  bool new_process() override { return std::exchange(inherited_, false); }

  // The fork itself: this object goes on as the child.
  void fork(bool handed_over) {
    watches_ = std::move(child_watches_);
    child_watches_.clear();
    queue_ = std::move(child_queue_);
    child_queue_.clear();
    inherited_ = !handed_over;
  }

  void add(const fs::path& dir, const std::string& name) {
    auto& names = names_[dir];
    if (std::count(names.begin(), names.end(), name)) return;
    names.push_back(name);
    notice(dir, name, dos::DirectoryNotice::Change::made);
  }
  void remove(const fs::path& dir, const std::string& name) {
    auto& names = names_[dir];
    auto found = std::find(names.begin(), names.end(), name);
    if (found == names.end()) return;
    names.erase(found);
    notice(dir, name, dos::DirectoryNotice::Change::removed);
  }
  // Notices as the host gives them for an exchange of two names: each name
  // leaves and comes, the second one's last notice a leaving.
  void exchange(const fs::path& dir, const std::string& a, const std::string& b) {
    auto& names = names_[dir];
    if (a == b || !std::count(names.begin(), names.end(), a) ||
        !std::count(names.begin(), names.end(), b))
      return;
    for (const std::string* name : {&a, &b, &b, &a}) notice(dir, *name);
  }
  std::vector<dos::NameEntry> expected(const fs::path& dir) {
    std::vector<std::string> sorted = names_[dir];
    std::sort(sorted.begin(), sorted.end());
    return dos::short_names(sorted);
  }

  std::function<void()> during_handover;

 private:
  void notice(const fs::path& dir, const std::string& name,
              dos::DirectoryNotice::Change change = dos::DirectoryNotice::Change::unknown) {
    for (const auto& [watch, watched] : watches_) {
      if (watched == dir) queue_.push_back({watch, name, false, change});
    }
    for (const auto& [watch, watched] : child_watches_) {
      if (watched == dir) child_queue_.push_back({watch, name, false, change});
    }
  }

  bool notices_, inherited_ = false;
  int next_watch_ = 1;
  std::map<int, fs::path> watches_, child_watches_;
  std::vector<dos::DirectoryNotice> queue_, child_queue_;
  std::map<fs::path, std::vector<std::string>> names_;
};

inline bool same_entries(const std::vector<dos::NameEntry>& a, const std::vector<dos::NameEntry>& b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const auto& x, const auto& y) {
    return x.host_name == y.host_name && x.dos_name == y.dos_name;
  });
}

// Names that give aliases, collisions and plain names alike.
inline std::string random_name(std::mt19937& random) {
  static const char* const names[] = {
      "photos.lzh", "PHOTOS.LZH", "Photos.lzh", "long name.lzh", "long name.zip", "long name",
      "LONGNA~1.LZH", "LONGNA~2.ZIP", "longname.txt", "a.txt", "A.TXT", "x.tar.gz", ".profile",
      "vornale.k1", "VORNALE.K2", vornale::kWorkFolder, "100%.txt", "con.txt", "readme", "README.md",
      "LONGNAMEXY.1", "LONGNAMEXZ.1", "S001_0.LZH", "S001_0.ZIP", "s001_0.lzh"};
  return names[random() % std::size(names)];
}

}  // namespace test_support
