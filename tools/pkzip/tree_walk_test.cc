/*
 * Builds a temporary tree with more matching files than the walk may keep open, plus a name that
 * does not match, a fifo and a link, then walks it once with recursion and paths on. The entries
 * are compared with what the disk says of the same names, and their descriptors and skip lines are
 * counted. The result must outlive these checks, since it owns the descriptors its entries refer
 * to by number.
 */
#include "tools/pkzip/tree_walk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

// Each regular file that matches is opened as the walk lists it and kept
// open, up to kMostOpenFiles: its descriptor is that file. The rest are
// listed as they are, to be opened by their path. Nothing else is opened.
TEST(TreeWalk, TheFilesListedAreKeptOpenUpToTheMost) {
  test_support::TempDir dir;
  const std::size_t files = kMostOpenFiles + 40;
  fs::create_directories(dir.path() / "SUB");
  // Even numbers go to the root and odd ones to SUB, so the limit is shared across folders:
  // F1000.TXT is empty, SUB/F1001.TXT holds one byte. Sizes differ so that a mixed-up entry shows.
  for (std::size_t i = 0; i < files; ++i) {
    const std::string name = (i % 2 ? "SUB/F" : "F") + std::to_string(1000 + i) + ".TXT";
    test_support::write_file(dir.path() / name, std::string(i, 'x'));
  }
  test_support::write_file(dir.path() / "OTHER.DAT", "not matched");
  ASSERT_EQ(::mkfifo((dir.path() / "PIPE.TXT").c_str(), 0644), 0);
  fs::create_symlink("F1000.TXT", dir.path() / "LINK.TXT");
  const int root = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  WalkOptions options;
  options.pattern = "*.TXT";
  options.recurse = true;
  options.keep_paths = true;
  const WalkResult walked = walk_tree(root, options);
  ASSERT_EQ(walked.error, "");
  EXPECT_EQ(walked.open_files.size(), kMostOpenFiles);
  std::size_t open = 0;
  std::size_t plain = 0;
  for (const PackEntry& entry : walked.entries) {
    if (entry.is_directory || entry.is_link) {
      EXPECT_EQ(entry.fd, -1) << entry.name;
      continue;
    }
    ++plain;
    struct stat named {};
    ASSERT_EQ(::fstatat(root, entry.host_relative.c_str(), &named, AT_SYMLINK_NOFOLLOW), 0) << entry.name;
    EXPECT_EQ(entry.size, static_cast<std::uint64_t>(named.st_size)) << entry.name;
    // With 296 files and a limit of 256, 40 entries arrive here with -1.
    if (entry.fd < 0) continue;
    ++open;
    struct stat held {};
    ASSERT_EQ(::fstat(entry.fd, &held), 0) << entry.name;
    EXPECT_TRUE(held.st_dev == named.st_dev && held.st_ino == named.st_ino) << entry.name;
  }
  EXPECT_EQ(plain, files);
  EXPECT_EQ(open, kMostOpenFiles);
  EXPECT_TRUE(walked.entries.front().is_directory || walked.entries.front().name == "F1000.TXT");
  // OTHER.DAT leaves no line: a name outside the pattern is passed over silently, while a matching
  // fifo is reported.
  ASSERT_EQ(walked.skipped.size(), 1u);
  EXPECT_EQ(walked.skipped[0], "Skipped: PIPE.TXT (not a regular file)");
  bool link_listed = false;
  for (const PackEntry& entry : walked.entries) link_listed = link_listed || (entry.is_link && entry.name == "LINK.TXT");
  EXPECT_TRUE(link_listed);
  ::close(root);
}

}  // namespace
}  // namespace pkzip
