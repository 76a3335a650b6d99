#include "dos/host_directory_source.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cerrno>
#include <unordered_map>
#include <utility>

#include "dos/host_directory.h"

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

// The process's id, asked of the kernel once per process: the queue's owner
// is checked at every lookup, and a fork renews the id in the child. Every
// fork, a plain one too, hence pthread_atfork rather than a fork hook; it is
// registered when first asked, so nothing depends on the link order.
std::atomic<pid_t> g_this_process{0};

pid_t this_process() {
  static const bool renewed_on_fork =
      ::pthread_atfork(nullptr, nullptr, [] { g_this_process.store(::getpid(), std::memory_order_relaxed); }) == 0;
  if (!renewed_on_fork) return ::getpid();
  pid_t pid = g_this_process.load(std::memory_order_relaxed);
  if (pid == 0) {
    pid = ::getpid();
    g_this_process.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

// Covers names and the directory itself, not contents or attributes: a file that only grows gives
// no notice. IN_ONLYDIR is a flag that makes adding a watch fail on anything but a directory.
constexpr std::uint32_t kEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO |
                                  IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// A queue of notices, never on descriptors 0-2: a child puts its standard
// streams there.
int new_notices() {
  // Non-blocking, because collect reads until the queue is empty and relies on EAGAIN to stop.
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
    if (owner_ != this_process()) return;
    if (notices_ >= 0) ::close(notices_);
    if (child_notices_ >= 0) ::close(child_notices_);
  }

  Result<DirectoryId> identify(const fs::path& dir) override {
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0)
      return errno == ENOENT ? Error::path_not_found : from_errno(errno);
    DirectoryId id;
    id.object = object_of(info);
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
    // Only ENOENT proves absence; any other failure, such as a denied search, leaves the answer
    // open.
    return errno == ENOENT ? Presence::absent : Presence::unknown;
  }

  int watch(const fs::path& dir) override {
    if (!own_notices()) return -1;
    return ::inotify_add_watch(notices_, dir.c_str(), kEvents);
  }

  int watch_unfollowed(const fs::path& dir) override {
    if (!own_notices()) return -1;
    return ::inotify_add_watch(notices_, dir.c_str(), kEvents | IN_DONT_FOLLOW);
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
          using Change = DirectoryNotice::Change;
          const Change change = event->mask & IN_CREATE   ? Change::made
                                : event->mask & IN_DELETE ? Change::removed
                                                          : Change::unknown;
          out.push_back({event->wd, event->name, false, change});
        }
      }
      // Room left for the longest notice: the queue was empty when read.
      if (sizeof buffer - static_cast<std::size_t>(got) >= sizeof(inotify_event) + NAME_MAX + 1) return !lost;
    }
  }

  std::vector<int> watch_for_child(const std::vector<fs::path>& dirs) override {
    std::vector<int> watches(dirs.size(), -1);
    if (!own_notices() || !ready_child_notices()) return watches;
    for (std::size_t i = 0; i < dirs.size(); ++i)
      watches[i] = ::inotify_add_watch(child_notices_, dirs[i].c_str(), kEvents);
    handing_over_ = true;
    return watches;
  }

  // Only close: the child may exec next. The parent keeps its copy of the
  // child's queue for the next child (see ready_child_notices).
  void forked(bool in_child) override {
    if (!std::exchange(handing_over_, false)) return;
    if (in_child) {
      if (notices_ >= 0) ::close(notices_);  // the parent's queue: reading it would take the parent's notices
      notices_ = std::exchange(child_notices_, -1);
      owner_ = this_process();
      ::fcntl(notices_, F_SETOWN, owner_);  // the queue's holder, for the parent to see
    }
  }

  bool new_process() override {
    check_process();
    return std::exchange(inherited_, false);
  }

  int descriptor() const { return owner_ == this_process() ? notices_ : -1; }

 private:
  // A process forked without watch_for_child holds its parent's queue:
  // it lets go of it and makes its own when it needs one.
  void check_process() {
    const pid_t pid = this_process();
    if (owner_ == pid) return;
    if (owner_ != 0 && notices_ >= 0) {
      ::close(notices_);
      notices_ = -1;
      inherited_ = true;
    }
    if (owner_ != 0 && child_notices_ >= 0) {
      ::close(child_notices_);  // the parent's, for its own children
      child_notices_ = -1;
    }
    owner_ = pid;
    init_failed_ = false;
  }

  // The queue for the next child, emptied. The last close of a queue that
  // holds watches waits for the kernel to free them (a grace period shared
  // by every queue on the machine, milliseconds on a busy one), and a
  // program's end is waited for: so a queue handed to a child is kept and
  // handed to the next child once that one has ended, instead of being
  // closed by the child as it ends. A queue still held by a live process is
  // let go and a new one made.
  bool ready_child_notices() {
    if (child_notices_ >= 0 && (handed_out_ >= kMaxHandOuts || !holder_ended(child_notices_))) {
      ::close(child_notices_);
      child_notices_ = -1;
    }
    if (child_notices_ < 0) {
      child_notices_ = new_notices();
      handed_out_ = 0;
      if (child_notices_ < 0) return false;
    } else {
      discard_notices(child_notices_);
    }
    // Named as the queue's holder until a child takes it over; where that
    // cannot be told, it is used once.
    ++handed_out_;
    if (::fcntl(child_notices_, F_SETOWN, owner_) != 0) handed_out_ = kMaxHandOuts;
    return true;
  }

  // Whether the last process the queue was handed to has ended: it names
  // itself as the queue's holder when it takes it over, and the kernel
  // gives 0 for a holder that has been reaped.
  bool holder_ended(int queue) const {
    const pid_t holder = static_cast<pid_t>(::fcntl(queue, F_GETOWN));
    if (holder == 0) return true;
    return holder > 0 && holder != owner_ && ::kill(holder, 0) != 0 && errno == ESRCH;
  }

  // Till a read leaves room for the longest notice: the queue was empty then.
  static void discard_notices(int queue) {
    alignas(inotify_event) char buffer[16 * 1024];
    ssize_t got;
    while ((got = ::read(queue, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)) {
      if (got > 0 && sizeof buffer - static_cast<std::size_t>(got) >= sizeof(inotify_event) + NAME_MAX + 1) return;
    }
  }

  bool own_notices() {
    check_process();
    if (notices_ < 0 && !init_failed_) {
      notices_ = new_notices();
      // Remembered so that a process without a queue does not retry inotify_init1 on every call.
      init_failed_ = notices_ < 0;
    }
    return notices_ >= 0;
  }

  std::unordered_map<dev_t, bool> local_devices_;
  int notices_ = -1;
  // Watches of the folders its children keep, once handed out, all the
  // watches those children made are left on it: a new queue is made after
  // so many children.
  static constexpr int kMaxHandOuts = 64;
  int child_notices_ = -1;  // the queue for this process's children
  int handed_out_ = 0;      // children it has been handed to
  bool handing_over_ = false;  // between watch_for_child and forked
  bool inherited_ = false;
  bool init_failed_ = false;
  pid_t owner_ = 0;
};

HostSource& host_source() {
  thread_local HostSource source;
  return source;
}

}  // namespace

std::unique_ptr<DirectorySource> make_host_directory_source() {
  return std::make_unique<HostSource>();
}

DirectorySource& host_directory_source() { return host_source(); }

int directory_notices_descriptor() { return host_source().descriptor(); }

}  // namespace dos
