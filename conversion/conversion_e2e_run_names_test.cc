// Archives and files that hold the names of the run's own files: an
// archive's entry named like the marker in ~VRN (a link out of it, a file,
// a folder), and a DOS program lying among the archives. The run writes
// nothing through them, converts every archive and deletes nothing of the
// user's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/e2e_sandbox.h"
#include "tests/support/lzh_builder.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

const lha_test::BuiltEntry kReadme{.name = "README.TXT", .data = "read me\r\n"};

TEST_F(ConversionEndToEnd, AnEntryNamedLikeTheMarkerIsConvertedAndNothingIsWrittenThroughIt) {
  const fs::path notes = scratch() / "notes.txt";
  struct Case {
    const char* name;
    std::vector<lha_test::BuiltEntry> entries;  // beside README.TXT
    Tree zip;                                   // beside README.TXT
  };
  const Case cases[] = {
      {"LINK_TO_ANOTHER_ARCHIVE",
       {{.name = "VORNALE", .link_target = "../OTHER.LZH"}},
       {{"VORNALE", "../OTHER.LZH"}}},
      {"LINK_OUT_OF_THE_DRIVE",
       {{.name = "vornale", .link_target = notes.string()}},
       {{"vornale", notes.string()}}},
      {"LINK_TO_A_FOLDER",
       {{.name = "VORNALE", .link_target = scratch().string()}},
       {{"VORNALE", scratch().string()}}},
      {"LINK_TO_NOTHING",
       {{.name = "vornale", .link_target = (scratch() / "made.txt").string()}},
       {{"vornale", (scratch() / "made.txt").string()}}},
      {"FILE", {{.name = "VORNALE", .data = "mine\r\n"}}, {{"VORNALE", "mine\r\n"}}},
      // A source tree with a folder of the program's name.
      {"FOLDER",
       {{.name = "vornale", .folder = true}, {.name = "vornale\\main.c", .data = "int main;\n"}},
       {{"vornale/main.c", "int main;\n"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool keep : {false, true}) {
      const fs::path dir = drive() / (std::string(c.name) + (keep ? "_N" : ""));
      fs::create_directory(dir);
      write_file(notes, "my notes\r\n");
      std::vector<lha_test::BuiltEntry> entries = {kReadme};
      entries.insert(entries.end(), c.entries.begin(), c.entries.end());
      write_file(dir / "HOSTILE.LZH", lha_test::build_lzh(entries));
      // The user's other archive, converted after it in the same run.
      write_file(dir / "OTHER.LZH", Archives::get().one());
      std::vector<std::string> args = {"*.LZH"};
      if (keep) args.push_back("/N");

      // Twice with /N: a run never stops at the archive for the next one.
      for (int round = 0; round < (keep ? 2 : 1); ++round) {
        RunResult result = run(args, dir);
        EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
      }

      Tree zip = c.zip;
      zip["README.TXT"] = "read me\r\n";
      expect_zip_holds(dir / "HOSTILE.ZIP", zip);
      expect_zip_holds(dir / "OTHER.ZIP", kOneTree);
      EXPECT_EQ(fs::exists(dir / "OTHER.LZH"), keep);
      if (keep) EXPECT_TRUE(read_file(dir / "OTHER.LZH") == Archives::get().one()) << "OTHER.LZH changed";
      EXPECT_EQ(read_file(notes), "my notes\r\n");
      EXPECT_FALSE(fs::exists(fs::symlink_status(scratch() / "made.txt")));
      expect_no_work_files(dir);
    }
  }
}

// A DOS LHA.EXE among the archives (as collections of DOS software have)
// is found first in the current folder, but cannot run here: the search
// goes on to the bundled one, and the archives are converted.
TEST_F(ConversionEndToEnd, ADosProgramAmongTheArchivesIsPassedOver) {
  const std::string dos_program = std::string("MZ\x90\0\3\0\0\0\4\0\0\0\xFF\xFF\0\0", 16);
  write_file(drive() / "LHA.EXE", dos_program);
  write_file(drive() / "PKZIP.EXE", dos_program);
  fs::permissions(drive() / "LHA.EXE", fs::perms::owner_exec, fs::perm_options::add);
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(drive() / "ONE.LZH"));
  EXPECT_EQ(read_file(drive() / "LHA.EXE"), dos_program);
  EXPECT_EQ(read_file(drive() / "PKZIP.EXE"), dos_program);
}

}  // namespace
}  // namespace conversion_e2e
