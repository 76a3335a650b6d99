#include "tools/pkzip/beneath.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "tests/support/test_support.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;

// Both ways of opening beneath the root give the same answers: a file or a
// folder below it opens, a link on the way or at the end does not, and no
// path leads out of it.
TEST(Beneath, OpensBelowTheRootAndNeverThroughALink) {
  test_support::TempDir root, outside;
  fs::create_directories(root.path() / "A" / "B");
  test_support::write_file(root.path() / "A" / "B" / "F.TXT", "in");
  test_support::write_file(outside.path() / "SECRET", "out");
  fs::create_directory_symlink(outside.path(), root.path() / "A" / "OUT");
  fs::create_symlink(outside.path() / "SECRET", root.path() / "A" / "FILE.LNK");
  const int root_fd = ::open(root.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(root_fd, 0);

  struct Case {
    const char* relative;
    int flags;
    int error;  // 0: opens
  } cases[] = {
      {"A/B/F.TXT", O_RDONLY, 0},
      {"A/B", O_RDONLY | O_DIRECTORY, 0},
      {"A/OUT/SECRET", O_RDONLY, ENOTDIR},  // a link where a folder should be
      {"A/FILE.LNK", O_RDONLY, ELOOP},
      {"A/B/NONE", O_RDONLY, ENOENT},
      {"A/B/F.TXT/X", O_RDONLY, ENOTDIR},
      {"A/../A/B/F.TXT", O_RDONLY, EINVAL},
      {"A//B/F.TXT", O_RDONLY, EINVAL},
      {"./A", O_RDONLY, EINVAL},
  };
  for (const auto open : {open_beneath, open_beneath_by_folders}) {
    for (const Case& c : cases) {
      const int fd = open(root_fd, c.relative, c.flags);
      if (c.error == 0) {
        EXPECT_GE(fd, 0) << c.relative;
        if (fd >= 0) ::close(fd);
      } else {
        EXPECT_EQ(fd, -c.error) << c.relative;
      }
    }
  }
  ::close(root_fd);
}

}  // namespace
}  // namespace pkzip
