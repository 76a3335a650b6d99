#include "tools/lha/dest_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <random>

#include "dos/error.h"
#include "dos/full_io.h"
#include "dos/identity.h"
#include "dos/names.h"
#include "process/child_start.h"
#include "run/conversion_record.h"
#include "tools/held_file.h"
#include "tools/interruption.h"
#include "tools/printable_name.h"

namespace lha {
namespace {

std::string host_error(int error_number) {
  return "write error: " + std::string(dos::message(dos::from_errno(error_number)));
}

constexpr std::string_view kTemporaryPrefix = ".lha-";
// Five characters of prefix and the six drawn in temporary_name. The three must change together,
// or is_temporary_name no longer recognises the names made here.
constexpr std::size_t kTemporaryLength = 11;

std::string temporary_name() {
  static std::mt19937 generator{std::random_device{}()};
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  // kLetters holds 36 characters and a closing zero, so sizeof is 37 and the highest index drawn
  // is 35.
  std::uniform_int_distribution<int> pick(0, sizeof kLetters - 2);
  std::string name(kTemporaryPrefix);
  for (int i = 0; i < 6; ++i) name += kLetters[pick(generator)];
  return name;
}

}  // namespace

bool is_temporary_name(const std::string& name) {
  return name.size() == kTemporaryLength && name.compare(0, kTemporaryPrefix.size(), kTemporaryPrefix) == 0;
}

namespace {

// Read once, before any thread starts: umask() can only be read by setting
// it, unless the program's start has read it already.
unsigned current_umask() {
  static const unsigned mask = [] {
    if (const int at_start = process::umask_at_start(); at_start >= 0) return static_cast<unsigned>(at_start);
    const mode_t value = umask(0);
    umask(value);
    return static_cast<unsigned>(value);
  }();
  return mask;
}

// The destination is the run's work folder when it is the folder the run's
// journal says the run made last, by identity; never outside a run.
bool is_work_folder(const std::optional<dos::FolderIdentity>& destination) {
  const std::optional<dos::FolderIdentity> work = run::recorded_work_folder();
  return work && destination && *destination == *work;
}

}  // namespace

PendingFile::PendingFile(SharedFd folder, UniqueFd file, std::string temporary_name,
                         std::string final_name, unsigned created_mode)
    : folder_(std::move(folder)),
      file_(std::move(file)),
      temporary_name_(std::move(temporary_name)),
      final_name_(std::move(final_name)),
      created_mode_(created_mode) {}

PendingFile::~PendingFile() { discard(); }

void PendingFile::discard() {
  if (committed_ || !folder_) return;
  file_ = UniqueFd();
  unlinkat(folder_->get(), temporary_name_.c_str(), 0);
  folder_.reset();
}

bool PendingFile::write(const std::uint8_t* data, std::size_t length) {
  if (tools::termination_requested()) {
    reason_ = "interrupted";
    return false;
  }
  if (!dos::write_all(file_.get(), std::string_view(reinterpret_cast<const char*>(data), length))) {
    reason_ = host_error(errno);
    return false;
  }
  return true;
}

bool PendingFile::commit(unsigned mode, std::int64_t modified) {
  auto fail = [this](int error_number) {
    reason_ = host_error(error_number);
    discard();
    return false;
  };
  if (mode != created_mode_ && fchmod(file_.get(), mode) != 0) return fail(errno);
  if (modified > 0) {
    const timespec times[2] = {{static_cast<time_t>(modified), 0},
                               {static_cast<time_t>(modified), 0}};
    if (futimens(file_.get(), times) != 0) return fail(errno);
  }
  // The file stays open, and so locked, until it has its final name.
  const int folder = folder_->get();
  if (temporary_name_ != final_name_ && renameat2(folder, temporary_name_.c_str(), folder, final_name_.c_str(),
                RENAME_NOREPLACE) != 0) {
    if (errno != EINVAL && errno != ENOSYS) return fail(errno);
    // File systems without RENAME_NOREPLACE: a hard link never replaces.
    if (linkat(folder, temporary_name_.c_str(), folder, final_name_.c_str(), 0) != 0) {
      return fail(errno);
    }
    unlinkat(folder, temporary_name_.c_str(), 0);
  }
  committed_ = true;
  if (::close(file_.release()) != 0) {
    reason_ = host_error(errno);
    unlinkat(folder, final_name_.c_str(), 0);
    folder_.reset();
    return false;
  }
  folder_.reset();
  return true;
}

std::optional<DestTree> DestTree::open(const std::filesystem::path& folder, int& error_number) {
  current_umask();  // read now, while the process has one thread
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) {
    error_number = errno;
    return std::nullopt;
  }
  std::optional<dos::FolderIdentity> identity = dos::folder_identity(fd, "", AT_EMPTY_PATH);
  const bool work_folder = is_work_folder(identity);
  return DestTree(UniqueFd(fd), work_folder, std::move(identity));
}

DestTree::Names& DestTree::names_of(const std::string& key, int folder_fd) {
  auto found = names_.find(key);
  if (found != names_.end()) return found->second;
  Names& names = names_[key];
  // Read straight from the folder's own descriptor: each folder is listed
  // once, just after it was opened, so its position is still at the start.
  alignas(dirent64) char buffer[32 * 1024];
  for (;;) {
    const ssize_t got = getdents64(folder_fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    for (ssize_t at = 0; at < got;) {
      const auto* item = reinterpret_cast<const dirent64*>(buffer + at);
      at += item->d_reclen;
      const std::string host = item->d_name;
      if (host == "." || host == "..") continue;
      // Left by an extractor that was killed while writing it.
      if (is_temporary_name(host) && tools::remove_if_abandoned(folder_fd, host)) continue;
      bool is_folder = item->d_type == DT_DIR;
      bool is_link = item->d_type == DT_LNK;
      if (item->d_type == DT_UNKNOWN) {
        struct stat info {};
        const bool known = fstatat(folder_fd, host.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0;
        is_folder = known && S_ISDIR(info.st_mode);
        is_link = known && S_ISLNK(info.st_mode);
      }
      auto [slot, inserted] =
          names.try_emplace(dos::to_upper_ascii(host), Name{host, is_folder, false, is_link});
      if (!inserted) slot->second.ambiguous = true;
    }
  }
  return names;
}

// Each folder on the way is opened with O_NOFOLLOW | O_DIRECTORY relative
// to the one above it, from the destination down, after its name was
// checked; its descriptor is then kept and used again. That is sound: a
// descriptor stays on the folder that was checked, so a name replaced or
// renamed afterwards (by another process, into a link or anything else)
// cannot redirect a write made through it, and the folder was inside the
// destination when it was checked, which is all a path walk made anew
// would establish too.
SharedFd DestTree::walk(const std::vector<std::string>& components, std::size_t count,
                        bool create, std::string& reason, std::string* key_out) {
  SharedFd current = root_;
  std::string key;
  // Below a name that several host names share ignoring case, the key no
  // longer says which folder is meant: nothing there is kept or reused.
  bool keyed = true;
  for (std::size_t i = 0; i < count; ++i) {
    const std::string& part = components[i];
    const std::string upper = dos::to_upper_ascii(part);
    const std::string child_key = key + '/' + upper;
    if (auto open = open_folders_.find(child_key); keyed && open != open_folders_.end()) {
      current = open->second;
      key = child_key;
      continue;
    }
    Names& names = names_of(key, current->get());
    auto found = names.find(upper);
    std::string host = part;
    bool created = false;
    if (found != names.end()) {
      if (!found->second.is_folder) {
        reason = std::string(found->second.is_link ? "refused: the link " : "refused: a file named ") +
                 tools::printable_host_name(found->second.host_name) + " is in the way";
        return {};
      }
      // Where several host names are equal ignoring case, only the exact
      // spelling is taken.
      if (!found->second.ambiguous) host = found->second.host_name;
      if (found->second.ambiguous) keyed = false;
    } else {
      if (!create) {
        reason = host_error(ENOENT);
        return {};
      }
      const bool made = mkdirat(current->get(), part.c_str(), 0755) == 0;
      if (!made && errno != EEXIST) {
        reason = host_error(errno);
        return {};
      }
      created = true;
      names.emplace(upper, Name{part, true});
      made_[child_key] = std::vector<std::string>(components.begin(), components.begin() + i + 1);
      // A folder made just now was empty: its table of names starts empty
      // and is kept up by this extraction, with no listing.
      if (made) names_.try_emplace(child_key);
    }
    UniqueFd next(openat(current->get(), host.c_str(),
                         O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      reason = (errno == ELOOP || errno == ENOTDIR)
                   ? "refused: a link or file named " + tools::printable_host_name(host) +
                         " is in the way"
                   : host_error(errno);
      return {};
    }
    // A folder made here stays usable by its owner whatever the umask, so
    // that what lands in it can always be changed and deleted.
    if (created && (current_umask() & 0700) != 0) fchmod(next.get(), (0755 & ~current_umask()) | 0700);
    current = std::make_shared<const UniqueFd>(std::move(next));
    if (keyed) keep_open(child_key, current);
    key = child_key;
  }
  if (key_out) *key_out = key;
  return current;
}

void DestTree::keep_open(const std::string& key, SharedFd folder) {
  // A tree of many folders would hold as many descriptors: past a few
  // dozen they are let go (files being written keep theirs).
  constexpr std::size_t kMostOpen = 64;
  if (open_folders_.size() >= kMostOpen) open_folders_.clear();
  open_folders_.emplace(key, std::move(folder));
}

void DestTree::forget_open(const std::string& key) {
  // The folder and every folder below it.
  const std::string below = key + '/';
  std::erase_if(open_folders_, [&](const auto& open) {
    return open.first == key || open.first.compare(0, below.size(), below) == 0;
  });
}

// Marks just the last folder as kept. Its parents need no mark, since a folder that still holds
// another cannot be removed by remove_unused_folders.
bool DestTree::make_folders(const std::vector<std::string>& components, std::string& reason) {
  if (!walk(components, components.size(), true, reason)) return false;
  kept_[key_of(components, components.size())] = true;
  return true;
}

std::string DestTree::key_of(const std::vector<std::string>& components, std::size_t count) {
  std::string key;
  for (std::size_t i = 0; i < count; ++i) {
    key += '/';
    key += dos::to_upper_ascii(components[i]);
  }
  return key;
}

void DestTree::remove_unused_folders() {
  // Deepest first: a folder emptied of its sub-folders can go too.
  std::vector<std::pair<std::string, std::vector<std::string>>> made(made_.begin(), made_.end());
  std::stable_sort(made.begin(), made.end(), [](const auto& a, const auto& b) {
    return a.second.size() > b.second.size();
  });
  for (const auto& [key, components] : made) {
    if (kept_.count(key)) continue;
    std::string ignored;
    SharedFd parent = walk(components, components.size() - 1, false, ignored);
    if (!parent || unlinkat(parent->get(), components.back().c_str(), AT_REMOVEDIR) != 0) continue;
    forget_open(key);
    const std::string parent_key = key_of(components, components.size() - 1);
    auto names = names_.find(parent_key);
    if (names != names_.end()) names->second.erase(dos::to_upper_ascii(components.back()));
    names_.erase(key);
  }
  made_.clear();
}

std::optional<PendingFile> DestTree::begin_file(const std::vector<std::string>& components,
                                                unsigned mode, std::string& reason) {
  std::string key;
  SharedFd folder = walk(components, components.size() - 1, true, reason, &key);
  if (!folder) return std::nullopt;
  const std::string& name = components.back();
  if (!name_free(names_of(key, folder->get()), name, reason)) return std::nullopt;
  if (work_folder_) {
    // Made with its mode at once: it has its final name already, and no
    // one reads it before the extractor has ended well.
    const int fd = ::openat(folder->get(), name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd >= 0) return PendingFile(std::move(folder), UniqueFd(fd), name, name, mode & ~current_umask());
    reason = host_error(errno);
    return std::nullopt;
  }
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string temporary = temporary_name();
    UniqueFd file(tools::create_held_file(folder->get(), temporary, O_WRONLY, 0600));
    if (file) return PendingFile(std::move(folder), std::move(file), std::move(temporary), name);
    if (file.get() != -EEXIST) {
      reason = host_error(-file.get());
      return std::nullopt;
    }
  }
  reason = host_error(EEXIST);
  return std::nullopt;
}

bool DestTree::name_free(const Names& names, const std::string& name, std::string& reason) {
  auto found = names.find(dos::to_upper_ascii(name));
  if (found == names.end()) return true;
  const Name& taken = found->second;
  if (taken.is_link) {
    reason = "refused: same name as the link " + tools::printable_host_name(taken.host_name);
  } else if (taken.host_name == name) {
    reason = "refused: already exists";
  } else {
    reason = "refused: same name as " + tools::printable_host_name(taken.host_name) + " ignoring case";
  }
  return false;
}

bool DestTree::reserve_link(const std::vector<std::string>& components, std::string& reason) {
  std::string key;
  SharedFd folder = walk(components, components.size() - 1, true, reason, &key);
  if (!folder) return false;
  const std::string& name = components.back();
  Names& names = names_of(key, folder->get());
  if (!name_free(names, name, reason)) return false;
  names.emplace(dos::to_upper_ascii(name), Name{name, false, false, true});
  return true;
}

bool DestTree::make_link(const std::vector<std::string>& components, const std::string& target,
                         std::int64_t modified, std::string& reason) {
  SharedFd folder = walk(components, components.size() - 1, false, reason);
  if (!folder) return false;
  const std::string& name = components.back();
  if (symlinkat(target.c_str(), folder->get(), name.c_str()) != 0) {
    reason = host_error(errno);
    return false;
  }
  if (modified > 0) {
    const timespec times[2] = {{static_cast<time_t>(modified), 0},
                               {static_cast<time_t>(modified), 0}};
    utimensat(folder->get(), name.c_str(), times, AT_SYMLINK_NOFOLLOW);
  }
  return true;
}

// Without this record a later a.txt would pass name_free beside an extracted A.TXT. If the folder
// is not cached there is nothing to update, as its first listing will find the file.
void DestTree::note_file(const std::vector<std::string>& components) {
  auto folder = names_.find(key_of(components, components.size() - 1));
  if (folder == names_.end()) return;
  folder->second.emplace(dos::to_upper_ascii(components.back()),
                         Name{components.back(), false});
}

void DestTree::remember_folder_time(const std::vector<std::string>& components,
                                    std::int64_t modified) {
  if (modified > 0) folder_times_.emplace_back(components, modified);
}

void DestTree::apply_folder_times() {
  // Deepest first, so that setting a folder's time never disturbs its parent's.
  std::stable_sort(folder_times_.begin(), folder_times_.end(),
                   [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
  for (const auto& [components, modified] : folder_times_) {
    std::string ignored;
    SharedFd folder = walk(components, components.size(), false, ignored);
    if (!folder) continue;
    const timespec times[2] = {{static_cast<time_t>(modified), 0},
                               {static_cast<time_t>(modified), 0}};
    futimens(folder->get(), times);
  }
  folder_times_.clear();
}

// One execute bit is enough for 0755. With a stored 0750 and a umask of 077 the result is 0700;
// with no stored mode and the same umask it is 0600.
unsigned DestTree::file_mode(std::optional<unsigned> stored_mode) {
  const unsigned wanted = (stored_mode && (*stored_mode & 0111)) ? 0755 : 0644;
  return (wanted & ~current_umask()) | 0600;
}

}  // namespace lha
