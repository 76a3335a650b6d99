#include "tools/pkzip/archive_placement.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <linux/fs.h>

#include "tests/support/test_support.h"
#include "tools/unique_fd.h"

namespace pkzip {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

// What happens to the name between the packer's read and its rename.
enum class Meanwhile { nothing, replaced, removed, rewritten, appeared, replaced_at_the_last_moment };

struct Case {
  const char* what;
  bool existed;  // the name held a file when it was read
  Meanwhile meanwhile;
  Placement outcome;
  const char* left;  // what the name holds afterwards; "" for nothing
};

const Case kCases[] = {
    {"a new archive", false, Meanwhile::nothing, Placement::placed, "new"},
    {"a new archive whose name was taken meanwhile", false, Meanwhile::appeared, Placement::conflict, "other"},
    {"an update of the file read", true, Meanwhile::nothing, Placement::placed, "new"},
    {"an update of a file replaced meanwhile", true, Meanwhile::replaced, Placement::conflict, "other"},
    {"an update of a file removed meanwhile", true, Meanwhile::removed, Placement::conflict, ""},
    {"an update of a file rewritten in place", true, Meanwhile::rewritten, Placement::conflict, "read, and more"},
    {"an update of a file replaced at the last moment", true, Meanwhile::replaced_at_the_last_moment,
     Placement::conflict, "other"},
};

void run_case(const Case& c, bool flags_supported) {
  SCOPED_TRACE(std::string(c.what) + (flags_supported ? "" : ", by links"));
  test_support::TempDir temp;
  const fs::path dir = temp.path();
  if (c.existed) write_file(dir / "X.ZIP", "read");
  std::optional<FileIdentity> read;
  struct stat info {};
  if (c.existed && ::stat((dir / "X.ZIP").c_str(), &info) == 0) read = identity_of(info);
  write_file(dir / "~PK00001.TMP", "new");

  auto replace_name = [&] {
    write_file(dir / "OTHER", "other");
    fs::rename(dir / "OTHER", dir / "X.ZIP");
  };
  switch (c.meanwhile) {
    case Meanwhile::nothing:
    case Meanwhile::replaced_at_the_last_moment: break;
    case Meanwhile::replaced:
    case Meanwhile::appeared: replace_name(); break;
    case Meanwhile::removed: fs::remove(dir / "X.ZIP"); break;
    case Meanwhile::rewritten: write_file(dir / "X.ZIP", "read, and more"); break;
  }
  bool replaced_once = false;
  const Rename2 rename2 = [&](int from_fd, const char* from, int to_fd, const char* to, unsigned flags) {
    if (c.meanwhile == Meanwhile::replaced_at_the_last_moment && !replaced_once) {
      replaced_once = true;
      replace_name();
    }
    if (!flags_supported && flags != 0) {
      errno = EINVAL;
      return -1;
    }
    return ::renameat2(from_fd, from, to_fd, to, flags);
  };
  const tools::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const PlacementResult placed = place_archive(folder.get(), "~PK00001.TMP", "X.ZIP", read, rename2);

  EXPECT_EQ(placed.outcome, c.outcome) << placed.error;
  if (*c.left == '\0') {
    EXPECT_FALSE(fs::exists(dir / "X.ZIP"));
  } else {
    EXPECT_EQ(read_file(dir / "X.ZIP"), c.left);
  }
  // Nothing is left beside it but the new archive where it was not placed.
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    if (name == "X.ZIP") continue;
    EXPECT_TRUE(name == "~PK00001.TMP" && c.outcome != Placement::placed) << name;
    if (name == "~PK00001.TMP") {
      EXPECT_EQ(read_file(entry.path()), "new");
    }
  }
}

// The name gets the new archive only when it still holds what was read (or
// is still free); otherwise it holds what it held, whether the system
// renames with its flags or the file system lacks them and links stand in.
TEST(ArchivePlacement, TheNameGetsTheArchiveOnlyOverWhatWasRead) {
  for (const bool flags_supported : {true, false}) {
    for (const Case& c : kCases) {
      // By links, a replacement at the last moment cannot be told from the
      // file read once it is displaced; the check before it stands alone.
      if (!flags_supported && c.meanwhile == Meanwhile::replaced_at_the_last_moment) continue;
      run_case(c, flags_supported);
    }
  }
}

// When the other file cannot go back to its name, the packer is told where
// it is, so that it does not remove it with its temporary file.
TEST(ArchivePlacement, AnOtherFileThatCannotGoBackIsNamed) {
  test_support::TempDir temp;
  const fs::path dir = temp.path();
  write_file(dir / "X.ZIP", "read");
  struct stat info {};
  ASSERT_EQ(::stat((dir / "X.ZIP").c_str(), &info), 0);
  write_file(dir / "~PK00001.TMP", "new");
  int exchanges = 0;
  const Rename2 rename2 = [&](int from_fd, const char* from, int to_fd, const char* to, unsigned flags) {
    if (++exchanges == 2) {
      errno = EIO;
      return -1;
    }
    write_file(dir / "OTHER", "other");
    fs::rename(dir / "OTHER", dir / "X.ZIP");
    return ::renameat2(from_fd, from, to_fd, to, flags);
  };
  const tools::UniqueFd folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const PlacementResult placed = place_archive(folder.get(), "~PK00001.TMP", "X.ZIP", identity_of(info), rename2);
  EXPECT_EQ(placed.outcome, Placement::failed);
  EXPECT_EQ(placed.error, EIO);
  EXPECT_TRUE(placed.other_file_at_temporary);
  EXPECT_EQ(read_file(dir / "~PK00001.TMP"), "other");
}

}  // namespace
}  // namespace pkzip
