/*
 * Checks folder_identity against real folders, files and links in a temporary directory. One test
 * covers what has an identity at all, the other when that identity holds and when it changes.
 */
#include "dos/identity.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

TEST(FolderIdentity, OnlyARealFolderHasOneAndItIsTheFoldersObject) {
  test_support::TempDir temp;
  const fs::path folder = temp.path() / "folder";
  fs::create_directory(folder);
  std::ofstream(temp.path() / "file") << "a file";
  fs::create_directory_symlink(folder, temp.path() / "link");

  const std::optional<dos::FolderIdentity> found = dos::folder_identity(AT_FDCWD, folder.c_str(), 0);
  ASSERT_TRUE(found.has_value());
  struct stat info {};
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  EXPECT_EQ(found->object, dos::object_of(info));
  EXPECT_FALSE(dos::folder_identity(AT_FDCWD, (temp.path() / "file").c_str(), 0).has_value());
  // With AT_SYMLINK_NOFOLLOW the link itself is looked at, and it is no folder; followed, as in
  // the next check, it gives its target's identity.
  EXPECT_FALSE(dos::folder_identity(AT_FDCWD, (temp.path() / "link").c_str(), AT_SYMLINK_NOFOLLOW).has_value());
  EXPECT_EQ(dos::folder_identity(AT_FDCWD, (temp.path() / "link").c_str(), 0), found);
  EXPECT_FALSE(dos::folder_identity(AT_FDCWD, (temp.path() / "missing").c_str(), 0).has_value());
}

TEST(FolderIdentity, StaysWhileEntriesComeAndGoAndChangesWhenTheFolderIsMadeAgain) {
  test_support::TempDir temp;
  const fs::path folder = temp.path() / "~VRN";
  fs::create_directory(folder);
  const std::optional<dos::FolderIdentity> made = dos::folder_identity(AT_FDCWD, folder.c_str(), 0);
  ASSERT_TRUE(made.has_value());
  // Making and removing an entry updates the folder's own times, so an identity built on its
  // change time would differ here.
  std::ofstream(folder / "entry") << "x";
  fs::remove(folder / "entry");
  EXPECT_EQ(dos::folder_identity(AT_FDCWD, folder.c_str(), 0), made);

  // With no birth time both values would be 0, and the loop below would never end.
  if (made->born_ns == 0) GTEST_SKIP() << "this file system keeps no birth time";
  // Made again until the clock that stamps it has moved on.
  std::optional<dos::FolderIdentity> again;
  // A folder made again at once may get the same inode and a birth time from the same clock tick.
  // Repeating until born_ns differs makes the last check hold even when the inode is reused.
  do {
    fs::remove(folder);
    fs::create_directory(folder);
    again = dos::folder_identity(AT_FDCWD, folder.c_str(), 0);
    ASSERT_TRUE(again.has_value());
  } while (again->born_ns == made->born_ns);
  EXPECT_NE(again, made);
}

}  // namespace
