// Conversions while another program changes the folder: names that arrive,
// go, or differ only in case, ZIPs moved away as they appear, an archive
// swapped after its extraction. A stand-in for a tool changes the folder at
// a chosen step and then runs the real tool, exec'd as a program of its own.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/e2e_sandbox.h"
#include "tests/support/lzh_builder.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// An archive of one file.
std::string archive_of(const std::string& name, const std::string& content) {
  return lha_test::build_lzh({{name, content}});
}

Tree tree_of(const std::string& name, const std::string& content) { return {{name, content}}; }

class ChangingFolder : public ConversionEndToEnd {
 protected:
  // A stand-in for `tool` (LHA.EXE or PKZIP.EXE) found on PATH before the
  // real one: it runs the shell text `before`, the real tool with its
  // arguments, then `after`, and ends with the real tool's exit code.
  void stand_in(const std::string& tool, const std::string& before, const std::string& after = "") {
    const fs::path folder = scratch() / "stand-ins";
    fs::create_directories(folder);
    const fs::path script = folder / tool;
    write_file(script, "#!/bin/sh\n" + before + "\n'" + (test_support::bin_dir() / tool).string() +
                           "' \"$@\"\ncode=$?\n" + after + "\nexit $code\n");
    fs::permissions(script, fs::perms::owner_all);
  }

  RunResult run_changing(const std::vector<std::string>& args, const fs::path& comspec = {}) {
    const char* path = std::getenv("PATH");
    return run(args, drive(), comspec,
               {{"PATH", (scratch() / "stand-ins").string() + ":" + (path ? path : "")}});
  }

  // Quoted for the stand-in's shell.
  std::string in_drive(const std::string& name) const { return "'" + (drive() / name).string() + "'"; }
  std::string in_scratch(const std::string& name) const { return "'" + (scratch() / name).string() + "'"; }

  std::string unzipped(const fs::path& zip, const std::string& name) {
    return test_support::run_process(find_command("unzip"), {"-p", zip.string(), name}, scratch()).out;
  }

  std::set<std::string> names_in_drive() const {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(drive())) names.insert(entry.path().filename().string());
    return names;
  }
};

TEST_F(ChangingFolder, AnArchiveThatArrivesDuringAnExtractionTakesAnAliasOfItsOwn) {
  write_file(drive() / "Game Disk 2.lzh", archive_of("disk2.txt", "two"));
  write_file(scratch() / "Game Disk 1.lzh", archive_of("disk1.txt", "one"));
  stand_in("LHA.EXE", "mv " + in_scratch("Game Disk 1.lzh") + " " + in_drive("Game Disk 1.lzh"));

  RunResult result = run_changing({"*.LZH"});

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "Game Disk 2.zip", tree_of("disk2.txt", "two"));
  // The newcomer was not in the first round's work list: the next round
  // converts it, under an alias of its own.
  EXPECT_EQ(names_in_drive(), (std::set<std::string>{"Game Disk 1.zip", "Game Disk 2.zip"}));
  expect_zip_holds(drive() / "Game Disk 1.zip", tree_of("disk1.txt", "one"));
}

TEST_F(ChangingFolder, AnOlderBackupMovedInMidRunShiftsNoOtherArchive) {
  for (int month = 1; month <= 6; ++month) {
    const std::string name = "backup-2020-0" + std::to_string(month);
    write_file(drive() / (name + ".lzh"), archive_of("month.txt", name));
  }
  write_file(scratch() / "backup-2019-12.lzh", archive_of("month.txt", "backup-2019-12"));
  // While the third archive of the list is extracted.
  stand_in("LHA.EXE", "case \"$2\" in *BACKUP~3.LZH) mv " + in_scratch("backup-2019-12.lzh") + " " +
                          in_drive("backup-2019-12.lzh") + ";; esac");

  RunResult result = run_changing({"*.LZH"});

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  for (int month = 1; month <= 6; ++month) {
    const std::string name = "backup-2020-0" + std::to_string(month);
    expect_zip_holds(drive() / (name + ".zip"), tree_of("month.txt", name));
    EXPECT_FALSE(fs::exists(drive() / (name + ".lzh"))) << name;
  }
  // The newcomer, converted by the next round.
  expect_zip_holds(drive() / "backup-2019-12.zip", tree_of("month.txt", "backup-2019-12"));
  EXPECT_FALSE(fs::exists(drive() / "backup-2019-12.lzh"));
}

TEST_F(ChangingFolder, ZipsMovedAwayAsTheyAppearLeaveEveryArchiveWhole) {
  std::map<std::string, std::string> archives;
  for (int month = 1; month <= 12; ++month) {
    const std::string name = "report-2021-" + std::string(month < 10 ? "0" : "") + std::to_string(month);
    archives[name] = archive_of("report.txt", name);
    write_file(drive() / (name + ".lzh"), archives[name]);
  }
  fs::create_directories(scratch() / "out");
  stand_in("PKZIP.EXE", "", "mv " + in_drive("") + "*.zip " + in_scratch("out"));

  RunResult result = run_changing({"*.LZH"});

  // Every archive is kept, whole, and says why; each ZIP holds its own.
  EXPECT_EQ(result.process.exit_code, 3);
  for (const auto& [name, bytes] : archives) {
    EXPECT_EQ(read_file(drive() / (name + ".lzh")), bytes) << name;
    expect_zip_holds(scratch() / "out" / (name + ".zip"), tree_of("report.txt", name));
  }
  EXPECT_EQ(names_in_drive().size(), 12u);
  EXPECT_TRUE(contains(result.process.out, "Archive conserv")) << result.process.out;
}

TEST_F(ChangingFolder, NamesThatDifferOnlyInCaseAreEachConvertedIntoAZipOfTheirOwn) {
  struct Twins {
    std::string first, second;
  };
  for (const Twins& twins : {Twins{"A.LZH", "a.lzh"}, Twins{"long name.LZH", "long name.lzh"}}) {
    SCOPED_TRACE(twins.first);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / twins.first, archive_of("readme.txt", "first"));
    write_file(drive() / twins.second, archive_of("readme.txt", "second"));

    RunResult result = run({"*.LZH"}, drive());

    EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
    std::set<std::string> contents;
    for (const std::string& name : names_in_drive()) {
      const std::string extension = fs::path(name).extension().string();
      ASSERT_TRUE(extension == ".zip" || extension == ".ZIP") << name;
      contents.insert(unzipped(drive() / name, "readme.txt"));
    }
    EXPECT_EQ(contents, (std::set<std::string>{"first", "second"}));
    // Nothing is left to convert, and a second run changes nothing.
    const std::set<std::string> before = names_in_drive();
    EXPECT_EQ(run({"*.LZH"}, drive()).process.exit_code, 0);
    EXPECT_EQ(names_in_drive(), before);
  }
}

TEST_F(ChangingFolder, ANameThatLooksLikeAnAliasGivesAZipAUserKnows) {
  write_file(drive() / "foo.lzh~", archive_of("foo.txt", "foo"));

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "foo.zip", tree_of("foo.txt", "foo"));
  EXPECT_EQ(names_in_drive(), (std::set<std::string>{"foo.zip"}));
  EXPECT_EQ(run({"*.LZH"}, drive()).process.exit_code, 0);
  EXPECT_EQ(names_in_drive(), (std::set<std::string>{"foo.zip"}));
}

// With the interpreter in the program's process and exec'd, its tools
// forked from it: each program finds the run's record.
TEST_F(ChangingFolder, AnArchiveSwappedAfterItsExtractionIsKeptWithALine) {
  for (const bool execd : {false, true}) {
    SCOPED_TRACE(execd ? "exec'd interpreter" : "interpreter in the program");
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "swap.lzh", archive_of("old.txt", "old"));
    write_file(scratch() / "other.lzh", archive_of("new.txt", "new"));
    // Another program puts a file of its own in the archive's place.
    stand_in("PKZIP.EXE", "mv " + in_scratch("other.lzh") + " " + in_drive("swap.lzh"));

    RunResult result = run_changing({"*.LZH"}, execd ? recording_interpreter() : fs::path());

    EXPECT_EQ(result.process.exit_code, 3);
    // The file put in its place was kept whole, then converted by the next
    // round into the same ZIP, beside the first archive's files.
    EXPECT_FALSE(fs::exists(drive() / "swap.lzh"));
    Tree both = tree_of("old.txt", "old");
    both.merge(tree_of("new.txt", "new"));
    expect_zip_holds(drive() / "swap.zip", both);
    EXPECT_TRUE(contains(result.process.out, "SWAP.LZH kept: it is not the file that was extracted"))
        << result.process.out;
  }
}

std::string contents_or_gone(const fs::path& file) { return fs::exists(file) ? read_file(file) : "(gone)"; }

// Shell text that writes `replacement` (of the same size) over `archive` in
// place and puts its modification time back, as a writer that hides its
// change would; first it waits for the clock that stamps files to pass the
// archive's change time, so that the change shows there.
std::string rewrite_in_place(const std::string& archive, const std::string& replacement,
                             const std::string& scratch) {
  return "touch " + scratch + "/probe; while [ \"$(stat -c %z " + scratch + "/probe)\" = \"$(stat -c %z " +
         archive + ")\" ]; do touch " + scratch + "/probe; done\n" + "touch -r " + archive + " " + scratch +
         "/stamp\n" + "dd if=" + replacement + " of=" + archive + " conv=notrunc status=none\n" + "touch -r " +
         scratch + "/stamp " + archive;
}

TEST_F(ChangingFolder, AnArchiveRewrittenInPlaceWithItsSizeAndTimePutBackIsKept) {
  const std::string first = archive_of("data.txt", "first contents");
  const std::string second = archive_of("data.txt", "later contents");
  ASSERT_EQ(first.size(), second.size());
  write_file(drive() / "x.lzh", first);
  write_file(scratch() / "second.lzh", second);
  stand_in("PKZIP.EXE", rewrite_in_place(in_drive("x.lzh"), in_scratch("second.lzh"), in_scratch("")));

  RunResult result = run_changing({"*.LZH"});

  EXPECT_EQ(result.process.exit_code, 3);
  EXPECT_EQ(contents_or_gone(drive() / "x.lzh"), second);
  expect_zip_holds(drive() / "x.zip", tree_of("data.txt", "first contents"));
  EXPECT_TRUE(contains(result.process.out, "X.LZH kept: it is not the file that was extracted"))
      << result.process.out;
}

// The script's delete written another way by a stand-in interpreter: the
// delete is still the guarded one, which removes the archive when nothing
// changed it and keeps it when it was rewritten.
TEST_F(ChangingFolder, TheArchiveDeletedThroughAnotherSpellingIsStillGuarded) {
  struct Case {
    const char* archive;  // host name; the script names it by its DOS name
    const char* dos_name;
    const char* spelling;
  };
  const Case cases[] = {
      {"x.lzh", "X.LZH", "x.lzh"},
      {"x.lzh", "X.LZH", ".\\X.LZH"},
      {"x.lzh", "X.LZH", "C:\\X.LZH"},
      {"x.lzh", "X.LZH", "C:X.LZH"},
      {"x.lzh", "X.LZH", "\\.\\X.LZH"},
      {"longarchive.lzh", "LONGAR~1.LZH", "longarchive.lzh"},
      {"longarchive.lzh", "LONGAR~1.LZH", "C:\\longar~1.lzh"},
      {"x.lzh", "X.LZH", "X.L?H"},
  };
  const std::string first = archive_of("data.txt", "first contents");
  const std::string second = archive_of("data.txt", "later contents");
  write_file(scratch() / "second.lzh", second);
  // Writes the script's delete as spelt in scratch/spelling, and notes it.
  const fs::path comspec = scratch() / "respell.sh";
  write_file(comspec, "#!/bin/sh\nif [ \"$2\" = VRNBATCH ]; then python3 -c 'import sys\n"
                      "s = open(\"VRNBATCH.BAT\", \"rb\").read()\n"
                      "new = open(sys.argv[2], \"rb\").read()\n"
                      "s = s.replace(b\" DEL \" + sys.argv[1].encode() + b\"\\r\\n\", b\" DEL \" + new + b\"\\r\\n\")\n"
                      "open(\"VRNBATCH.BAT\", \"wb\").write(s)' \"$(cat " + in_scratch("name") + ")\" " +
                      in_scratch("spelling") + "\ngrep -a \" DEL \" VRNBATCH.BAT > " + in_scratch("deletes") +
                      "\nfi\nexec '" + (test_support::bin_dir() / "COMMAND.COM").string() + "' \"$@\"\n");
  fs::permissions(comspec, fs::perms::owner_all);
  for (const Case& c : cases) {
    for (const bool rewritten : {false, true}) {
      SCOPED_TRACE(std::string(c.spelling) + (rewritten ? ", rewritten" : ", untouched"));
      for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
      write_file(drive() / c.archive, first);
      write_file(scratch() / "name", c.dos_name);
      write_file(scratch() / "spelling", c.spelling);
      stand_in("PKZIP.EXE", rewritten ? rewrite_in_place(in_drive(c.archive), in_scratch("second.lzh"),
                                                         in_scratch(""))
                                      : "");

      RunResult result = run_changing({"*.LZH"}, comspec);

      EXPECT_TRUE(contains(read_file(scratch() / "deletes"), std::string(" DEL ") + c.spelling + "\r\n"));
      const fs::path zip = drive() / (fs::path(c.archive).stem().string() + ".zip");
      expect_zip_holds(zip, tree_of("data.txt", "first contents"));
      if (rewritten) {
        EXPECT_EQ(result.process.exit_code, 3);
        EXPECT_EQ(contents_or_gone(drive() / c.archive), second);
        EXPECT_TRUE(contains(result.process.out, " kept: it is not the file that was extracted"))
            << result.process.out;
      } else {
        EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
        EXPECT_FALSE(fs::exists(drive() / c.archive));
      }
    }
  }
}

TEST_F(ChangingFolder, AnArchiveNamedTwiceIsConvertedOnceAndTheOtherNameSaysWhere) {
  struct Case {
    const char* what;
    bool hard_link;  // b.lzh a hard link of a.lzh, else a link to it
    std::vector<std::string> args;
    std::string converted;  // the name converted; the other stays
    std::string other;
    std::string line;
  };
  const std::string same = "\xE2\x96\xA0 M\xC3\xAAme archive, d\xC3\xA9j\xC3\xA0 dans ";
  const Case cases[] = {
      {"hard link, one spec", true, {"*.LZH"}, "a", "b", same + "A.ZIP: B.LZH"},
      {"hard link, two names", true, {"b.lzh", "a.lzh"}, "b", "a", same + "B.ZIP: A.LZH"},
      {"hard link, kept with /N", true, {"*.LZH", "/N"}, "a", "b", same + "A.ZIP: B.LZH"},
      {"link to the first, one spec", false, {"*.LZH"}, "a", "b", same + "A.ZIP: B.LZH"},
      {"link to the first, two names", false, {"a.lzh", "b.lzh"}, "a", "b", same + "A.ZIP: B.LZH"},
      {"link converted first", false, {"b.lzh", "a.lzh"}, "b", "a", same + "B.ZIP: A.LZH"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "a.lzh", archive_of("data.txt", "the archive"));
    if (c.hard_link)
      fs::create_hard_link(drive() / "a.lzh", drive() / "b.lzh");
    else
      fs::create_symlink("a.lzh", drive() / "b.lzh");
    const bool kept = c.args.back() == "/N";

    RunResult result = run(c.args, drive());

    EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
    expect_zip_holds(drive() / (c.converted + ".zip"), tree_of("data.txt", "the archive"));
    EXPECT_FALSE(fs::exists(drive() / (c.other + ".zip")));
    EXPECT_EQ(fs::exists(drive() / (c.converted + ".lzh")), kept);
    EXPECT_TRUE(fs::is_symlink(drive() / (c.other + ".lzh")) || fs::exists(drive() / (c.other + ".lzh")));
    EXPECT_TRUE(contains(result.process.out, c.line + "\n")) << result.process.out;
  }
}

}  // namespace
}  // namespace conversion_e2e
