// The small extras: TYPE, REN, COPY, SET and PATH, VER, PAUSE.
#include <gtest/gtest.h>

#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

TEST(FileCommands, TypeRenameCopy) {
  Sandbox sandbox;
  // The literal is split after \x1a because the "a" of "after" is a hex digit and would otherwise
  // be read as part of the escape.
  sandbox.write("WORK/A.TXT", "line one\r\nline two\r\n\x1a" "after the end");
  EXPECT_EQ(sandbox.run("TYPE A.TXT").out, "line one\r\nline two\r\n");
  EXPECT_EQ(sandbox.run("TYPE NONE.TXT").err, "File not found\r\n");

  EXPECT_EQ(sandbox.run("REN A.TXT B.TXT").err, "");
  EXPECT_TRUE(sandbox.exists("WORK/B.TXT"));
  // A.TXT no longer exists after the rename above, so this is the case of a missing source.
  EXPECT_EQ(sandbox.run("REN A.TXT C.TXT").err, "Duplicate file name or file not found\r\n");

  EXPECT_EQ(sandbox.run("COPY B.TXT \\ARC.TXT").out, "        1 file(s) copied\r\n");
  // Unlike TYPE, COPY does not stop at the 0x1A: both files must hold the bytes behind it as well.
  EXPECT_EQ(sandbox.read("ARC.TXT"), sandbox.read("WORK/B.TXT"));
  fs::create_directories(sandbox.host("DEST"));
  // The target is an existing directory, so COPY has to add B.TXT to it.
  sandbox.run("COPY B.TXT C:\\DEST");
  EXPECT_EQ(sandbox.read("DEST/B.TXT"), sandbox.read("WORK/B.TXT"));
  EXPECT_EQ(sandbox.run("COPY B.TXT B.TXT").err, "File cannot be copied onto itself\r\n");
  EXPECT_EQ(sandbox.run("COPY NONE.TXT X.TXT").err, "File not found - NONE.TXT\r\n");
}

// No command writes through a link: the file it points at, outside the
// drive or beside it, stays as it was, and a dangling one makes nothing.
TEST(FileCommands, NothingIsWrittenThroughALink) {
  Sandbox sandbox;
  test_support::TempDir outside;
  test_support::write_file(outside.path() / "notes.txt", "my notes");
  sandbox.write("WORK/OTHER.LZH", "an archive");
  sandbox.write("WORK/A.TXT", "a");
  fs::create_symlink(outside.path() / "notes.txt", sandbox.host("WORK/NOTES.TXT"));
  // A relative link to a file in the same folder: staying inside the drive does not make it
  // writable.
  fs::create_symlink("OTHER.LZH", sandbox.host("WORK/VORNALE"));
  fs::create_symlink(outside.path() / "made.txt", sandbox.host("WORK/MADE.TXT"));
  for (const char* link : {"NOTES.TXT", "VORNALE", "MADE.TXT"}) {
    SCOPED_TRACE(link);
    // ">" and ">>" open their target through different calls of the view, so both are tried. COPY
    // is refused as well but words it itself, hence "Access denied" further down.
    EXPECT_EQ(sandbox.run(std::string("ECHO H5WQT >") + link).err, "File creation error\r\n");
    EXPECT_EQ(sandbox.run(std::string("ECHO H5WQT >>") + link).err, "File creation error\r\n");
    const Transcript copied = sandbox.run(std::string("COPY A.TXT ") + link);
    EXPECT_EQ(copied.err, "Access denied\r\n");
    EXPECT_EQ(copied.out, "        0 file(s) copied\r\n");
  }
  // The messages alone would not prove that nothing was written, so the files behind the links are
  // read back.
  EXPECT_EQ(test_support::read_file(outside.path() / "notes.txt"), "my notes");
  EXPECT_EQ(sandbox.read("WORK/OTHER.LZH"), "an archive");
  EXPECT_FALSE(fs::exists(outside.path() / "made.txt"));
}

TEST(EnvironmentCommands, SetAndPath) {
  Sandbox sandbox;
  sandbox.run("SET archive=C:\\ARC");
  // SET stores the name in upper case and leaves the value as typed.
  EXPECT_EQ(sandbox.interpreter().environment().get("ARCHIVE"), "C:\\ARC");
  EXPECT_NE(sandbox.run("SET").out.find("ARCHIVE=C:\\ARC\r\n"), std::string::npos);
  sandbox.run("SET ARCHIVE=");
  // An empty value removes the entry, so get gives nullopt and not an empty string.
  EXPECT_EQ(sandbox.interpreter().environment().get("ARCHIVE"), std::nullopt);
  EXPECT_EQ(sandbox.run("PATH").out, "PATH=" + sandbox.host("BIN").string() + "\r\n");
  sandbox.run("PATH ;");
  EXPECT_EQ(sandbox.run("PATH").out, "No Path\r\n");
  sandbox.fake_program("TOOL.EXE", 0);
  // TOOL.EXE exists but the PATH is empty. The same command succeeds once the PATH is back, which
  // shows that the PATH search is what finds it.
  EXPECT_EQ(sandbox.run("TOOL").err, "Bad command or file name\r\n");
  sandbox.run("PATH=" + sandbox.host("BIN").string());
  EXPECT_EQ(sandbox.run("TOOL").err, "");
}

TEST(MiscCommands, PauseWaitsForALine) {
  Sandbox sandbox;
  EXPECT_EQ(sandbox.run("PAUSE", "\n").out, "Press any key to continue . . .\r\n");
  // Run without input text, PAUSE must still show its prompt and end.
  EXPECT_EQ(sandbox.run("PAUSE").out, "Press any key to continue . . .\r\n");
}

}  // namespace
}  // namespace command_test
