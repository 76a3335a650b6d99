#include "platform/folder_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "dos/bundled_programs.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace platform {
namespace {

const LockForm kForms[] = {LockForm::folder_flock, LockForm::lock_file};

const char* name_of(LockForm form) { return form == LockForm::folder_flock ? "flock" : "lock file"; }

// Whether some other open description holds `dir` locked now, in `form`.
bool locked_elsewhere(const std::filesystem::path& dir, LockForm form) {
  if (form == LockForm::lock_file) {
    const int fd = ::open((dir / kLockFileName).c_str(), O_RDWR);
    if (fd < 0) return false;
    struct flock lock {};
    lock.l_type = F_WRLCK;
    const bool locked = ::fcntl(fd, F_OFD_SETLK, &lock) != 0 && (errno == EAGAIN || errno == EACCES);
    ::close(fd);
    return locked;
  }
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

TEST(FolderLock, HeldOnceBusyForAnyOtherTakerUnsupportedWithoutAFolder) {
  for (const LockForm form : kForms) {
    SCOPED_TRACE(name_of(form));
    test_support::TempDir dir;
    EXPECT_FALSE(folder_locked_elsewhere(dir.path(), form));
    EXPECT_EQ(lock_folder(dir.path(), form), FolderLock::held);
    EXPECT_EQ(lock_folder(dir.path(), form), FolderLock::busy);
    EXPECT_TRUE(locked_elsewhere(dir.path(), form));
    EXPECT_TRUE(folder_locked_elsewhere(dir.path(), form));
    EXPECT_EQ(lock_folder(dir.path() / "missing", form), FolderLock::unsupported);
  }
  // A local folder is locked without a file of its own.
  test_support::TempDir local;
  if (lock_form_for(local.path()) == LockForm::folder_flock) {
    EXPECT_EQ(lock_folder(local.path()), FolderLock::held);
    EXPECT_FALSE(std::filesystem::exists(local.path() / kLockFileName));
  }
}

// The lock file is the run's own, opened for writing: a link or a folder in
// its place is never followed nor locked, and a file there is locked as it
// is. Unlike a process's fcntl lock, the lock outlives another open and
// close of the same file in the process.
TEST(FolderLock, TheLockFileIsNeverALinkAndStaysLockedThroughOtherCloses) {
  test_support::TempDir dir;
  std::filesystem::create_directory(dir.path() / "elsewhere");
  std::filesystem::create_symlink("elsewhere/target", dir.path() / kLockFileName);
  EXPECT_EQ(lock_folder(dir.path(), LockForm::lock_file), FolderLock::unsupported);
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "elsewhere" / "target"));
  std::filesystem::remove(dir.path() / kLockFileName);
  std::filesystem::create_directory(dir.path() / kLockFileName);
  EXPECT_EQ(lock_folder(dir.path(), LockForm::lock_file), FolderLock::unsupported);
  std::filesystem::remove(dir.path() / kLockFileName);

  test_support::write_file(dir.path() / kLockFileName, "mine");
  EXPECT_EQ(lock_folder(dir.path(), LockForm::lock_file), FolderLock::held);
  EXPECT_EQ(test_support::read_file(dir.path() / kLockFileName), "mine");
  ::close(::open((dir.path() / kLockFileName).c_str(), O_RDONLY));
  EXPECT_TRUE(locked_elsewhere(dir.path(), LockForm::lock_file));
}

int waiting_entry(int, char**) {
  ::pause();
  return 0;
}

// A run killed while its commands still work must leave the folder locked:
// the lock passes to the programs it starts, through exec and to a bundled
// program started in a fork (which closes every other descriptor).
TEST(FolderLock, ProgramsStartedAfterwardsKeepItUntilTheyEnd) {
  for (const LockForm form : kForms) {
    for (const bool bundled : {false, true}) {
      SCOPED_TRACE(std::string(name_of(form)) + (bundled ? ", bundled" : ", exec'd"));
      test_support::TempDir dir;
      const pid_t child = ::fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        if (lock_folder(dir.path(), form) != FolderLock::held) ::_exit(1);
        char name[] = "sleep";
        char* argv[] = {name, nullptr};
        if (bundled) process::run_entry_in_child(waiting_entry, argv, environ);
        ::execl("/bin/sleep", "sleep", "30", static_cast<char*>(nullptr));
        ::_exit(2);
      }
      const std::string comm = "/proc/" + std::to_string(child) + "/comm";
      bool started = false;
      for (int i = 0; i < 500 && !started; ++i) {
        started = test_support::read_file(comm) == "sleep\n";
        if (!started) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      ASSERT_TRUE(started);
      EXPECT_TRUE(locked_elsewhere(dir.path(), form));
      // The locking process now runs the program; once it ends, the lock is free.
      ::kill(child, SIGKILL);
      int status = 0;
      ::waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status));
      EXPECT_FALSE(locked_elsewhere(dir.path(), form));
    }
  }
}

}  // namespace
}  // namespace platform
