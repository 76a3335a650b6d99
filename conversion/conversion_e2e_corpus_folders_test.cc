// Real archives whose folder entries other readers stumble on: each
// converts whole, its ZIP holding every file and every folder its headers
// name, empty ones included.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

// The ZIP's entry names, in order.
std::vector<std::string> zip_listing(const fs::path& zip, const fs::path& cwd) {
  const test_support::ProcessResult listing =
      test_support::run_process(find_command("unzip"), {"-Z1", zip.string()}, cwd);
  EXPECT_EQ(listing.exit_code, 0) << listing.err;
  std::vector<std::string> names;
  for (std::size_t start = 0, end; start < listing.out.size(); start = end + 1) {
    end = listing.out.find('\n', start);
    if (end == std::string::npos) end = listing.out.size();
    if (end > start) names.push_back(listing.out.substr(start, end - start));
  }
  return names;
}

TEST_F(ConversionEndToEnd, CorpusArchivesWithOddFolderEntriesConvertWhole) {
  struct Case {
    const char* archive;
    std::vector<std::string> listing;
    const char* line;  // what LHA.EXE says of it
  };
  const Case cases[] = {
      // A folder written as an empty -lh0- file named by its folder
      // extension alone; the entries after it were lost to other readers.
      {"lha_amiga_122/lh0_dirs_bug.lzh",
       {"MainDir/", "MainDir/00_File.txt", "MainDir/01_Dir/", "MainDir/01_Dir/File01.txt",
        "MainDir/02_EmptyDir/", "MainDir/03_Dir/", "MainDir/03_Dir/File01.txt", "MainDir/04_File.txt"},
       "Creating folder MainDir\\02_EmptyDir ... ok"},
      // Folder headers with empty names: nothing to make, nothing lost.
      {"lha_osk_201/h0_subdir.lzh", {"hello.txt"},
       "2 folder entries without a name left out: they hold no data."},
      {"lha_unix114i/h0_subdir.lzh", {"hello.txt"},
       "2 folder entries without a name left out: they hold no data."},
      // A folder entry that carries OS/2 extended attributes as its data.
      {"lh2_222/easubdir.lzh", {"Apply-Ea.Cmd", "subdir/", "subdir/subdir2/", "subdir/subdir2/hello.txt"},
       "Creating folder subdir ... ok, its 570 bytes of extended attributes left out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    const fs::path archive = test_support::corpus_dir() / c.archive;
    VORNALE_REQUIRE_CORPUS(archive);
    const fs::path folder = drive() / "ARC";
    fs::remove_all(folder);
    fs::create_directories(folder);
    fs::copy_file(archive, folder / "X.LZH");
    fs::permissions(folder / "X.LZH", fs::perms::owner_write, fs::perm_options::add);  // the corpus is read-only
    const RunResult result = run({"*.LZH"}, folder);
    EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
    EXPECT_TRUE(contains(result.process.out, c.line)) << result.process.out;
    EXPECT_FALSE(fs::exists(folder / "X.LZH"));
    EXPECT_EQ(zip_listing(folder / "X.ZIP", scratch()), c.listing);
    expect_no_work_files(folder);
  }
}

}  // namespace
}  // namespace conversion_e2e
