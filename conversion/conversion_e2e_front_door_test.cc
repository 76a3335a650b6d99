// Whole runs as a Linux user starts them: from any folder, with or without
// VORNALE_DRIVES, with the words the shell hands over.
#include <unistd.h>

#include <algorithm>

#include "conversion/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// A folder of `levels` folders of eight letters below `top`.
fs::path deep_folder(const fs::path& top, int levels) {
  fs::path deep = top;
  for (int i = 0; i < levels; ++i) deep /= "FOLDER" + std::to_string(10 + i);
  fs::create_directories(deep);
  return deep;
}

TEST_F(ConversionEndToEnd, ADeepStartFolderIsDriveCUnlessTheUsersDrivesMakeItTooDeep) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  // 12 levels: C:\FOLDER10\...\FOLDER21 takes 110 characters, 3 too many
  // for the deepest level listing's command line.
  const fs::path deep = deep_folder(drive(), 12);
  write_file(deep / "ONE.LZH", Archives::get().one());

  RunResult refused = run({"*.LZH"}, deep);
  EXPECT_EQ(refused.process.exit_code, 2);
  EXPECT_EQ(refused.process.out, "");
  EXPECT_FALSE(refused.screen.has_value());
  EXPECT_EQ(std::count(refused.process.err.begin(), refused.process.err.end(), '\n'), 1);
  EXPECT_TRUE(contains(refused.process.err, "the folder " + deep.string() + " is too deep"))
      << refused.process.err;
  EXPECT_TRUE(contains(refused.process.err, "takes 110 characters, at most 107 fit"));
  EXPECT_TRUE(contains(refused.process.err, "VORNALE_DRIVES=\"C=" + deep.string() + "\""));
  EXPECT_EQ(snapshot(drive()).size(), 13u);  // the folders and ONE.LZH, nothing else

  // Without VORNALE_DRIVES the start folder is C:\, however deep on the host.
  RunResult converted = run({"*.LZH"}, deep, {}, {{"VORNALE_DRIVES", ""}});
  EXPECT_EQ(converted.process.exit_code, 0) << converted.process.err << converted.process.out;
  EXPECT_TRUE(contains(converted.process.out, "Creating ZIP: C:\\ONE.ZIP"));
  expect_zip_holds(deep / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(deep / "ONE.LZH"));
  expect_no_work_files(deep);
}

TEST_F(ConversionEndToEnd, AStartFolderTheUserMayNotWriteToIsNamedAndLeftAlone) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  const fs::path folder = drive() / "READONLY";
  fs::create_directories(folder);
  write_file(folder / "ONE.LZH", Archives::get().one());
  fs::permissions(drive(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // root may write anywhere: the run is then started as nobody.
  std::vector<std::string> as_user;
  if (::geteuid() == 0) {
    if (!test_support::have_command("setpriv")) GTEST_SKIP() << "no setpriv to drop root";
    as_user = {"--reuid=65534", "--regid=65534", "--clear-groups",
               (test_support::bin_dir() / "vornale").string()};
  }
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help ? "help" : "convert");
    std::vector<std::string> args = as_user;
    if (!help) args.push_back("*.LZH");
    const fs::path program = as_user.empty() ? test_support::bin_dir() / "vornale"
                                             : find_command("setpriv");
    test_support::ProcessResult result = test_support::run_process(
        program, args, folder, {{"VORNALE_DRIVES", ""}, {"COMSPEC", ""}, {"TERM", "dumb"}});
    if (help) {
      // The help changes nothing, so it is shown in any folder.
      EXPECT_EQ(result.exit_code, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vornale: the folder " + folder.string() +
                              " cannot be written to (Permission denied): the run keeps its work "
                              "files there; start vornale in a folder you may write to\n");
  }
  EXPECT_EQ(snapshot(folder), (Tree{{"ONE.LZH", Archives::get().one()}}));
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
}  // namespace conversion_e2e
