/*
 * Runs ProgramFiles against a real temporary folder through a DOS view and checks both what it
 * throws and what it leaves on disk. The fixture gives each test its own folder, holding a
 * two-line LIST.TXT and an empty SUB. Expected failures are caught by helpers that hand back the
 * message or the whole failure, so a test can go on with the same object after one.
 */
#include "platform/files.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/platform_test_view.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::write_file;

class ProgramFilesTest : public ::testing::Test {
 protected:
  ProgramFilesTest() : view_(view_of(dir_.path())) {
    write_file(dir_.path() / "LIST.TXT", "one\r\ntwo\r\n");
    fs::create_directory(dir_.path() / "SUB");
  }
  // Must stay declared before view_: members are built in this order, and view_ is made from the
  // path of dir_.
  test_support::TempDir dir_;
  dos::View view_;
};

TEST_F(ProgramFilesTest, OpeningFailsWithTheDosMessage) {
  struct Case {
    bool for_writing;
    const char* path;
    const char* message;
    const char* place;  // the host path, under the drive's folder
    const char* reason;
  };
  // For SUB the reason does not hang on the errno left by the view: check() finds a folder at the
  // place and puts EISDIR there itself.
  const Case cases[] = {
      {false, "MISSING.TXT", "File not found", "MISSING.TXT", "No such file or directory"},
      {false, "NODIR\\LIST.TXT", "Path not found", "NODIR/LIST.TXT", "No such file or directory"},
      {false, "SUB", "Path/File access error", "SUB", "Is a directory"},
      {true, "NODIR\\NEW.TXT", "Path not found", "NODIR/NEW.TXT", "No such file or directory"},
      {true, "SUB", "Path/File access error", "SUB", "Is a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    ProgramFiles files(view_);
    const ProgramFailure failure = whole_failure_of([&] {
      if (c.for_writing) files.open_for_writing(1, c.path);
      else files.open_for_reading(1, c.path);
    });
    EXPECT_EQ(failure.message, c.message);
    // The line after the screen says where and why.
    EXPECT_EQ(failure.place, (dir_.path() / c.place).string());
    EXPECT_EQ(failure.reason, c.reason);
  }
}

TEST_F(ProgramFilesTest, ReadsLinesThenFailsPastTheEnd) {
  ProgramFiles files(view_);
  // The lower-case name must reach LIST.TXT, as DOS names ignore case.
  files.open_for_reading(1, "list.txt");
  EXPECT_FALSE(files.at_end(1));
  EXPECT_EQ(files.read_line(1), "one");
  EXPECT_EQ(files.read_line(1), "two");
  // The CR LF after "two" ends that line and does not begin an empty third one.
  EXPECT_TRUE(files.at_end(1));
  EXPECT_EQ(failure_of([&] { files.read_line(1); }), "Input past end of file");
}

TEST_F(ProgramFilesTest, WrittenLinesReachTheDiskWhenClosed) {
  ProgramFiles files(view_);
  files.open_for_writing(2, "OUT.TXT");
  files.write_line(2, "C:\\ARC\\A.LZH");
  // An empty text still writes its line end, hence the two CR LF pairs in a row below.
  files.write_line(2, "");
  files.open_for_writing(3, "SUB\\REC.TXT");
  files.write_line(3, "x");
  files.close(2);
  EXPECT_EQ(read_file(dir_.path() / "OUT.TXT"), "C:\\ARC\\A.LZH\r\n\r\n");
  // Number 2 is already closed, so this has only number 3 left to write out.
  files.close_all();
  EXPECT_EQ(read_file(dir_.path() / "SUB" / "REC.TXT"), "x\r\n");
  files.close(3);  // closing a closed number does nothing
}

// A file that must be new is made only where nothing holds the name, and a
// link is never written through.
TEST_F(ProgramFilesTest, NewFilesTakeNoNameThatIsHeld) {
  write_file(dir_.path() / "OUTSIDE.TXT", "mine");
  fs::create_symlink(dir_.path() / "OUTSIDE.TXT", dir_.path() / "SUB" / "LINK");
  // The target does not exist, yet the link itself holds the name. Creating through it would make
  // GONE.TXT, which the last check rules out.
  fs::create_symlink(dir_.path() / "GONE.TXT", dir_.path() / "SUB" / "DANGLING");
  ProgramFiles files(view_);
  // Number 3 serves every turn because a refused create_new registers nothing; had one succeeded,
  // the next call would fail with "File already open".
  for (const char* held : {"LIST.TXT", "SUB", "SUB\\LINK", "SUB\\DANGLING"}) {
    EXPECT_FALSE(files.create_new(3, held)) << held;
  }
  // Only a held name gives false; other errors, such as a missing folder, are thrown.
  EXPECT_EQ(failure_of([&] { files.create_new(3, "NODIR\\NEW.TXT"); }), "Path not found");
  EXPECT_EQ(failure_of([&] { files.open_for_writing(3, "SUB\\LINK"); }), "Path/File access error");
  EXPECT_TRUE(files.create_new(3, "SUB\\NEW.TXT"));
  files.write_line(3, "H5WQT");
  files.close(3);
  EXPECT_EQ(read_file(dir_.path() / "SUB" / "NEW.TXT"), "H5WQT\r\n");
  EXPECT_EQ(read_file(dir_.path() / "OUTSIDE.TXT"), "mine");
  EXPECT_EQ(read_file(dir_.path() / "LIST.TXT"), "one\r\ntwo\r\n");
  EXPECT_FALSE(fs::exists(dir_.path() / "GONE.TXT"));
}

TEST_F(ProgramFilesTest, NumbersAndHandlesAreChecked) {
  // A limit of 2 lets one reader and one writer use up the handles, as both kinds count together.
  ProgramFiles files(view_, 2);
  files.open_for_reading(1, "LIST.TXT");
  EXPECT_EQ(failure_of([&] { files.open_for_writing(1, "X.TXT"); }), "File already open");
  EXPECT_EQ(failure_of([&] { files.read_line(4); }), "Bad file number");
  files.open_for_writing(2, "OUT.TXT");
  EXPECT_EQ(failure_of([&] { files.read_line(2); }), "Bad file mode");
  EXPECT_EQ(failure_of([&] { files.write_line(1, "x"); }), "Bad file mode");
  // No handle free: reading says the file is not there, writing too many files.
  EXPECT_EQ(failure_of([&] { files.open_for_reading(3, "LIST.TXT"); }), "File not found");
  // Number 3 is itself free, so the call passes the number check and stops at the count: 1 reader
  // + 1 writer >= 2.
  EXPECT_EQ(failure_of([&] { files.open_for_writing(3, "NEW.TXT"); }), "Too many files");
  files.close(1);
  // An empty message means that nothing was thrown: closing number 1 brought the count down to 1,
  // below the limit.
  EXPECT_EQ(failure_of([&] { files.open_for_reading(3, "LIST.TXT"); }), "");
}

TEST_F(ProgramFilesTest, DeletesByNameAndByPattern) {
  write_file(dir_.path() / "VORNALE.K2", "");
  write_file(dir_.path() / "VORNALE.K3", "");
  ProgramFiles files(view_);
  // One call must remove both files, since "?" stands for the differing last character.
  files.delete_matching("VORNALE.K?");
  EXPECT_FALSE(fs::exists(dir_.path() / "VORNALE.K2"));
  EXPECT_FALSE(fs::exists(dir_.path() / "VORNALE.K3"));
  EXPECT_EQ(failure_of([&] { files.delete_matching("VORNALE.K?"); }), "File not found");
  files.delete_file("LIST.TXT");
  EXPECT_FALSE(fs::exists(dir_.path() / "LIST.TXT"));
  EXPECT_EQ(failure_of([&] { files.delete_file("LIST.TXT"); }), "File not found");
}

}  // namespace
}  // namespace platform
