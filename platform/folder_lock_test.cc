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

// Whether some other open description holds `dir` locked now.
bool locked_elsewhere(const std::filesystem::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY);
  const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
  ::close(fd);
  return locked;
}

TEST(FolderLock, HeldOnceBusyForAnyOtherTakerUnsupportedWithoutAFolder) {
  test_support::TempDir dir;
  EXPECT_EQ(lock_folder(dir.path()), FolderLock::held);
  EXPECT_EQ(lock_folder(dir.path()), FolderLock::busy);
  EXPECT_TRUE(locked_elsewhere(dir.path()));
  EXPECT_EQ(lock_folder(dir.path() / "missing"), FolderLock::unsupported);
}

int waiting_entry(int, char**) {
  ::pause();
  return 0;
}

// A run killed while its commands still work must leave the folder locked:
// the lock passes to the programs it starts, through exec and to a bundled
// program started in a fork (which closes every other descriptor).
TEST(FolderLock, ProgramsStartedAfterwardsKeepItUntilTheyEnd) {
  for (const bool bundled : {false, true}) {
    SCOPED_TRACE(bundled ? "bundled" : "exec'd");
    test_support::TempDir dir;
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (lock_folder(dir.path()) != FolderLock::held) ::_exit(1);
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
    EXPECT_TRUE(locked_elsewhere(dir.path()));
    // The locking process now runs the program; once it ends, the lock is free.
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));
    EXPECT_FALSE(locked_elsewhere(dir.path()));
  }
}

}  // namespace
}  // namespace platform
