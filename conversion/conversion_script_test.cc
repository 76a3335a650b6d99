/*
 * Checks the batch file's text against scripts written out by hand, both as built in memory and as
 * written to the fake drive. One test compares whole scripts, one compares the three lines that
 * depend on the path's shape, and one follows a path whose file name has no full stop up to the
 * point where writing ends.
 */
#include "conversion/conversion_script.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/fake_platform.h"
#include "platform/failure.h"

namespace vornale {
namespace {

using test_support::FakePlatform;

// Spelled out in full rather than built from the code's own pieces, so that a change to a word,
// the order or a line end shows up.
const char kFullScript[] =
    "@ECHO OFF\r\n"
    "ECHO.\r\n"
    "ECHO \xFE LHA.EXE:\r\n"
    "LHA x C:\\EXPORT\\ALLO.LZH ~VRN\\ *.*\r\n"
    "IF ERRORLEVEL 8 GOTO FIN\r\n"
    "IF ERRORLEVEL 7 GOTO FIN\r\n"
    "IF ERRORLEVEL 6 GOTO FIN\r\n"
    "IF ERRORLEVEL 5 GOTO FIN\r\n"
    "IF ERRORLEVEL 4 GOTO FIN\r\n"
    "IF ERRORLEVEL 3 GOTO FIN\r\n"
    "IF ERRORLEVEL 2 GOTO FIN\r\n"
    "IF ERRORLEVEL 1 GOTO FIN\r\n"
    "IF ERRORLEVEL 0 GOTO OK\r\n"
    "GOTO FIN\r\n"
    ":OK\r\n"
    "ECHO.\r\n"
    "ECHO \xFE PKZIP.EXE:\r\n"
    "PKZIP -r -p C:\\EXPORT\\ALLO ~VRN\\*.*\r\n"
    "IF ERRORLEVEL 17 GOTO FIN\r\n"
    "IF ERRORLEVEL 16 GOTO FIN\r\n"
    "IF ERRORLEVEL 15 GOTO FIN\r\n"
    "IF ERRORLEVEL 14 GOTO FIN\r\n"
    "IF ERRORLEVEL 13 GOTO FIN\r\n"
    "IF ERRORLEVEL 12 GOTO FIN\r\n"
    "IF ERRORLEVEL 11 GOTO FIN\r\n"
    "IF ERRORLEVEL 10 GOTO FIN\r\n"
    "IF ERRORLEVEL 9 GOTO FIN\r\n"
    "IF ERRORLEVEL 8 GOTO FIN\r\n"
    "IF ERRORLEVEL 7 GOTO FIN\r\n"
    "IF ERRORLEVEL 6 GOTO FIN\r\n"
    "IF ERRORLEVEL 5 GOTO FIN\r\n"
    "IF ERRORLEVEL 4 GOTO FIN\r\n"
    "IF ERRORLEVEL 3 GOTO FIN\r\n"
    "IF ERRORLEVEL 2 GOTO FIN\r\n"
    "IF ERRORLEVEL 1 GOTO FIN\r\n"
    "IF EXIST C:\\EXPORT\\ALLO.ZIP ECHO.\r\n"
    "IF EXIST C:\\EXPORT\\ALLO.ZIP ECHO \xFE Effacement du .LZH...\r\n"
    "IF ERRORLEVEL 0 IF EXIST C:\\EXPORT\\ALLO.ZIP DEL C:\\EXPORT\\ALLO.LZH\r\n"
    ":FIN\r\n";

// The first 18 lines, then ":FIN".
std::string kept_script() {
  // The cut falls just after the CR LF that ends the packer's line, the + 2 being those two
  // characters. The level tests and the delete drop out, and the label the extraction half jumps
  // to is put back.
  std::string full = kFullScript;
  std::size_t packer = full.find("PKZIP -r -p");
  return full.substr(0, full.find("\r\n", packer) + 2) + ":FIN\r\n";
}

std::string script_file(FakePlatform& program) {
  return test_support::read_file(program.root() / "VRNBATCH.BAT");
}

TEST(ConversionScript, IsWrittenByteForByteWithAndWithoutKeepingTheArchive) {
  FakePlatform program;
  // The earlier file is longer than the script, so a write that did not cut it off would leave x's
  // at its end.
  test_support::write_file(program.root() / "VRNBATCH.BAT", std::string(5000, 'x'));
  write_conversion_script(program.platform(), "C:\\EXPORT\\ALLO.LZH", 0);
  EXPECT_EQ(script_file(program), kFullScript);
  EXPECT_EQ(conversion_script_text("C:\\EXPORT\\ALLO.LZH", 0), kFullScript);

  // Here too a shorter script replaces a longer one, the full script just written.
  write_conversion_script(program.platform(), "C:\\EXPORT\\ALLO.LZH", 1);
  EXPECT_EQ(script_file(program), kept_script());
  EXPECT_EQ(conversion_script_text("C:\\EXPORT\\ALLO.LZH", 1), kept_script());
  EXPECT_EQ(conversion_script_lines("C:\\EXPORT\\ALLO.LZH", 1).size(), 19u);
}

TEST(ConversionScript, NamesTheZipAfterTheFileNameOfEveryShapeOfPath) {
  struct Case {
    const char* path;
    const char* packer_line;
    const char* delete_line;
  };
  // The shapes cover an extension that is empty or short, a full stop in a directory's name or in
  // "..", and a drive letter without a backslash, where the colon ends the directory part.
  const Case cases[] = {
      {"ALLO.LZH", "PKZIP -r -p ALLO ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST ALLO.ZIP DEL ALLO.LZH"},
      {"C:\\DATA\\README.", "PKZIP -r -p C:\\DATA\\README ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST C:\\DATA\\README.ZIP DEL C:\\DATA\\README."},
      {"C:\\ARC\\DOC.LZ", "PKZIP -r -p C:\\ARC\\DOC ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST C:\\ARC\\DOC.ZIP DEL C:\\ARC\\DOC.LZ"},
      // A directory named with a dot keeps its whole name in the ZIP's path.
      {"C:\\OLD.BAK\\ALLO.LZH", "PKZIP -r -p C:\\OLD.BAK\\ALLO ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST C:\\OLD.BAK\\ALLO.ZIP DEL C:\\OLD.BAK\\ALLO.LZH"},
      {"..\\ARC\\ALLO.LZH", "PKZIP -r -p ..\\ARC\\ALLO ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST ..\\ARC\\ALLO.ZIP DEL ..\\ARC\\ALLO.LZH"},
      {"D:ALLO.LZH", "PKZIP -r -p D:ALLO ~VRN\\*.*",
       "IF ERRORLEVEL 0 IF EXIST D:ALLO.ZIP DEL D:ALLO.LZH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    std::vector<std::string> lines = conversion_script_lines(c.path, 0);
    ASSERT_EQ(lines.size(), 39u);
    EXPECT_EQ(lines[3], "LHA x " + std::string(c.path) + " ~VRN\\ *.*");
    EXPECT_EQ(lines[17], c.packer_line);
    EXPECT_EQ(lines[37], c.delete_line);
  }
  // A name that begins with "-" reaches every tool as ".\-D.LZH", never as
  // an option; with a folder before it, it is written as it is.
  const std::vector<std::string> dash = conversion_script_lines("-D.LZH", 0);
  EXPECT_EQ(dash[3], "LHA x .\\-D.LZH ~VRN\\ *.*");
  EXPECT_EQ(dash[17], "PKZIP -r -p .\\-D ~VRN\\*.*");
  EXPECT_EQ(dash[37], "IF ERRORLEVEL 0 IF EXIST .\\-D.ZIP DEL .\\-D.LZH");
  // Only a "-" at the very start of the path matters.
  EXPECT_EQ(conversion_script_lines("C:\\ARC\\-D.LZH", 0)[3], "LHA x C:\\ARC\\-D.LZH ~VRN\\ *.*");
}

TEST(ConversionScript, APathWithoutAnExtensionDotEndsTheRunWithTheScriptUnfinished) {
  FakePlatform program;
  // The last path has a full stop, but only in its directory, so it counts as having none.
  for (const char* path : {"", "C:\\ARC\\GAMES", "C:\\OLD.BAK\\GAMES"}) {
    SCOPED_TRACE(path);
    EXPECT_FALSE(extension_dot(path));
    try {
      write_conversion_script(program.platform(), path, 0);
      FAIL() << "no failure";
    } catch (const platform::ProgramFailure& failure) {
      EXPECT_EQ(failure.message, "Illegal function call");
    }
    // The failure left the script file open; it must be closed before it is read and before the
    // next round opens it.
    program.platform().files.close_all();
    std::string written = script_file(program);
    // The search includes "-r" because the heading PKZIP.EXE is written before the failure, as the
    // next check confirms.
    EXPECT_EQ(written.find("PKZIP -r"), std::string::npos);
    EXPECT_NE(written.find("ECHO \xFE PKZIP.EXE:\r\n"), std::string::npos);
  }
}

}  // namespace
}  // namespace vornale
