/*
 * Takes and drops locks on archives in temporary folders, first comparing the computed lock paths
 * alone, then holding real locks side by side. One process can play both packers because flock
 * ties a lock to the open file description, and each attempt opens the lock file for itself.
 */
#include "tools/pkzip/zip_lock.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;
using tools::UniqueFd;

UniqueFd open_folder(const fs::path& path) {
  return UniqueFd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// One lock per archive whatever the case of its name, kept outside the
// user's folders.
TEST(ZipLock, OneLockFilePerArchiveOutsideItsFolder) {
  test_support::TempDir temp;
  fs::create_directories(temp.path() / "SUB");
  const UniqueFd folder = open_folder(temp.path());
  const UniqueFd sub = open_folder(temp.path() / "SUB");
  std::string problem;
  const std::optional<std::string> path = zip_lock_path(folder.get(), "X.ZIP", problem);
  ASSERT_TRUE(path.has_value()) << problem;
  EXPECT_EQ(fs::path(*path).parent_path().string().find(temp.path().string()), std::string::npos) << *path;
  // The name is folded before it is hashed, so both spellings give one path; the folder's device
  // and inode keep SUB's X.ZIP apart below.
  EXPECT_EQ(zip_lock_path(folder.get(), "x.zip", problem), path);
  EXPECT_NE(zip_lock_path(folder.get(), "Y.ZIP", problem), path);
  EXPECT_NE(zip_lock_path(sub.get(), "X.ZIP", problem), path);
}

TEST(ZipLock, ASecondPackerWaitsForTheFirstAndTakesTheLockOnceItGoes) {
  test_support::TempDir temp;
  const UniqueFd folder = open_folder(temp.path());
  std::string lock_file;
  {
    // A wait of zero still makes one attempt before the deadline is looked at.
    const ZipLock first = take_zip_lock(folder.get(), "X.ZIP", std::chrono::milliseconds(0), {});
    ASSERT_TRUE(first.taken()) << first.problem;
    lock_file = first.path;
    EXPECT_TRUE(fs::exists(lock_file));

    int waited = 0;
    // Retries come about 20 ms apart, yet the callback runs on the first busy one only. Being
    // untaken, this lock leaves the first's file in place when destroyed.
    const ZipLock second = take_zip_lock(folder.get(), "x.zip", std::chrono::milliseconds(100), [&] { ++waited; });
    EXPECT_FALSE(second.taken());
    EXPECT_TRUE(second.timed_out);
    EXPECT_EQ(waited, 1);

    const ZipLock other = take_zip_lock(folder.get(), "Y.ZIP", std::chrono::milliseconds(0), {});
    EXPECT_TRUE(other.taken()) << other.problem;
  }
  // Let go, the lock file is gone and the next packer takes a new one.
  EXPECT_FALSE(fs::exists(lock_file));
  const ZipLock again = take_zip_lock(folder.get(), "X.ZIP", std::chrono::milliseconds(0), {});
  EXPECT_TRUE(again.taken()) << again.problem;
}

}  // namespace
}  // namespace pkzip
