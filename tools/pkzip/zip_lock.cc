#include "tools/pkzip/zip_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "tools/interruption.h"
#include "tools/pkzip/name_key.h"

namespace pkzip {
namespace {

using tools::UniqueFd;

// A folder of the user's alone: theirs, not a link, writable by no one else.
// Its entry is looked at, not opened: no one else may replace it (its parent
// is the system's, or /tmp, where only an entry's owner may move it).
bool is_own_folder(const std::string& path, uid_t user) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == user &&
         (info.st_mode & 022) == 0;
}

// The user's runtime folder when the system gives one, else one in /tmp;
// the first that can be had. Made only when it is not there yet.
std::optional<std::string> runtime_folder(std::string& problem) {
  const uid_t user = ::geteuid();
  const std::string uid = std::to_string(user);
  const std::string run_user = "/run/user/" + uid;
  std::vector<std::string> candidates;
  if (is_own_folder(run_user, user)) candidates.push_back(run_user + "/vornale");
  candidates.push_back("/tmp/vornale-" + uid);
  for (const std::string& folder : candidates) {
    if (is_own_folder(folder, user)) return folder;
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) {
      problem = "cannot make the lock folder " + folder + ": " + std::strerror(errno);
    } else if (!is_own_folder(folder, user)) {
      problem = "the lock folder " + folder + " is not this user's own";
    } else {
      return folder;
    }
  }
  return std::nullopt;
}

std::uint64_t fnv1a(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 0x100000001b3ULL;
  }
  return hash;
}

// Locks the lock file, opening it (made when missing) unless `fd` holds it
// already: a packer that waits keeps it open. A file that the packer before
// removed as it let go is not the lock any more: it is opened anew.
enum class Attempt { taken, busy, failed };

Attempt try_lock(const std::string& path, UniqueFd& fd, std::string& problem) {
  if (!fd) fd = UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!fd) {
    problem = "cannot open the lock file " + path + ": " + std::strerror(errno);
    return Attempt::failed;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK || errno == EINTR) return Attempt::busy;
    problem = "cannot lock " + path + ": " + std::strerror(errno);
    return Attempt::failed;
  }
  struct stat held {}, named {};
  if (::fstat(fd.get(), &held) == 0 && ::lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
      held.st_ino == named.st_ino && S_ISREG(named.st_mode)) {
    return Attempt::taken;
  }
  fd = UniqueFd();
  return Attempt::busy;
}

}  // namespace

ZipLock::~ZipLock() {
  if (held.valid()) ::unlink(path.c_str());
}

std::optional<std::string> zip_lock_path(int folder_fd, std::string_view host_name, std::string& problem) {
  struct stat folder {};
  if (::fstat(folder_fd, &folder) != 0) {
    problem = std::string("cannot read the archive's folder: ") + std::strerror(errno);
    return std::nullopt;
  }
  const std::optional<std::string> runtime = runtime_folder(problem);
  if (!runtime) return std::nullopt;
  char name[96];
  std::snprintf(name, sizeof(name), "/pkzip-%llx-%llx-%016llx.lock", static_cast<unsigned long long>(folder.st_dev),
                static_cast<unsigned long long>(folder.st_ino),
                static_cast<unsigned long long>(fnv1a(name_key(host_name))));
  return *runtime + name;
}

ZipLock take_zip_lock(int folder_fd, std::string_view host_name, std::chrono::milliseconds wait,
                      const std::function<void()>& waiting) {
  ZipLock lock;
  const std::optional<std::string> path = zip_lock_path(folder_fd, host_name, lock.problem);
  if (!path) return lock;
  lock.path = *path;
  const auto deadline = std::chrono::steady_clock::now() + wait;
  bool told = false;
  UniqueFd fd;
  for (;;) {
    switch (try_lock(*path, fd, lock.problem)) {
      case Attempt::taken:
        lock.held = std::move(fd);
        return lock;
      case Attempt::failed:
        return lock;
      case Attempt::busy:
        break;
    }
    if (!told && waiting) waiting();
    told = true;
    if (std::chrono::steady_clock::now() >= deadline || tools::termination_requested()) {
      lock.timed_out = true;
      return lock;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace pkzip
