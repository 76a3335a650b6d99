// The host options of the built program: an option is one by its spelling,
// an unknown one stops the run before anything is written, and --help and
// --version print on standard output without the screen.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "tests/support/lzh_builder.h"
#include "tests/support/lha_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

fs::path vornale() { return test_support::bin_dir() / "vornale"; }

using lha_test::snapshot;

// A folder of archives, one of them named "-n.lzh".
void fill_folder(const fs::path& folder) {
  const std::string archive = lha_test::build_lzh({{.name = "README.TXT", .data = "hello"}});
  for (const char* name : {"a.lzh", "b.lzh", "-n.lzh"}) test_support::write_file(folder / name, archive);
  fs::create_directories(folder / "sub");
  test_support::write_file(folder / "sub" / "c.lzh", archive);
}

TEST(HostOptions, OptionsAreReadBeforeTheTailAndAnUnknownOneChangesNothing) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::string err;          // exactly, or "" for any
    bool folder_unchanged;
    std::vector<std::string> converted;  // archives whose ZIP appears
  };
  const std::string unknown_N = "vornale: unknown option '-N'; see vornale --help\n";
  const Case cases[] = {
      {{"-N", "a.lzh", "b.lzh"}, 2, unknown_N, true, {}},
      {{"a.lzh", "b.lzh", "-N"}, 2, unknown_N, true, {}},
      {{"a.lzh", "--keep"}, 2, "vornale: unknown option '--keep'; see vornale --help\n", true, {}},
      {{"-n", "a.lzh", "b.lzh"}, 0, "", true, {}},
      {{"--dry-run", "a.lzh", "b.lzh"}, 0, "", true, {}},
      // A dry run writes no log either.
      {{"-n", "--log", "runs.log", "a.lzh"}, 0, "", true, {}},
      {{"--log=runs.log", "-x", "a.lzh"}, 2, "vornale: unknown option '-x'; see vornale --help\n", true, {}},
      // /N is the DOS switch: the archives are converted and kept.
      {{"a.lzh", "b.lzh", "/N"}, 0, "", false, {"a", "b"}},
      // A file named "-n.lzh" is reached after "--", or as ./-n.lzh.
      {{"-n.lzh"}, 2, "vornale: unknown option '-n.lzh'; see vornale --help\n", true, {}},
      {{"--", "-n.lzh", "/N"}, 0, "", false, {"-n"}},
      {{"./-n.lzh", "/N"}, 0, "", false, {"-n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir folder;
    fill_folder(folder.path());
    const auto before = snapshot(folder.path());
    const auto result = run_process(vornale(), c.args, folder.path(), {{"VORNALE_DRIVES", ""}}, {}, 60);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    if (!c.err.empty()) EXPECT_EQ(result.err, c.err);
    if (c.exit_code == 2) EXPECT_EQ(result.out, "");
    EXPECT_EQ(snapshot(folder.path()) == before, c.folder_unchanged);
    for (const std::string& stem : c.converted) EXPECT_TRUE(fs::exists(folder.path() / (stem + ".zip"))) << stem;
    for (const std::string& stem : c.converted) EXPECT_TRUE(fs::exists(folder.path() / (stem + ".lzh"))) << stem;
  }
}

TEST(HostOptions, HelpAndVersionPrintWithoutTheScreen) {
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> printed;  // parts of standard output
  };
  const std::vector<std::string> usage = {
      "Usage: vornale [OPTION]... SPEC... [/S] [/N]", "-n, --dry-run", "/S", "/N", "VORNALE_CODEPAGE",
      "PKZIP", "-ef", "VORNALE_DRIVES", "VORNALE_SCREEN", "--log FILE", "VORNALE_LOG", "Exit codes:",
      "GNU parallel", "man vornale"};
  const Case cases[] = {{{"--help"}, usage},
                        {{"-h"}, usage},
                        {{"*.LZH", "/S", "-h"}, usage},
                        {{"--version"}, {"VORNALE 1.00\n"}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.args));
    TempDir folder;
    TempDir out;
    const fs::path dump = out.path() / "screen";
    // Keys waiting on standard input are never read; a drive map that
    // would stop a run is not looked at.
    const auto result = run_process(vornale(), c.args, folder.path(),
                                    {{"VORNALE_DRIVES", "C=" + (folder.path() / "missing").string()},
                                     {"VORNALE_SCREEN", dump.string()}},
                                    "xxxxx", 30);
    ASSERT_FALSE(result.timed_out);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    for (const std::string& part : c.printed) EXPECT_NE(result.out.find(part), std::string::npos) << part;
    EXPECT_EQ(result.out.find('\x1b'), std::string::npos);
    EXPECT_FALSE(fs::exists(dump));
    EXPECT_TRUE(fs::is_empty(folder.path()));
  }
}

}  // namespace
