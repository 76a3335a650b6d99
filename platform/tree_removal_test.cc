/*
 * Exercises directory tree removal on real temporary folders. The fixture opens one of them as the
 * parent descriptor and keeps a second beside it as the target of links. The tests read a
 * directory's device and inode first, pass them on with a name, then check both what has gone and
 * what still stands.
 */
#include "platform/tree_removal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// lstat reads the entry itself, so a link would give its own inode, not its target's.
struct stat identity(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

class TreeRemoval : public ::testing::Test {
 protected:
  // dir_ is declared before parent_, so its folder already exists when it is opened here.
  TreeRemoval() : parent_(::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
  ~TreeRemoval() override { ::close(parent_); }

  dos::Error remove(const std::string& name, const struct stat& expected) {
    return remove_directory_tree(parent_, name, expected.st_dev, expected.st_ino);
  }

  test_support::TempDir dir_, outside_;
  int parent_;
};

// Links inside the tree go, what they point to stays.
TEST_F(TreeRemoval, RemovesEverythingBelowButNeverFollowsALink) {
  test_support::write_file(outside_.path() / "KEEP.TXT", "kept");
  fs::path level = dir_.path() / "TREE";
  for (int i = 0; i < 30; ++i) {
    level /= "D";
    fs::create_directories(level);
    test_support::write_file(level / "F.TXT", "x");
  }
  fs::create_directory_symlink(outside_.path(), level / "OUT");
  fs::create_symlink(outside_.path() / "KEEP.TXT", dir_.path() / "TREE" / "FILE.LNK");

  EXPECT_EQ(remove("TREE", identity(dir_.path() / "TREE")), dos::Error::none);
  EXPECT_FALSE(fs::exists(dir_.path() / "TREE"));
  EXPECT_EQ(test_support::read_file(outside_.path() / "KEEP.TXT"), "kept");
}

TEST_F(TreeRemoval, RemovesNothingButTheDirectoryItWasGiven) {
  fs::create_directories(dir_.path() / "A" / "SUB");
  fs::create_directories(dir_.path() / "B");
  fs::create_directory_symlink(outside_.path(), dir_.path() / "LINK");
  test_support::write_file(outside_.path() / "KEEP.TXT", "kept");

  // Another directory's identity, or a link to a directory: nothing goes.
  EXPECT_EQ(remove("A", identity(dir_.path() / "B")), dos::Error::path_not_found);
  EXPECT_TRUE(fs::exists(dir_.path() / "A" / "SUB"));
  // The identity passed is that of the link's target and would match if the link were followed, so
  // only a refusal to follow it gives this result.
  EXPECT_EQ(remove("LINK", identity(outside_.path())), dos::Error::path_not_found);
  EXPECT_TRUE(fs::exists(outside_.path() / "KEEP.TXT"));
  EXPECT_EQ(remove("NONE", identity(dir_.path() / "B")), dos::Error::file_not_found);
}

}  // namespace
}  // namespace platform
