// The lines that refuse a run, or warn after it, say what is wrong and what
// to do: the PKZIP variable's options, too many folders for the drive
// letters, a folder busy with another run, and /S over names the shell
// found.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/lzh_builder.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

TEST(Refusals, SayWhatIsWrongAndWhatToDo) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* pkzip;       // the PKZIP variable, or null
    const char* held;        // the folder another run holds, or null
    int exit_code;
    std::string err;         // "@" stands for the holder folder
  };
  std::vector<std::string> many_folders;
  for (int i = 0; i < 24; ++i) many_folders.push_back("../f" + std::to_string(i));
  const Case cases[] = {
      {"PKZIP", {"*.LZH"}, "-e9", nullptr, 2,
       "vornale: Unknown option in the PKZIP variable: -e9 (the options are -e0, -es, -ef, -en, -ex, -r and -p)\n"},
      {"drive letters", many_folders, nullptr, nullptr, 2,
       "vornale: the folder @/f23 needs a drive of its own, and every letter from D: to Z: is taken; start "
       "vornale in a folder that holds these folders (their parent folder), or name fewer folders in one run\n"},
      {"busy folder named", {"a.lzh", "../other/"}, nullptr, "other", 4,
       "vornale: the folder @/other is in use by another run: nothing was changed; start again once that run has ended\n"},
      {"busy start folder", {"a.lzh", "../other/"}, nullptr, "start", 4,
       "vornale: the folder @/start is in use by another run: nothing was changed; start again once that run has ended\n"},
      {"/S over names found here", {"a.lzh", "b.lzh", "/S"}, nullptr, nullptr, 0,
       "vornale: /S searched the subfolders only for the 2 names given, each a file of this folder; a quoted "
       "'*.lzh' /S takes every LZH archive of the subfolders\n"},
      {"/S over a pattern", {"*.lzh", "/S"}, nullptr, nullptr, 0, ""},
      {"/S over a name of a subfolder", {"a.lzh", "sub/c.lzh", "/S"}, nullptr, nullptr, 0, ""},
      {"names without /S", {"a.lzh", "b.lzh"}, nullptr, nullptr, 0, ""},
  };
  const std::string archive = lha_test::build_lzh({{.name = "README.TXT", .data = "x"}});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir holder;
    const fs::path start = holder.path() / "start";
    for (const char* name : {"start/a.lzh", "start/b.lzh", "start/sub/c.lzh", "other/d.lzh"}) {
      fs::create_directories((holder.path() / name).parent_path());
      test_support::write_file(holder.path() / name, archive);
    }
    for (int i = 0; i < 24; ++i) fs::create_directories(holder.path() / ("f" + std::to_string(i)));
    int held = -1;
    if (c.held != nullptr) {
      held = ::open((holder.path() / c.held).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    const auto result = run_process(test_support::bin_dir() / "vornale", c.args, start,
                                    {{"VORNALE_DRIVES", ""}, {"TERM", "dumb"}, {"PKZIP", c.pkzip ? c.pkzip : ""}}, {}, 60);
    if (held >= 0) ::close(held);
    std::string err = c.err;
    for (std::size_t at; (at = err.find('@')) != std::string::npos;) err.replace(at, 1, holder.path().string());
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out;
    EXPECT_EQ(result.err, err);
    // The screen names a folder a path named; the start folder is "ce dossier".
    if (c.held != nullptr) {
      const std::string where = std::string(c.held) == "start" ? "ce dossier" : (holder.path() / c.held).string();
      EXPECT_NE(result.out.find("travaille dans " + where + ":"), std::string::npos) << result.out;
    }
  }
}

}  // namespace
