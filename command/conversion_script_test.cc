// The exit-level ladder of a conversion script, run as the program runs it
// ("VRNBATCH"), against fake tools that only exit with a given code.
#include <gtest/gtest.h>

#include "tests/support/command_sandbox.h"

namespace command_test {
namespace {

// The script for C:\ARC\ALLO.LZH: 39 lines, or 19 when the archive is kept.
std::string conversion_script(bool keep_archives) {
  const std::string archive = "C:\\ARC\\ALLO.LZH";
  const std::string zip_base = "C:\\ARC\\ALLO";
  const std::string zip_name = "C:\\ARC\\ALLO.ZIP";
  std::string script;
  // Adds the CR LF that ends each line of a DOS batch file.
  auto line = [&](const std::string& text) { script += text + "\r\n"; };
  line("@ECHO OFF");
  line("ECHO.");
  line("ECHO \xFE LHA.EXE:");
  line("LHA x " + archive + " ~VRN\\ *.*");
  // Counts down from 8, and each test means "this level or higher": an exit of 17 already jumps at
  // 8, an exit of 3 passes five tests and jumps at the sixth.
  for (int level = 8; level >= 1; --level) line("IF ERRORLEVEL " + std::to_string(level) + " GOTO FIN");
  line("IF ERRORLEVEL 0 GOTO OK");
  line("GOTO FIN");
  line(":OK");
  line("ECHO.");
  line("ECHO \xFE PKZIP.EXE:");
  line("PKZIP -r -p " + zip_base + " ~VRN\\*.*");
  // The block adds 17 tests and 3 more lines, which makes 39 out of 19.
  if (!keep_archives) {
    for (int level = 17; level >= 1; --level) {
      line("IF ERRORLEVEL " + std::to_string(level) + " GOTO FIN");
    }
    line("IF EXIST " + zip_name + " ECHO.");
    line("IF EXIST " + zip_name + " ECHO \xFE Effacement du .LZH...");
    // Both conditions must hold before the archive is deleted, so a packer that reports success
    // without leaving a ZIP costs nothing.
    line("IF ERRORLEVEL 0 IF EXIST " + zip_name + " DEL " + archive);
  }
  line(":FIN");
  return script;
}

// The first four fields set the scene and the last two say what must follow. When the extractor
// fails, the packer's exit code plays no part.
struct LadderCase {
  int lha_exit;
  bool keep_archives;
  int pkzip_exit;
  bool zip_present;
  bool packer_runs;
  bool archive_deleted;
};

class ConversionScript : public ::testing::TestWithParam<LadderCase> {};

TEST_P(ConversionScript, FollowsTheExitLevels) {
  const LadderCase& c = GetParam();
  Sandbox sandbox;
  sandbox.write("ARC/ALLO.LZH", "lzh");
  // The fake packer only exits and makes no ZIP, so the test has to put one there beforehand.
  if (c.zip_present) sandbox.write("ARC/ALLO.ZIP", "zip");
  sandbox.write("WORK/VRNBATCH.BAT", conversion_script(c.keep_archives));
  sandbox.fake_program("LHA.EXE", c.lha_exit);
  sandbox.fake_program("PKZIP.EXE", c.pkzip_exit);

  Transcript result = sandbox.run("VRNBATCH");

  // Follows the script's own order: an empty line from "ECHO." before each title. "@ECHO OFF"
  // keeps the commands themselves out of the output.
  std::string expected = "\r\n\xFE LHA.EXE:\r\n";
  if (c.packer_runs) expected += "\r\n\xFE PKZIP.EXE:\r\n";
  if (c.archive_deleted) expected += "\r\n\xFE Effacement du .LZH...\r\n";
  EXPECT_EQ(result.out, expected);
  EXPECT_EQ(result.err, "");
  // A log of exactly one line also shows that the extractor ran just once.
  EXPECT_EQ(sandbox.read("BIN/LHA.EXE.log"), "x C:\\ARC\\ALLO.LZH ~VRN\\ *.*\n");
  // The log comes into being when the tool runs, so its absence proves that the packer was never
  // called.
  EXPECT_EQ(sandbox.exists("BIN/PKZIP.EXE.log"), c.packer_runs);
  if (c.packer_runs) {
    EXPECT_EQ(sandbox.read("BIN/PKZIP.EXE.log"), "-r -p C:\\ARC\\ALLO ~VRN\\*.*\n");
  }
  EXPECT_EQ(sandbox.exists("ARC/ALLO.LZH"), !c.archive_deleted);
  EXPECT_EQ(sandbox.exists("ARC/ALLO.ZIP"), c.zip_present);
  // The level left at the end is that of the last tool run; the ECHO, IF and GOTO lines after it
  // do not change it.
  EXPECT_EQ(sandbox.interpreter().errorlevel(), c.packer_runs ? c.pkzip_exit : c.lha_exit);
}

INSTANTIATE_TEST_SUITE_P(
    Ladder, ConversionScript,
    ::testing::Values(
        // The extractor fails: nothing packed, nothing deleted.
        LadderCase{1, false, 0, true, false, false}, LadderCase{7, false, 0, true, false, false},
        LadderCase{17, false, 0, true, false, false}, LadderCase{1, true, 0, true, false, false},
        LadderCase{7, false, 0, false, false, false},
        // Kept archives: the packer's level is not looked at.
        LadderCase{0, true, 0, true, true, false}, LadderCase{0, true, 17, true, true, false},
        LadderCase{0, true, 0, false, true, false},
        // The packer fails: nothing deleted.
        LadderCase{0, false, 1, true, true, false}, LadderCase{0, false, 7, true, true, false},
        LadderCase{0, false, 17, true, true, false}, LadderCase{0, false, 7, false, true, false},
        // Both succeed: deleted only when the ZIP exists.
        LadderCase{0, false, 0, false, true, false}, LadderCase{0, false, 0, true, true, true}));

// The script uses bare file names, which must resolve against WORK for the extractor's success and
// the ZIP there to lead to the deletion.
TEST(ConversionScriptRun, ThroughRelativePathsFromTheStartDirectory) {
  Sandbox sandbox;
  sandbox.write("WORK/ALLO.LZH", "lzh");
  sandbox.write("WORK/ALLO.ZIP", "zip");
  sandbox.write("WORK/VRNBATCH.BAT",
                "@ECHO OFF\r\nLHA x ALLO.LZH ~VRN\\ *.*\r\nIF ERRORLEVEL 1 GOTO FIN\r\n"
                "IF ERRORLEVEL 0 IF EXIST ALLO.ZIP DEL ALLO.LZH\r\n:FIN\r\n");
  sandbox.fake_program("LHA.EXE", 0);
  sandbox.run("VRNBATCH");
  // Only the .LZH may go; the ZIP that permitted the deletion has to stay.
  EXPECT_FALSE(sandbox.exists("WORK/ALLO.LZH"));
  EXPECT_TRUE(sandbox.exists("WORK/ALLO.ZIP"));
}

}  // namespace
}  // namespace command_test
