// The built program, run as a user would run it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"

namespace {

using test_support::run_process;
using test_support::TempDir;

TEST(VornaleProgram, EmptyTailShowsTheHelpAndEndsOnPageThree) {
  TempDir drive;
  TempDir out;
  const auto dump_path = out.path() / "screen.txt";
  auto result = run_process(test_support::bin_dir() / "vornale", {}, drive.path(),
                            {{"VORNALE_DRIVES", "C=" + drive.path().string()},
                             {"VORNALE_SCREEN", dump_path.string()},
                             {"COMSPEC", ""}});
  ASSERT_FALSE(result.timed_out);
  EXPECT_EQ(result.exit_code, 0) << result.err;

  auto dump = test_support::read_screen_dump(dump_path);
  ASSERT_TRUE(dump.has_value());
  EXPECT_EQ(dump->line(1), "   V O R N A L E   Version 1.00 par Équipe Vornale.");
  EXPECT_EQ(dump->line(2), "");
  EXPECT_EQ(dump->text(3, 1, 18), "  Courrier:       ");
  EXPECT_EQ(dump->line(6), "                   N'oubliez pas de m'écrire, j'adore lire vos commentaires");
  EXPECT_EQ(dump->line(23), "");
  EXPECT_EQ(dump->line(24), "");
  EXPECT_EQ(dump->line(25), "");
  EXPECT_EQ(dump->cursor_row, 23);
  EXPECT_EQ(dump->cursor_column, 1);
  // The help course leaves no work file behind.
  EXPECT_TRUE(std::filesystem::is_empty(drive.path()));
}

TEST(VornaleProgram, VersionIsOneLineOnStandardOutputWithoutTheScreen) {
  TempDir drive;
  TempDir out;
  const auto dump_path = out.path() / "screen.txt";
  // Not even a drive map that would stop a run is looked at.
  auto result = run_process(test_support::bin_dir() / "vornale", {"--version"}, drive.path(),
                            {{"VORNALE_DRIVES", "C=" + (drive.path() / "missing").string()},
                             {"VORNALE_SCREEN", dump_path.string()}});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_EQ(result.out, "VORNALE 1.00\n");
  EXPECT_EQ(result.err, "");
  EXPECT_FALSE(std::filesystem::exists(dump_path));
}

TEST(VornaleProgram, TheDosHelpWordTakesTheHelpCourseOnlyAsTheWholeTail) {
  struct Case {
    std::vector<std::string> args;
    bool help;
  };
  // "--help" after "--" is a file spec: a file of that name, absent here.
  const Case cases[] = {{{"/?"}, true}, {{"/?", "/n"}, false}, {{"--", "--help"}, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir drive;
    TempDir out;
    const auto dump_path = out.path() / "screen.txt";
    auto result = run_process(test_support::bin_dir() / "vornale", c.args, drive.path(),
                              {{"VORNALE_DRIVES", "C=" + drive.path().string()},
                               {"VORNALE_SCREEN", dump_path.string()},
                               {"COMSPEC", ""}});
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.find("  absent.") == std::string::npos, c.help) << result.out;
    auto dump = test_support::read_screen_dump(dump_path);
    ASSERT_TRUE(dump.has_value());
    // The help course ends on page 3, whose last row is empty, cursor on row 23.
    EXPECT_EQ(dump->cursor_row == 23 && dump->line(6).find("commentaires") != std::string::npos, c.help);
  }
}

TEST(VornaleProgram, FailureDuringTheRunEndsWithTheErrorReportAndExitOne) {
  TempDir drive;
  TempDir out;
  const auto dump_path = out.path() / "screen.txt";
  // The screen reset cannot start this interpreter.
  auto result = run_process(test_support::bin_dir() / "vornale", {"x.lzh"}, drive.path(),
                            {{"VORNALE_DRIVES", "C=" + drive.path().string()},
                             {"VORNALE_SCREEN", dump_path.string()},
                             {"COMSPEC", (drive.path() / "NONE.COM").string()}});
  EXPECT_EQ(result.exit_code, 1);
  EXPECT_NE(result.out.find("Illegal function call in module VORNALE  at address "), std::string::npos)
      << result.out;
  auto dump = test_support::read_screen_dump(dump_path);
  ASSERT_TRUE(dump.has_value());
  // Nothing after the failure ran: no banner, no farewell.
  EXPECT_EQ(dump->line(1), "");
}

TEST(VornaleProgram, SpecNamingAnotherDriveConvertsTheArchiveThere) {
  const auto archive = test_support::corpus_dir() / "lha213" / "lh5.lzh";
  VORNALE_REQUIRE_CORPUS(archive);
  TempDir c_drive;
  TempDir d_drive;
  std::filesystem::copy_file(archive, d_drive.path() / "x.lzh");
  std::filesystem::permissions(d_drive.path() / "x.lzh", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  // Also an archive of that name in the current directory, which must stay.
  std::filesystem::copy_file(archive, c_drive.path() / "x.lzh");
  std::filesystem::permissions(c_drive.path() / "x.lzh", std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  auto result = run_process(
      test_support::bin_dir() / "vornale", {"d:x.lzh"}, c_drive.path(),
      {{"VORNALE_DRIVES", "C=" + c_drive.path().string() + ";D=" + d_drive.path().string()},
       {"COMSPEC", ""}});
  EXPECT_EQ(result.exit_code, 0) << result.err;
  EXPECT_TRUE(std::filesystem::exists(d_drive.path() / "x.zip")) << result.out;
  EXPECT_FALSE(std::filesystem::exists(d_drive.path() / "x.lzh")) << result.out;
  EXPECT_TRUE(std::filesystem::exists(c_drive.path() / "x.lzh"));
  EXPECT_FALSE(std::filesystem::exists(c_drive.path() / "x.zip"));
}

TEST(VornaleProgram, BadDriveMapStopsBeforeTheScreen) {
  TempDir drive;
  const auto missing = drive.path() / "missing";
  auto result = run_process(test_support::bin_dir() / "vornale", {"x.lzh"}, drive.path(),
                            {{"VORNALE_DRIVES", "C=" + missing.string()}});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  EXPECT_EQ(result.err.rfind("vornale: ", 0), 0u) << result.err;
}

TEST(VornaleProgram, WorkingDirectoryOutsideEveryDriveStopsBeforeTheScreen) {
  TempDir drive;
  TempDir elsewhere;
  auto result = run_process(test_support::bin_dir() / "vornale", {}, elsewhere.path(),
                            {{"VORNALE_DRIVES", "C=" + drive.path().string()}});
  EXPECT_NE(result.exit_code, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
}

// A setting every archive would fail on is said once, before the screen: a
// PKZIP variable PKZIP.EXE would refuse, a code page the program does not know.
TEST(VornaleProgram, AnUnusableSettingStopsBeforeTheScreen) {
  struct Case {
    const char* variable;
    const char* value;
    const char* err;
  };
  const Case cases[] = {
      {"PKZIP", "-ef -e7", "vornale: Unknown option in the PKZIP variable: -e7 (the options are -e0, -es, -ef, -en, -ex, -r and -p)\n"},
      {"VORNALE_CODEPAGE", "866",
       "vornale: VORNALE_CODEPAGE=866 is not a code page this program knows (437, 850, 932, 1252 or auto)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variable);
    TempDir drive;
    auto result = run_process(test_support::bin_dir() / "vornale", {"*.LZH"}, drive.path(),
                              {{"VORNALE_DRIVES", "C=" + drive.path().string()}, {c.variable, c.value}});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
}

// Standard output on a full disk: the screen, the help or the version is
// lost, which the exit code and one line on standard error say. The help
// and the version did nothing else (2); a run that would have ended with 0
// ends with 5, and one that kept an archive still says 3.
TEST(VornaleProgram, StandardOutputThatCannotBeWrittenIsNoSuccess) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  struct Case {
    std::vector<std::string> args;
    const char* file;  // a non-archive put on the drive first, or null
    int exit_code;
  };
  const Case cases[] = {{{"--help"}, nullptr, 2},
                        {{}, nullptr, 2},
                        {{"--version"}, nullptr, 2},
                        {{"*.LZH"}, nullptr, 5},
                        {{"*.LZH"}, "BAD.LZH", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir drive;
    if (c.file != nullptr) test_support::write_file(drive.path() / c.file, "no archive");
    std::vector<std::string> args = {"-c", "exec \"$0\" \"$@\" >/dev/full",
                                     (test_support::bin_dir() / "vornale").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    auto result = run_process("/bin/sh", args, drive.path(), {{"VORNALE_DRIVES", "C=" + drive.path().string()}}, {}, 60);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.err;
    // The archive kept is still named, after the line about the output.
    std::string said = "vornale: cannot write to standard output: No space left on device\n";
    if (c.file != nullptr)
      said += "vornale: kept " + (drive.path() / c.file).string() + ": not an LZH archive\nvornale: 1 of 1 archive kept\n";
    EXPECT_EQ(result.err, said);
  }
}

// A standard stream closed by the caller is no descriptor of the program's
// own, and keys from a source that never ends are read as they are asked
// for: the help is written whole, or to nowhere, and the program ends.
TEST(VornaleProgram, ClosedOrEndlessStandardStreamsNeitherHangTheRunNorTakeItsFiles) {
  TempDir drive;
  struct Case {
    const char* redirections;
    bool help_shown;
  };
  const Case cases[] = {{"<&-", true},           {"<&- 2>&-", true},          {"<&- >&- 2>&-", false},
                        {">&- </dev/null", false}, {"</dev/zero", true},       {"</dev/urandom", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.redirections);
    auto result = run_process("/bin/sh", {"-c", std::string("exec \"$0\" /? ") + c.redirections,
                                          (test_support::bin_dir() / "vornale").string()},
                              drive.path(), {{"VORNALE_DRIVES", "C=" + drive.path().string()}}, {}, 30);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.out.find("Page 3 de 3") != std::string::npos, c.help_shown) << result.out;
  }
}

// The program may start itself again to choose how its heap reuses memory;
// the interpreter of its run still sees GLIBC_TUNABLES as the user gave it,
// and nothing of that choice, and the program keeps its name (ps, pkill).
TEST(VornaleProgram, TheRunsInterpreterSeesGlibcTunablesAsGiven) {
  const char* const cases[] = {"", "glibc.malloc.perturb=0", "glibc.malloc.tcache_count=7"};
  for (const std::string given : cases) {
    TempDir drive;
    TempDir out;
    const auto seen = out.path() / "environment.txt";
    const auto shell = out.path() / "interpreter";
    // A host interpreter that writes down its environment.
    const auto name = out.path() / "name.txt";
    test_support::write_file(shell, "#!/bin/sh\nenv > '" + seen.string() + "'\ncat /proc/$PPID/comm > '" +
                                        name.string() + "'\n");
    std::filesystem::permissions(shell, std::filesystem::perms::owner_all);
    test_support::write_file(drive.path() / "A.LZH", "x");
    run_process(test_support::bin_dir() / "vornale", {"*.LZH"}, drive.path(),
                {{"VORNALE_DRIVES", "C=" + drive.path().string()},
                 {"VORNALE_SCREEN", (out.path() / "screen.txt").string()},
                 {"COMSPEC", shell.string()},
                 {"GLIBC_TUNABLES", given}});
    ASSERT_TRUE(std::filesystem::exists(seen)) << given;
    const std::string environment = test_support::read_file(seen);
    std::vector<std::string> tunables;
    for (std::size_t at = 0, end; at < environment.size(); at = end + 1) {
      end = std::min(environment.find('\n', at), environment.size());
      const std::string line = environment.substr(at, end - at);
      if (line.find("GLIBC_TUNABLES=") != std::string::npos)
        tunables.push_back(line);
    }
    const std::vector<std::string> expected =
        given.empty() ? std::vector<std::string>{} : std::vector<std::string>{"GLIBC_TUNABLES=" + given};
    EXPECT_EQ(tunables, expected) << given;
    EXPECT_EQ(test_support::read_file(name), "vornale\n") << given;
  }
}

}  // namespace
