// The recipe that converts every folder of a tree on GNU parallel, run as
// README gives it, from its one file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

const fs::path kRecipe = fs::path(VORNALE_SOURCE_DIR) / "doc" / "convert_tree.sh";

// The lines of the job log after its header.
int jobs_logged(const fs::path& joblog) {
  const std::string log = read_file(joblog);
  int lines = 0;
  for (char c : log) lines += c == '\n';
  return lines - 1;
}

TEST_F(ConversionEndToEnd, TheTreeRecipeConvertsEveryFolderAtEveryDepth) {
  if (find_command("parallel").empty()) {
    if (test_support::under_ci()) FAIL() << "no GNU parallel under CI";
    GTEST_SKIP() << "no GNU parallel";
  }
  // 30 folders below the top, at depths 1, 2 and 3; every folder, the top
  // too, holds an archive, and two of them a damaged one besides.
  const fs::path top = drive() / "tree";
  std::vector<fs::path> folders = {top};
  for (const char* a : {"A", "B", "long name"}) {
    folders.push_back(top / a);
    for (const char* b : {"1", "2", "3"}) {
      folders.push_back(top / a / b);
      for (const char* c : {"x", "y"}) folders.push_back(top / a / b / c);
    }
  }
  ASSERT_EQ(folders.size(), 31u);
  const std::vector<fs::path> damaged = {top / "B" / "2", top / "long name" / "3" / "y"};
  for (const fs::path& folder : folders) {
    fs::create_directories(folder);
    write_file(folder / "ONE.LZH", Archives::get().one());
  }
  for (const fs::path& folder : damaged) write_file(folder / "BAD.LZH", Archives::get().corrupt());

  const std::string path = test_support::bin_dir().string() + ":" + std::getenv("PATH");
  auto run_recipe = [&] {
    return test_support::run_process("/bin/sh", {kRecipe.string(), top.string(), "-j", "4"}, drive(),
                                     {{"PATH", path}, {"VORNALE_DRIVES", ""}, {"COMSPEC", ""}});
  };
  const test_support::ProcessResult first = run_recipe();
  // parallel's exit code: the number of jobs that failed, one per folder
  // whose run kept an archive (exit code 3).
  EXPECT_EQ(first.exit_code, 2) << first.err;
  for (const fs::path& folder : folders) {
    SCOPED_TRACE(folder.string());
    EXPECT_FALSE(fs::exists(folder / "ONE.LZH"));
    expect_zip_holds(folder / "ONE.ZIP", kOneTree);
    EXPECT_FALSE(fs::exists(folder / "~VRN"));
  }
  for (const fs::path& folder : damaged) {
    EXPECT_EQ(read_file(folder / "BAD.LZH"), Archives::get().corrupt());
    EXPECT_FALSE(fs::exists(folder / "BAD.ZIP"));
  }
  const fs::path joblog = top.string() + ".joblog";
  EXPECT_EQ(jobs_logged(joblog), 31);

  // Started again, it runs only the two folders that failed.
  const test_support::ProcessResult again = run_recipe();
  EXPECT_EQ(again.exit_code, 2) << again.err;
  EXPECT_EQ(jobs_logged(joblog), 33);
  for (const fs::path& folder : damaged) EXPECT_TRUE(fs::exists(folder / "BAD.LZH"));
}

}  // namespace
}  // namespace conversion_e2e
