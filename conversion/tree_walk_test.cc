/*
 * Runs walk_level on real directories under a fake platform and checks three things: the DOS
 * commands issued, the marks on the screen and what is left on disk. The fixture builds the tree
 * and enters ~VRN, since the walk empties whatever directory is current. Besides the plain cases,
 * the tests cover a refused change of directory, a link, a listing longer than one pass and a
 * read-only file.
 */
#include "conversion/tree_walk.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fake_platform.h"
#include "platform/failure.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;
using test_support::FakePlatform;
using test_support::write_file;

class TreeWalkTest : public ::testing::Test {
 protected:
  // ~VRN inside `start` (a folder below the drive root, or the root itself)
  // holding the marker, A.TXT, DOCS\X.DOC, DOCS\IMG\L.PCX and the empty
  // OLD.BAK; the current directory is ~VRN.
  void make_example_tree(const fs::path& start, const std::string& start_directory) {
    fs::path vrn = start / "~VRN";
    fs::create_directories(vrn / "DOCS" / "IMG");
    fs::create_directories(vrn / "OLD.BAK");
    write_file(vrn / "VORNALE", "H5WQT\r\n");
    write_file(vrn / "A.TXT", "a");
    write_file(vrn / "DOCS" / "X.DOC", "x");
    write_file(vrn / "DOCS" / "IMG" / "L.PCX", "l");
    // start_directory must end in a backslash, as the name is simply appended. A failed ASSERT
    // leaves only this helper, not the test that called it.
    ASSERT_EQ(program.view().change_directory(start_directory + "~VRN"), dos::Error::none);
    walk.start_directory = start_directory;
    walk.depth = 2;
  }

  // Gives the message of the failure that ended the walk, or an empty string when the walk
  // finished.
  std::string failure_of_walk() {
    try {
      walk_level(walk, program.platform());
    } catch (const platform::ProgramFailure& failure) {
      return failure.message;
    }
    return "";
  }

  FakePlatform program;
  TreeWalk walk;
};

TEST_F(TreeWalkTest, EmptiesTheWorkedExampleTreeLevelByLevel) {
  fs::create_directory(program.root() / "WORK");
  write_file(program.root() / "WORK" / "KEEP.TXT", "keep");
  make_example_tree(program.root() / "WORK", "C:\\WORK\\");
  // The cursor is set to column 40, so the walk's apostrophes begin at offset 39 of the row text
  // read below.
  program.console().locate(10, 40);

  walk_level(walk, program.platform());

  // ~VRN is level 2 and lists to K2, DOCS to K3 and IMG to K4; OLD.BAK is again one level below
  // ~VRN and reuses K3. File deletions do not appear, because they go through delete_matching and
  // not through a command.
  EXPECT_EQ(program.interpreter().lines,
            (std::vector<std::string>{
                "DIR >C:\\WORK\\VORNALE.K2", "CD DOCS.", "DIR >C:\\WORK\\VORNALE.K3",
                "CD IMG.", "DIR >C:\\WORK\\VORNALE.K4", "CD ..", "RD IMG.", "CD ..",
                "RD DOCS.", "CD OLD.BAK", "DIR >C:\\WORK\\VORNALE.K3", "CD ..",
                "RD OLD.BAK"}));
  // Four directories are walked: ~VRN, DOCS, IMG and OLD.BAK. The space after the four apostrophes
  // shows that there was no fifth.
  EXPECT_EQ(program.row_text(10).substr(39, 5), "'''' ");
  EXPECT_EQ(walk.depth, 2);
  // A slot keeps the last name entered at its level. Slot 2 held DOCS. before OLD.BAK, and slot 3
  // still holds IMG. since OLD.BAK has no subdirectory to overwrite it.
  EXPECT_EQ(walk.dir_names[2], "OLD.BAK");
  EXPECT_EQ(walk.dir_names[3], "IMG.");
  EXPECT_EQ(program.view().current_directory(), "C:\\WORK\\~VRN");
  EXPECT_TRUE(fs::is_empty(program.root() / "WORK" / "~VRN"));
  // The walk leaves its listings in the start directory; deleting them is left to
  // empty_temporary_directory.
  for (const char* listing : {"VORNALE.K2", "VORNALE.K3", "VORNALE.K4"}) {
    EXPECT_TRUE(fs::exists(program.root() / "WORK" / listing)) << listing;
  }
  EXPECT_TRUE(fs::exists(program.root() / "WORK" / "KEEP.TXT"));
}

TEST_F(TreeWalkTest, AnEmptyDirectoryIsListedOnceAndNothingIsDeleted) {
  fs::create_directory(program.root() / "~VRN");
  ASSERT_EQ(program.view().change_directory("~VRN"), dos::Error::none);
  walk.start_directory = "C:\\\\";  // a root start directory as CD reports it, plus "\"
  walk.depth = 2;
  program.console().locate(5, 1);

  walk_level(walk, program.platform());

  // One DIR is enough: a listing within the line limit ends the loop after its first round.
  EXPECT_EQ(program.interpreter().lines, std::vector<std::string>{"DIR >C:\\\\VORNALE.K2"});
  EXPECT_TRUE(fs::exists(program.root() / "VORNALE.K2"));
  EXPECT_EQ(program.row_text(5).substr(0, 2), "' ");
}

TEST_F(TreeWalkTest, AChangeIntoASubdirectoryThatDidNotHappenDeletesNothingThere) {
  fs::create_directory(program.root() / "WORK");
  make_example_tree(program.root() / "WORK", "C:\\WORK\\");
  // The fake ignores this CD, so the program still stands in ~VRN when the walk compares the
  // current directory with the identity of DOCS.
  program.interpreter().refuse_cd = {"DOCS."};

  EXPECT_EQ(failure_of_walk(), "Path not found");

  // The files of ~VRN itself were its own to delete; DOCS was never entered.
  EXPECT_TRUE(fs::exists(program.root() / "WORK" / "~VRN" / "DOCS" / "X.DOC"));
  EXPECT_TRUE(fs::exists(program.root() / "WORK" / "~VRN" / "DOCS" / "IMG" / "L.PCX"));
  EXPECT_TRUE(fs::exists(program.root() / "WORK" / "~VRN" / "OLD.BAK"));
  // Nothing follows the refused CD, neither a DIR of the wrong directory nor an RD.
  EXPECT_EQ(program.interpreter().lines.back(), "CD DOCS.");
}

TEST_F(TreeWalkTest, ALinkInTheTreeIsRemovedWithoutTouchingWhatItPointsTo) {
  fs::create_directories(program.root() / "OUTSIDE");
  write_file(program.root() / "OUTSIDE" / "PRECIOUS.TXT", "p");
  fs::create_directory(program.root() / "~VRN");
  // The link has to go as a file entry: taken for a subdirectory, it would end the walk in
  // expect_subdirectory, because lstat sees a link and not a directory.
  fs::create_directory_symlink(program.root() / "OUTSIDE", program.root() / "~VRN" / "LINK");
  ASSERT_EQ(program.view().change_directory("~VRN"), dos::Error::none);
  walk.start_directory = "C:\\\\";
  walk.depth = 2;

  walk_level(walk, program.platform());

  EXPECT_TRUE(fs::is_empty(program.root() / "~VRN"));
  EXPECT_TRUE(fs::exists(program.root() / "OUTSIDE" / "PRECIOUS.TXT"));
}

// A pass takes ten thousand lines: a folder of more names is listed again
// once its files are gone, so the subfolder listed after them is reached.
TEST_F(TreeWalkTest, AFolderOfMoreNamesThanAPassTakesIsEmptiedWhole) {
  const fs::path vrn = program.root() / "~VRN";
  fs::create_directories(vrn / "ZZZ");
  write_file(vrn / "ZZZ" / "INNER.TXT", "i");
  // With ZZZ this makes more than 10000 entries. The first round deletes the files but ignores
  // lines past the limit, where ZZZ may stand; its count exceeds the limit, so a second, short
  // listing is taken, which brings up ZZZ if it is still there.
  for (int i = 0; i < 10100; ++i) write_file(vrn / ("F" + std::to_string(i) + ".TXT"), "");
  ASSERT_EQ(program.view().change_directory("~VRN"), dos::Error::none);
  walk.start_directory = "C:\\\\";
  walk.depth = 2;

  walk_level(walk, program.platform());

  EXPECT_TRUE(fs::is_empty(vrn));
  EXPECT_EQ(walk.depth, 2);
}

TEST_F(TreeWalkTest, AReadOnlyFileEndsTheRunWithTheRefusedAccess) {
  fs::create_directory(program.root() / "~VRN");
  write_file(program.root() / "~VRN" / "LOCKED.TXT", "l");
  // On a POSIX host, deleting a file needs write permission on its folder and not on the file, so
  // the refusal expected below comes from the program's own DOS rules.
  fs::permissions(program.root() / "~VRN" / "LOCKED.TXT", fs::perms::owner_read);
  ASSERT_EQ(program.view().change_directory("~VRN"), dos::Error::none);
  walk.start_directory = "C:\\\\";
  walk.depth = 2;

  EXPECT_EQ(failure_of_walk(), "Path/File access error");
  EXPECT_TRUE(fs::exists(program.root() / "~VRN" / "LOCKED.TXT"));
}

}  // namespace
}  // namespace vornale
