/*
 * Checks drive maps against real folders, links and a plain file, which the fixture makes for each
 * test. Successes are read through the map's own lookups, and failures of parse() through the full
 * text of `problem`, so a reworded message has to be changed here too. The temporary folder's path
 * must itself be canonical, since resolved roots are compared with paths built on root_.
 */
#include "dos/drives.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

class DriveMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directories(root_ / "c" / "work");
    fs::create_directories(root_ / "d");
    fs::create_symlink(root_ / "d", root_ / "link-to-d");
    std::ofstream(root_ / "file.txt") << "x";
  }
  test_support::TempDir temp_;
  fs::path root_;
};

TEST_F(DriveMapTest, ParsesEntriesInEitherCase) {
  std::string problem;
  // One spec covers several rules: D comes before C to show the sorting, "d" is lower case, ";;"
  // and the last ";" leave empty entries, and the "/" after the folder of C must be gone from its
  // root.
  std::string spec = "d=" + (root_ / "link-to-d").string() + ";;C=" + (root_ / "c").string() + "/;";
  std::optional<dos::DriveMap> map = dos::DriveMap::parse(spec, problem);
  ASSERT_TRUE(map) << problem;
  ASSERT_EQ(map->drives().size(), 2u);
  EXPECT_EQ(map->drives()[0].letter, 'C');
  EXPECT_EQ(map->find('c')->root, root_ / "c");
  EXPECT_EQ(map->find('D')->root, root_ / "d");  // links resolved
  EXPECT_EQ(map->find('E'), nullptr);
}

// A root made canonical once is taken again while it names the same
// folder; once that folder is gone, or another stands at its path, the
// given folder is made canonical afresh, and one that is no folder any
// more is refused.
TEST_F(DriveMapTest, ARootKnownBeforeIsCheckedAgainstTheFolderItNamed) {
  const fs::path link = root_ / "moving";
  fs::create_directories(root_ / "one");
  fs::create_directories(root_ / "two");
  fs::create_symlink(root_ / "one", link);
  const std::string spec = "C=" + link.string();
  // Gives the root or, on failure, the problem, so that one string comparison covers both
  // outcomes.
  const auto root_now = [&]() -> std::string {
    std::string problem;
    std::optional<dos::DriveMap> map = dos::DriveMap::parse(spec, problem);
    return map ? map->find('C')->root.string() : problem;
  };
  EXPECT_EQ(root_now(), (root_ / "one").string());
  // The same text again: this call finds the root the first one remembered.
  EXPECT_EQ(root_now(), (root_ / "one").string());
  fs::remove(link);
  fs::create_symlink(root_ / "two", link);
  // Needed for the next result: known_root() checks the remembered root, not the link, so while
  // "one" stood there it would still be the answer.
  fs::remove(root_ / "one");
  EXPECT_EQ(root_now(), (root_ / "two").string());
  // Renamed rather than removed, so that the old folder lives on and the new "two" cannot be given
  // its identity.
  fs::rename(root_ / "two", root_ / "old-two");
  fs::create_directories(root_ / "two");
  EXPECT_EQ(root_now(), (root_ / "two").string());
  fs::remove(root_ / "two");
  std::ofstream(root_ / "two") << "x";
  // The remembered root is now a file, so known_root() gives nothing; canonical() still succeeds,
  // and the check after it refuses. The message shows the entry as written, with the link.
  EXPECT_EQ(root_now(), "VORNALE_DRIVES: " + spec + ": not a folder");
}

TEST_F(DriveMapTest, BadEntriesNameTheProblem) {
  struct Case {
    std::string spec;
    std::string problem;
  };
  const std::string c = (root_ / "c").string();
  // Each spec gets past the checks before the one it is meant for: "C" + c has "/" where "="
  // belongs, and the path through ".." is absolute but ends in a name that "d" does not hold.
  const Case cases[] = {
      {"D=" + (root_ / "nope").string(),
       "VORNALE_DRIVES: D=" + (root_ / "nope").string() + ": no such folder"},
      {"C=relative/dir", "VORNALE_DRIVES: C=relative/dir: the folder must be an absolute path"},
      {"C" + c, "VORNALE_DRIVES: C" + c + ": expected LETTER=FOLDER"},
      {"1=" + c, "VORNALE_DRIVES: 1=" + c + ": the drive must be a letter A to Z"},
      {"C=" + c + ";c=" + c, "VORNALE_DRIVES: c=" + c + ": drive C is given twice"},
      {"C=" + c + "/work/../../d/x", "VORNALE_DRIVES: C=" + c + "/work/../../d/x: no such folder"},
      {";", "VORNALE_DRIVES: no drive given"},
      {"C=" + (root_ / "file.txt").string(),
       "VORNALE_DRIVES: C=" + (root_ / "file.txt").string() + ": not a folder"},
  };
  for (const Case& entry : cases) {
    // Fresh for each case, so that text left by the case before cannot match.
    std::string problem;
    EXPECT_FALSE(dos::DriveMap::parse(entry.spec, problem)) << entry.spec;
    EXPECT_EQ(problem, entry.problem);
  }
}

TEST_F(DriveMapTest, DriveOfTakesTheLongestRoot) {
  std::string problem;
  std::string spec =
      "C=" + root_.string() + ";D=" + (root_ / "c").string() + ";E=" + (root_ / "c").string();
  std::optional<dos::DriveMap> map = dos::DriveMap::parse(spec, problem);
  ASSERT_TRUE(map) << problem;
  EXPECT_EQ(map->drive_of(root_ / "c" / "work")->letter, 'D');
  EXPECT_EQ(map->drive_of(root_ / "c")->letter, 'D');
  // "cc" begins with the letters of "c" but is another component, so only the root of C holds it.
  EXPECT_EQ(map->drive_of(root_ / "cc")->letter, 'C');
  EXPECT_EQ(map->drive_of(root_)->letter, 'C');
  EXPECT_EQ(map->drive_of(root_.parent_path()), nullptr);
}

TEST_F(DriveMapTest, WithoutTheVariableCIsTheStartFolderAndMoreDrivesTakeTheFreeLetters) {
  // With a value in the variable, from_environment() would parse that and not look at the start
  // folder.
  const test_support::ScopedEnv no_drives("VORNALE_DRIVES", nullptr);
  std::string problem;
  std::optional<dos::DriveMap> map = dos::DriveMap::from_environment(root_ / "link-to-d", problem);
  ASSERT_TRUE(map) << problem;
  ASSERT_EQ(map->drives().size(), 1u);
  EXPECT_EQ(map->find('C')->root, root_ / "d");
  // A path holding ";" cannot be passed on in VORNALE_DRIVES: its nearest
  // ancestor without one is the root.
  EXPECT_EQ(dos::DriveMap::drive_root_for(root_ / "a;b" / "c;d" / "e"), root_);
  // No ";" in the path: the folder comes back unchanged.
  EXPECT_EQ(dos::DriveMap::drive_root_for(root_ / "c"), root_ / "c");

  // D: is taken by the user's map here; the run's own drives fill the rest.
  map = dos::DriveMap::parse("C=" + root_.string() + ";D=" + (root_ / "d").string(), problem);
  ASSERT_TRUE(map) << problem;
  EXPECT_EQ(map->add_drive(root_ / "c"), 'E');
  for (char letter = 'F'; letter <= 'Z'; ++letter) EXPECT_EQ(map->add_drive(root_ / "c"), letter);
  EXPECT_EQ(map->add_drive(root_ / "c"), std::nullopt);
  // C and D from the spec and the 22 letters E to Z make 24; A and B are not handed out.
  EXPECT_EQ(map->drives().size(), 24u);
  EXPECT_EQ(map->drives()[2].letter, 'E');
}

}  // namespace
