/*
 * Checks that a path leads to a bundled entry only when both its name and its file identity match.
 * Links to the test's own executable stand for bundled programs, and a real copy stands for a
 * foreign one.
 */
#include "dos/bundled_programs.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_support.h"

namespace dos {
namespace {

namespace fs = std::filesystem;

// These are never called; the test compares only their addresses.
int first_entry(int, char**) { return 1; }
int second_entry(int, char**) { return 2; }

const BundledProgram kPrograms[] = {{"LHA.EXE", first_entry}, {"PKZIP.EXE", second_entry}};

TEST(BundledPrograms, OnlyThisExecutableUnderABundledNameIsStartedWithoutExec) {
  test_support::TempDir dir;
  // The link is resolved first, so that the links made below point at the executable's real path
  // and not into /proc.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  fs::create_symlink(self, dir.path() / "LHA.EXE");
  fs::create_symlink(self, dir.path() / "pkzip.exe");
  fs::create_symlink(self, dir.path() / "OTHER.EXE");
  fs::create_directory(dir.path() / "copy");
  // The copy has the right name and the same bytes but its own inode, so it must be refused.
  fs::copy_file(self, dir.path() / "copy" / "LHA.EXE");

  EXPECT_EQ(bundled_entry(kPrograms, dir.path() / "LHA.EXE"), first_entry);
  EXPECT_EQ(bundled_entry(kPrograms, dir.path() / "pkzip.exe"), second_entry);
  EXPECT_EQ(bundled_entry(kPrograms, dir.path() / "OTHER.EXE"), nullptr);
  EXPECT_EQ(bundled_entry(kPrograms, dir.path() / "copy" / "LHA.EXE"), nullptr);
  EXPECT_EQ(bundled_entry(kPrograms, dir.path() / "MISSING.EXE"), nullptr);
  EXPECT_EQ(bundled_entry({}, dir.path() / "LHA.EXE"), nullptr);
}

}  // namespace
}  // namespace dos
