// Conversions that go wrong in a sandbox drive: tools that fail, a ~VRN
// left behind or taken by a file, a change of directory that did not happen,
// file specs of every shape, hostile archives. No data is ever lost.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/corpus.h"
#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

TEST_F(ConversionEndToEnd, ArchivesWhoseToolsFailStayWhileTheGoodOnesAreConverted) {
  write_file(drive() / "A1.LZH", Archives::get().one());
  write_file(drive() / "B2.LZH", Archives::get().corrupt());
  write_file(drive() / "C3.LZH", Archives::get().nested());
  // The packer cannot replace a read-only ZIP.
  write_file(drive() / "D4.LZH", Archives::get().one());
  write_file(drive() / "D4.ZIP", "old");
  fs::permissions(drive() / "D4.ZIP", fs::perms::owner_read);

  RunResult result = run({"*.LZH"}, drive());

  // An orderly end, but not every archive converted.
  EXPECT_EQ(result.process.exit_code, 3);
  EXPECT_EQ(read_file(drive() / "D4.LZH"), Archives::get().one());
  EXPECT_EQ(read_file(drive() / "D4.ZIP"), "old");
  expect_zip_holds(drive() / "A1.ZIP", kOneTree);
  expect_zip_holds(drive() / "C3.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "B2.LZH"), Archives::get().corrupt());
  EXPECT_FALSE(fs::exists(drive() / "B2.ZIP"));
  EXPECT_FALSE(fs::exists(drive() / "A1.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "C3.LZH"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, WithSlashNAFailedExtractionBesideAnOlderZipStillEndsWithThree) {
  write_file(drive() / "A1.LZH", Archives::get().one());
  write_file(drive() / "B2.LZH", Archives::get().corrupt());
  write_file(drive() / "B2.ZIP", "older");

  EXPECT_EQ(run({"*.LZH", "/N"}, drive()).process.exit_code, 3);
  EXPECT_EQ(read_file(drive() / "B2.ZIP"), "older");
  expect_zip_holds(drive() / "A1.ZIP", kOneTree);

  fs::remove(drive() / "B2.LZH");
  EXPECT_EQ(run({"*.LZH", "/N"}, drive()).process.exit_code, 0);
}

// A ZIP that is there before the run takes an archive's files only when none
// of them would replace one of its entries by other contents; otherwise it
// stays as it was, and so does the archive.
TEST_F(ConversionEndToEnd, AnExistingZipTakesAnArchiveOnlyWhenItLosesNothing) {
  const fs::path pkzip = test_support::bin_dir() / "PKZIP.EXE";
  const std::map<std::string, Tree> existing = {
      {"SAME", {{"A.TXT", "hello\r\n"}, {"OWN.TXT", "the zip's own"}}},
      {"OTHER", {{"A.TXT", "the zip's own a.txt"}}},
  };
  for (const auto& [name, tree] : existing) {
    const fs::path made = scratch() / name;
    fs::create_directories(made);
    for (const auto& [file, bytes] : tree) write_file(made / file, bytes);
    ASSERT_EQ(test_support::run_process(pkzip, {"-r", "-p", name, name + "\\*.*"}, scratch(),
                                        {{"VORNALE_DRIVES", "C=" + scratch().string()}})
                  .exit_code,
              0);
    fs::copy_file(scratch() / (name + ".ZIP"), drive() / (name + ".ZIP"));
    write_file(drive() / (name + ".LZH"), Archives::get().one());
  }
  const std::string other_before = read_file(drive() / "OTHER.ZIP");

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 3) << result.process.out;
  Tree merged = kOneTree;
  merged["OWN.TXT"] = "the zip's own";
  expect_zip_holds(drive() / "SAME.ZIP", merged);
  EXPECT_FALSE(fs::exists(drive() / "SAME.LZH"));
  EXPECT_EQ(read_file(drive() / "OTHER.ZIP"), other_before);
  EXPECT_EQ(read_file(drive() / "OTHER.LZH"), Archives::get().one());
  EXPECT_TRUE(contains(result.process.out, "PKZIP: C:\\OTHER.ZIP already holds A.TXT with other contents"))
      << result.process.out;
  expect_no_work_files(drive());
}

// A ZIP made by another archiver takes an archive's files only when none of
// its entries is met by one of them where an extraction puts them (names
// compared without regard to case, separators and "./"), unless it is that
// very entry, which is left as it was; otherwise the ZIP stays as it was,
// the archive is kept, and the line names both entries.
TEST_F(ConversionEndToEnd, AZipMadeElsewhereTakesAnArchiveOnlyWhenNoEntryMeetsAnother) {
  if (find_command("python3").empty()) GTEST_SKIP() << "python3 is not installed";
  struct Case {
    const char* zip;
    std::vector<std::string> held;  // name, bytes, ...
    std::string line;               // "" when the archive goes in (lines wrap at 80 columns)
  };
  const Case cases[] = {
      {"CASE", {"a.txt", "the zip's own"}, "PKZIP: C:\\CASE.ZIP holds a.txt where A.TXT would be extracted"},
      {"DOTS", {".\\A.TXT", "the zip's own"}, "PKZIP: C:\\DOTS.ZIP holds .\\A.TXT where A.TXT would be extracted"},
      {"FOLDER", {"b.bin/", ""}, "PKZIP: C:\\FOLDER.ZIP holds b.bin/ where B.BIN would be extracted"},
      {"SAME", {"a.txt", "hello\r\n", "OWN.TXT", "own"}, ""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"-c",
                                     "import sys, zipfile\n"
                                     "z = zipfile.ZipFile(sys.argv[1], 'w')\n"
                                     "for name, data in zip(sys.argv[2::2], sys.argv[3::2]):\n"
                                     "    z.writestr(zipfile.ZipInfo(name, (1990, 1, 2, 3, 4, 6)), data)\n",
                                     (drive() / (std::string(c.zip) + ".ZIP")).string()};
    args.insert(args.end(), c.held.begin(), c.held.end());
    ASSERT_EQ(test_support::run_process(find_command("python3"), args, scratch()).exit_code, 0);
    write_file(drive() / (std::string(c.zip) + ".LZH"), Archives::get().one());
  }
  std::map<std::string, std::string> before;
  for (const Case& c : cases) before[c.zip] = read_file(drive() / (std::string(c.zip) + ".ZIP"));

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 3) << result.process.out;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.zip);
    const fs::path lzh = drive() / (std::string(c.zip) + ".LZH");
    if (c.line.empty()) {
      EXPECT_FALSE(fs::exists(lzh));
      continue;
    }
    EXPECT_EQ(read_file(drive() / (std::string(c.zip) + ".ZIP")), before[c.zip]);
    EXPECT_EQ(read_file(lzh), Archives::get().one());
    EXPECT_TRUE(contains(result.process.out, c.line)) << result.process.out;
  }
  // The entry held as it is keeps its name and date; B.BIN joins it.
  const auto listed = test_support::run_process(find_command("unzip"), {"-l", "SAME.ZIP"}, drive());
  EXPECT_TRUE(contains(listed.out, "1990-01-02 03:04   a.txt")) << listed.out;
  Tree merged = {{"A.TXT", "hello\r\n"}, {"OWN.TXT", "own"}, {"B.BIN", kOneTree.at("B.BIN")}};
  expect_zip_holds(drive() / "SAME.ZIP", merged);
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, AStaleTemporaryDirectoryIsRemovedBeforeExtracting) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  fs::create_directories(drive() / "~VRN" / "OLD");
  write_file(drive() / "~VRN" / "STALE.TXT", "stale");
  write_file(drive() / "~VRN" / "OLD" / "STALE.TXT", "stale");
  mark_as_temporary(drive());

  RunResult result = run({"ONE.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  EXPECT_FALSE(contains(result.process.out, "Unable to create directory"));
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_no_work_files(drive());
}

// What the walk and RD left of ~VRN is removed at once: no run ends with
// ~VRN left behind.
TEST_F(ConversionEndToEnd, ATemporaryDirectoryTheWalkLeftIsRemovedAfterTheArchive) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "NEST.LZH", Archives::get().nested());

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter({"RD ~VRN", "RD DOCS."}));

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "NEST.ZIP", kNestedTree);
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, AFailedChangeIntoTheTemporaryDirectoryDeletesNothingOutsideIt) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "KEEP.TXT", "keep");

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter({"CD ~VRN"}));

  // The run ends during a conversion: exit 3, and what it made is cleared
  // on the host, without another command of the interpreter.
  EXPECT_EQ(result.process.exit_code, 3);
  EXPECT_TRUE(contains(result.process.out, "Path not found in module VORNALE  at address "))
      << result.process.out;
  EXPECT_EQ(result.commands.back(), "CD ~VRN");
  EXPECT_EQ(read_file(drive() / "KEEP.TXT"), "keep");
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  for (const char* left : {"VORNALE.XQ0", "VORNALE.VRN", "VORNALE.K1", "~VRN"}) {
    EXPECT_FALSE(fs::exists(drive() / left)) << left;
  }
}

TEST_F(ConversionEndToEnd, FileSpecsOfEveryShape) {
  struct Case {
    std::vector<std::string> args;
    bool converted;
    const char* shown;  // a text of the transcript
  };
  const Case cases[] = {
      // A drive without a backslash: the name is looked for in C's current directory.
      {{"C:ONE.LZH"}, true, "ONE.LZH\n"},
      {{"c:\\one.lzh"}, true, "  1/1  C:\\ONE.LZH"},
      {{"O?E.*"}, true, "  1/1  ONE.LZH"},
      // The bare and wide forms hold no listing line of a file.
      {{"*.LZH", "/B"}, false, " Fichier  *.LZH /B  absent."},
      {{"*.LZH", "/W"}, false, " Fichier  *.LZH /W  absent."},
      // 108 characters make a listing command longer than 124.
      {{std::string(108, 'X')}, false, "Illegal function call in module VORNALE  at address "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "ONE.LZH", Archives::get().one());

    RunResult result = run(c.args, drive());

    EXPECT_TRUE(contains(result.process.out, c.shown)) << result.process.out;
    EXPECT_EQ(fs::exists(drive() / "ONE.ZIP"), c.converted);
    EXPECT_EQ(fs::exists(drive() / "ONE.LZH"), !c.converted);
    expect_no_work_files(drive());
  }
}

// Hostile and broken archives: absolute paths, "..", links out of the tree,
// a truncated archive. Whatever the tools make of them, the run ends in
// order and nothing outside the archives' folder changes.
TEST_F(ConversionEndToEnd, HostileArchivesChangeNothingOutsideTheirFolder) {
  const fs::path regression = test_support::corpus_dir() / "regression";
  VORNALE_REQUIRE_CORPUS(regression);
  fs::create_directories(drive() / "ETC");
  write_file(drive() / "ETC" / "PASSWD", "root");
  write_file(drive() / "KEEP.TXT", "keep");
  fs::create_directories(drive() / "A" / "B" / "WORK");
  const fs::path work = drive() / "A" / "B" / "WORK";
  const std::vector<std::string> archives = {"abspath", "dotdot", "symlink1", "symlink2",
                                             "symlink3", "truncated", "dir", "badterm"};
  for (const std::string& name : archives) {
    fs::copy_file(regression / (name + ".lzh"), work / (name + ".lzh"));
    fs::permissions(work / (name + ".lzh"), fs::perms::owner_write, fs::perm_options::add);
  }
  const bool absolute_existed = fs::exists("/tmp/absolute_path.txt");
  Tree outside = snapshot(drive());
  for (auto it = outside.begin(); it != outside.end();) {
    it = it->first.rfind("A/B/WORK", 0) == 0 ? outside.erase(it) : std::next(it);
  }

  RunResult result = run({"*.LZH"}, work);

  // In order, with archives kept: the truncated one at least.
  EXPECT_EQ(result.process.exit_code, 3) << result.process.out;
  Tree after = snapshot(drive());
  for (auto it = after.begin(); it != after.end();) {
    it = it->first.rfind("A/B/WORK", 0) == 0 ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, outside);
  if (!absolute_existed) {
    EXPECT_FALSE(fs::exists("/tmp/absolute_path.txt"));
  }
  // The truncated archive cannot be read whole, so it stays.
  EXPECT_TRUE(fs::exists(work / "truncated.lzh"));
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
  expect_no_work_files(work);
}

}  // namespace
}  // namespace conversion_e2e

namespace conversion_e2e {
namespace {

// Inside a forked tool, a crash, an abort, a signal, SIGTERM or SIGHUP sent
// to the tool alone or too little memory ends that tool only: its archive stays with no ZIP and
// no temporary file, and the run goes on with the next one.
TEST_F(ConversionEndToEnd, AToolThatFailsInsideItsForkEndsAloneAndTheRunGoesOn) {
  const fs::path program = test_support::bin_dir().parent_path() / "tests" / "fault_bundle" / "fault_bundle";
  if (!fs::exists(program)) GTEST_SKIP() << "the fault build is missing";
  for (const char* fault : {"LHA.EXE segv", "LHA.EXE abort", "LHA.EXE kill", "LHA.EXE term",
                            "LHA.EXE memory", "PKZIP.EXE segv", "PKZIP.EXE abort", "PKZIP.EXE kill",
                            "PKZIP.EXE term", "PKZIP.EXE hup", "PKZIP.EXE memory"}) {
    SCOPED_TRACE(fault);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "A1.LZH", Archives::get().one());
    write_file(drive() / "B2.LZH", Archives::get().nested());
    write_file(drive() / "C3.LZH", Archives::get().nested());

    RunResult result = run({"*.LZH"}, drive(), {},
                           {{"VORNALE_TEST_FAULT", std::string(fault) + " B2"}}, program);

    EXPECT_EQ(result.process.exit_code, 3) << result.process.out << result.process.err;  // one left
    expect_zip_holds(drive() / "A1.ZIP", kOneTree);
    expect_zip_holds(drive() / "C3.ZIP", kNestedTree);
    const Tree left = snapshot(drive());
    EXPECT_EQ(left.size(), 3u) << result.process.out;  // A1.ZIP, B2.LZH, C3.ZIP: nothing else
    ASSERT_TRUE(fs::exists(drive() / "B2.LZH"));
    EXPECT_EQ(read_file(drive() / "B2.LZH"), Archives::get().nested());
    EXPECT_FALSE(fs::exists(drive() / "B2.ZIP"));
  }
}

}  // namespace
}  // namespace conversion_e2e
