// Whole conversions in a sandbox drive: one archive, several, /N, /S, nested
// folders, long host names, the corpus of archives from older LHA programs,
// names stored from the root and link entries.
#include <gtest/gtest.h>

#include <algorithm>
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

using CorpusArchives = std::vector<std::pair<std::string, std::string>>;  // corpus path, DOS name

// Copies corpus archives onto the drive as NAME.LZH, writable as a user's
// archives are (the corpus is read-only); returns the first one missing.
std::string put_corpus_archives(const fs::path& drive, const CorpusArchives& archives) {
  // Copies in list order and stops at the first absent archive, so those before it are already on
  // the drive when its path is returned. An empty string means all were copied. The function
  // doesn't fail a test itself: callers turn a returned path into a skip.
  for (const auto& [source, name] : archives) {
    const fs::path from = test_support::corpus_dir() / source;
    if (!fs::exists(from)) return source;
    // copy_file without options throws when the target exists, so a DOS name may be used once per
    // folder.
    fs::copy_file(from, drive / (name + ".LZH"));
    fs::permissions(drive / (name + ".LZH"), fs::perms::owner_write, fs::perm_options::add);
  }
  return "";
}

// What unzip makes of a ZIP archive, in a folder of its own.
Tree unzipped(const fs::path& unzip, const fs::path& zip, const fs::path& folder) {
  // unzip writes into its working directory, so the folder has to exist before the process starts
  // there.
  fs::create_directories(folder);
  // EXPECT rather than ASSERT, since a fatal assertion can't be used in a function that returns a
  // value. After a failed unzip the snapshot of whatever was unpacked is still returned, and the
  // caller's comparison runs on it.
  EXPECT_EQ(test_support::run_process(unzip, {"-q", zip.string()}, folder).exit_code, 0) << zip;
  return snapshot(folder);
}

TEST_F(ConversionEndToEnd, ConvertsOneArchiveAndRemovesItAndEveryWorkFile) {
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out << result.process.err;
  // At the drive's root the record reads C:\, so two backslashes meet.
  EXPECT_NE(std::find(result.commands.begin(), result.commands.end(), "DIR >C:\\\\VORNALE.K2"),
            result.commands.end());
  EXPECT_NE(std::find(result.commands.begin(), result.commands.end(), "CD C:\\"),
            result.commands.end());
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(drive() / "ONE.LZH"));
  expect_no_work_files(drive());
  const std::string& out = result.process.out;
  // The loop's own strings hold single DOS bytes, \x82 for the accented e and \xFE for the square.
  // They are expected here as the UTF-8 characters that reach the process's output.
  EXPECT_TRUE(contains(out, "D\u00e9but de la session"));
  EXPECT_TRUE(contains(out, "   1/1  ONE.LZH\n"));
  EXPECT_TRUE(contains(out, "\u25a0 LHA.EXE:"));
  EXPECT_TRUE(contains(out, "\u25a0 PKZIP.EXE:"));
  EXPECT_TRUE(contains(out, "\u25a0 Effacement du .LZH..."));
  // The notice gets one apostrophe per directory walked. ONE.LZH needs just one, for ~VRN itself,
  // and requiring a line end right after it rules out a second. Either a line feed or a carriage
  // return may follow.
  EXPECT_TRUE(contains(out, "\u25a0 Effacement du r\u00e9pertoire temporaire... '\n") ||
              contains(out, "\u25a0 Effacement du r\u00e9pertoire temporaire... '\r"))
      << out;
}

// Runs from a subfolder, so the record reads C:\WORK and the listing paths get a single backslash
// between folder and file name, unlike at the root.
TEST_F(ConversionEndToEnd, IssuesTheExactCommandsAndScriptForANestedArchive) {
  fs::create_directory(drive() / "WORK");
  write_file(drive() / "WORK" / "NEST.LZH", Archives::get().nested());

  RunResult result = run({"NEST.LZH"}, drive() / "WORK", recording_interpreter());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "WORK" / "NEST.ZIP", kNestedTree);
  EXPECT_FALSE(fs::exists(drive() / "WORK" / "NEST.LZH"));
  expect_no_work_files(drive() / "WORK");
  // The listing number follows the depth, not the count of folders: ~VRN writes K2, DOCS K3 and
  // IMG K4, then OLD.BAK, back at the level of DOCS, writes K3 again. Each folder is left with CD
  // .. before its RD, because a current directory can't be removed. A name without an extension
  // gets a trailing full stop, as in DOCS., while OLD.BAK keeps its own.
  const std::vector<std::string> expected = {
      "ECHO \x1b[0m",
      "DIR NEST.LZH >VORNALE.XQ1",
      "MD ~VRN >NUL",
      "VRNBATCH",
      "CD >VORNALE.K1",
      "CD ~VRN",
      "DIR >C:\\WORK\\VORNALE.K2",
      "CD DOCS.",
      "DIR >C:\\WORK\\VORNALE.K3",
      "CD IMG.",
      "DIR >C:\\WORK\\VORNALE.K4",
      "CD ..",
      "RD IMG.",
      "CD ..",
      "RD DOCS.",
      "CD OLD.BAK",
      "DIR >C:\\WORK\\VORNALE.K3",
      "CD ..",
      "RD OLD.BAK",
      "CD ..",
      "RD ~VRN",
      "CD C:\\WORK",
      "IF EXIST VORNALE.K?? DEL VORNALE.K??",
      "DIR NEST.LZH >VORNALE.XQ1",  // the next round, which finds nothing untried
      "IF EXIST VORNALE.XQ? DEL VORNALE.XQ?",
  };
  // The whole list is compared, so one command more, one less or two swapped fail the test.
  EXPECT_EQ(result.commands, expected);
  // Fatal, because the checks below index scripts[0].
  ASSERT_EQ(result.scripts.size(), 1u);
  // The line ends on both sides make this match a whole script line, not part of a longer one. LHA
  // takes the folder and the pattern as two arguments, with a space after the backslash; PKZIP
  // below takes them as one path.
  EXPECT_TRUE(contains(result.scripts[0], "\r\nLHA x NEST.LZH ~VRN\\ *.*\r\n"));
  EXPECT_TRUE(contains(result.scripts[0], "\r\nPKZIP -r -p NEST ~VRN\\*.*\r\n"));
  EXPECT_TRUE(contains(result.scripts[0],
                       "\r\nIF ERRORLEVEL 0 IF EXIST NEST.ZIP DEL NEST.LZH\r\n:FIN\r\n"));
  // Four apostrophes for four directories: ~VRN, DOCS, IMG and OLD.BAK.
  EXPECT_TRUE(contains(result.process.out,
                       "\u25a0 Effacement du r\u00e9pertoire temporaire... ''''\n"));
}

// The tree walk keeps one level listing open per folder level, VORNALE.K2 to
// VORNALE.K99; below the last, the rest of the tree goes at once. Either way
// the tree is emptied and removed whole, like a flat one.
TEST_F(ConversionEndToEnd, DeepTreesAreConvertedAndRemovedWhole) {
  const fs::path jlha = find_command("jlha");
  if (jlha.empty()) GTEST_SKIP() << "jlha missing";
  // ~VRN itself uses K2, so the folder at level n uses K(n+2). Depth 40 ends at K42, within the
  // range. Level 97 takes K99, so depth 120 goes past the last listing and exercises the removal
  // of the rest at once.
  for (const int depth : {40, 120}) {
    SCOPED_TRACE(depth);
    std::string path;
    Tree tree;
    for (int level = 1; level <= depth; ++level) {
      path += "L" + std::to_string(level) + "/";
      // Only some levels hold a file: 1, 31 and 40 for depth 40, and 1, 31, 61, 91 and 120 for
      // depth 120. The second condition puts a file in the deepest folder, without which the
      // lowest empty levels would be missing from the source tree.
      if (level % 30 == 1 || level == depth) tree[path + "AT.TXT"] = "level " + std::to_string(level) + "\r\n";
    }
    const fs::path source = scratch() / ("deep" + std::to_string(depth));
    for (const auto& [name, content] : tree) {
      fs::create_directories((source / name).parent_path());
      write_file(source / name, content);
    }
    // jlha runs inside the source folder and is given L1, so the stored names start at L1/ and
    // match the keys of the tree.
    ASSERT_EQ(test_support::run_process(jlha, {"a", (drive() / "DEEP.LZH").string(), "L1"}, source).exit_code, 0);

    RunResult result = run({"DEEP.LZH"}, drive());

    EXPECT_EQ(result.process.exit_code, 0) << result.process.out << result.process.err;
    expect_zip_holds(drive() / "DEEP.ZIP", tree);
    EXPECT_FALSE(fs::exists(drive() / "DEEP.LZH"));
    expect_no_work_files(drive());
    // Both depths use the name DEEP. A ZIP left from the first would be there for the second run's
    // packer to add to, and its contents would no longer equal the second tree.
    fs::remove(drive() / "DEEP.ZIP");
  }
}

TEST_F(ConversionEndToEnd, KeepsTheArchivesWithSlashN) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "NEST.LZH", Archives::get().nested());

  RunResult result = run({"*.LZH", "/N"}, drive());

  EXPECT_EQ(result.process.exit_code, 0);
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "NEST.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
  EXPECT_EQ(read_file(drive() / "NEST.LZH"), Archives::get().nested());
  EXPECT_FALSE(contains(result.process.out, "Effacement du .LZH"));
  // The text starts at the slash, so an archive matches in first or second place. The total of two
  // and the /N at the end of the line are checked, not the order of the listing.
  EXPECT_TRUE(contains(result.process.out, "/2  NEST.LZH  /N") ||
              contains(result.process.out, "/2  ONE.LZH  /N"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ConvertsTheArchivesOfEverySubfolderWithSlashS) {
  fs::create_directories(drive() / "ARC" / "DEEP" / "ER");
  write_file(drive() / "ARC" / "ONE.LZH", Archives::get().one());
  write_file(drive() / "ARC" / "DEEP" / "ER" / "NEST.LZH", Archives::get().nested());
  write_file(drive() / "ARC" / "DEEP" / "NOTES.TXT", "notes");

  RunResult result = run({"\\ARC\\*.LZH", "/S"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ARC" / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "ARC" / "DEEP" / "ER" / "NEST.ZIP", kNestedTree);
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "ONE.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "DEEP" / "ER" / "NEST.LZH"));
  EXPECT_TRUE(fs::exists(drive() / "ARC" / "DEEP" / "NOTES.TXT"));
  // The progress line shows at most the last 40 characters of a path. This one has 23, so it
  // appears whole.
  EXPECT_TRUE(contains(result.process.out, "C:\\ARC\\DEEP\\ER\\NEST.LZH"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ARecursiveListingOfEveryNameSkipsFoldersAndSparesOtherFiles) {
  fs::create_directories(drive() / "ARC" / "SUB");
  write_file(drive() / "ARC" / "ONE.LZH", Archives::get().one());
  write_file(drive() / "ARC" / "SUB" / "NEST.LZH", Archives::get().nested());
  write_file(drive() / "ARC" / "NOTES.TXT", "not an archive");

  RunResult result = run({"\\ARC\\*.*", "/S"}, drive());

  // NOTES.TXT was on the work list and is no archive: not every entry converted.
  EXPECT_EQ(result.process.exit_code, 3) << result.process.out;
  // The folder's line has no full stop in its file name, so the loop skips it without counting it
  // as not converted. The exit code 3 therefore comes from NOTES.TXT alone, whose name has one and
  // which is tried as an archive.
  EXPECT_TRUE(contains(result.process.out, "\u25a0 Ligne ignor\u00e9e: C:\\ARC\\SUB\n"))
      << result.process.out;
  expect_zip_holds(drive() / "ARC" / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "ARC" / "SUB" / "NEST.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "ARC" / "NOTES.TXT"), "not an archive");
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "NOTES.ZIP"));
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "SUB.ZIP"));
  expect_no_work_files(drive());
}

// "/S" with no file spec lists the whole start folder, the raw listing
// being written there among it: the run's own files are no archives.
TEST_F(ConversionEndToEnd, SlashSAloneTakesNoneOfTheRunsOwnFiles) {
  // The first run has an empty drive, so the only files a listing could find are the run's own.
  RunResult nothing = run({"/S"}, drive());
  EXPECT_EQ(nothing.process.exit_code, 0) << nothing.process.out;
  // Fatal, because the screen is dereferenced on the next line.
  ASSERT_TRUE(nothing.screen);
  EXPECT_EQ(nothing.screen->text(3, 18, 24), "\u2588 Fichier  /S/B  absent.");
  EXPECT_FALSE(contains(nothing.process.out, "Fin de session"));
  expect_no_work_files(drive());

  write_file(drive() / "ONE.LZH", Archives::get().one());
  RunResult one = run({"/S", "/N"}, drive());
  EXPECT_EQ(one.process.exit_code, 0) << one.process.out;
  // The total of 1 shows that the listing files were left out before counting. Their names,
  // VORNALE.XQ and a digit, contain a full stop, so the loop's own test for a skipped line would
  // not have stopped them.
  EXPECT_TRUE(contains(one.process.out, "   1/1  C:\\ONE.LZH  /N\n")) << one.process.out;
  EXPECT_FALSE(contains(one.process.out, "VORNALE.XQ")) << one.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ALongHostNameGetsAZipOfTheSameLongName) {
  write_file(drive() / "long name.lzh", Archives::get().long_names());

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "long name.zip", kLongNamesTree);
  EXPECT_FALSE(fs::exists(drive() / "long name.lzh"));
  // The walk entered both aliased folders.
  EXPECT_TRUE(contains(result.process.out,
                       "\u25a0 Effacement du r\u00e9pertoire temporaire... '''\n"));
  expect_no_work_files(drive());
}

// The script passes the archive's name to tools that also take options starting with a hyphen,
// such as PKZIP's -r and -p. These names must still be read as names.
TEST_F(ConversionEndToEnd, AnArchiveWhoseNameLooksLikeAnOptionIsConvertedAsAnyOther) {
  write_file(drive() / "-D.LZH", Archives::get().one());
  write_file(drive() / "-R.LZH", Archives::get().nested());

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "-D.ZIP", kOneTree);
  expect_zip_holds(drive() / "-R.ZIP", kNestedTree);
  EXPECT_FALSE(fs::exists(drive() / "-D.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "-R.LZH"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, AFileSpecThatMatchesNothingShowsTheNoticeAndConvertsNothing) {
  write_file(drive() / "OTHER.TXT", "x");

  RunResult result = run({"*.LZH"}, drive());

  // Finding nothing to convert is no failure: the exit code stays 0 and the notice alone tells the
  // user.
  EXPECT_EQ(result.process.exit_code, 0);
  ASSERT_TRUE(result.screen);
  EXPECT_EQ(result.screen->text(3, 18, 25), "\u2588 Fichier  *.LZH  absent.");
  EXPECT_FALSE(contains(result.process.out, "Fin de session"));
  expect_no_work_files(drive());
}

// Archives of older LHA programs, whose files are read back with bsdtar.
TEST_F(ConversionEndToEnd, ConvertsArchivesOfOlderLhaPrograms) {
  const fs::path corpus = test_support::corpus_dir();
  fs::path bsdtar = find_command("bsdtar");
  VORNALE_REQUIRE_CORPUS(corpus);
  if (bsdtar.empty()) GTEST_SKIP() << "no bsdtar";
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"explzh_723/h0_lh5.lzh", "H0LH5"},
      {"explzh_723/h2_subdir.lzh", "H2SUB"},
      {"lh2_222/subdir.lzh", "LH2SUB"},
      {"lha213/lh5.lzh", "LHA213"},
      {"lh2_222/readonly.lzh", "RDONLY"},
  };
  std::map<std::string, Tree> trees;
  for (const auto& [source, name] : archives) {
    VORNALE_REQUIRE_CORPUS(corpus / source);
    // The corpus is read-only; a user's archives are not.
    fs::copy_file(corpus / source, drive() / (name + ".LZH"));
    fs::permissions(drive() / (name + ".LZH"), fs::perms::owner_write, fs::perm_options::add);
    fs::path extracted = scratch() / ("x-" + name);
    fs::create_directories(extracted);
    // The reference tree is read from the corpus file, not from the copy on the drive, which the
    // conversion deletes.
    ASSERT_EQ(test_support::run_process(bsdtar, {"-xf", (corpus / source).string()}, extracted).exit_code, 0);
    for (const auto& entry : fs::recursive_directory_iterator(extracted)) {
      // Only regular files are recorded, under paths relative to the extraction folder, so folders
      // have no entry of their own to compare.
      if (entry.is_regular_file()) {
        trees[name][entry.path().lexically_relative(extracted).string()] = read_file(entry.path());
      }
    }
  }

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  for (const auto& [source, name] : archives) {
    expect_zip_holds(drive() / (name + ".ZIP"), trees[name]);
    EXPECT_FALSE(fs::exists(drive() / (name + ".LZH")));
  }
  expect_no_work_files(drive());
}

// Names stored from the root and link entries: each ZIP, unpacked by
// unzip, gives what lhasa extracts from the LZH, links included.
TEST_F(ConversionEndToEnd, ConvertsNamesFromTheRootAndLinkEntries) {
  const fs::path corpus = test_support::corpus_dir();
  const fs::path lhasa = find_command("lhasa");
  const fs::path unzip = find_command("unzip");
  VORNALE_REQUIRE_CORPUS(corpus);
  if (lhasa.empty() || unzip.empty()) GTEST_SKIP() << "no lhasa or unzip";
  const CorpusArchives archives = {
      {"lhmelt_16536/h1_subdir.lzh", "MELT"},
      {"maclha_224/l2_full_subdir.lzh", "MACLHA"},
      {"tascal_lha_051h/abspath.lzh", "TASCAL"},
      {"lha_unix114i/h2_symlink3.lzh", "LINK3"},
      {"lha_unix114i/h1_symlink2.lzh", "LINK2"},
  };
  const std::string missing = put_corpus_archives(drive(), archives);
  if (!missing.empty()) GTEST_SKIP() << missing << " missing";

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  for (const auto& [source, name] : archives) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(fs::exists(drive() / (name + ".LZH")));
    const fs::path expected = scratch() / ("lhasa-" + name);
    fs::create_directories(expected);
    test_support::run_process(lhasa, {"-xq", (corpus / source).string()}, expected);
    // lhasa's exit code is not checked, so this makes sure it extracted something. Otherwise two
    // empty trees would compare equal.
    EXPECT_FALSE(snapshot(expected).empty());
    EXPECT_EQ(unzipped(unzip, drive() / (name + ".ZIP"), scratch() / ("unzip-" + name)),
              snapshot(expected));
  }
  expect_no_work_files(drive());
}

// Methods that only LHA.EXE's own decoders read: LHarc 2's -lh2- and
// -lh3- (the same file in both) and LHARK's -lh7- (the file of LHARK's
// -lh5- archive, as bsdtar reads it).
TEST_F(ConversionEndToEnd, ConvertsMethodsNoOtherReaderDecodes) {
  const fs::path corpus = test_support::corpus_dir();
  const fs::path bsdtar = find_command("bsdtar");
  const fs::path unzip = find_command("unzip");
  VORNALE_REQUIRE_CORPUS(corpus);
  if (bsdtar.empty() || unzip.empty()) {
    GTEST_SKIP() << "no bsdtar or unzip";
  }
  const CorpusArchives archives = {
      {"unlha32/lh2.lzh", "LH2"}, {"unlha32/lh3.lzh", "LH3"}, {"lhark04d/lh7.lzh", "LHARK"}};
  const std::string missing = put_corpus_archives(drive(), archives);
  if (!missing.empty()) GTEST_SKIP() << missing << " missing";

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  std::map<std::string, Tree> unpacked;
  for (const auto& [source, name] : archives) {
    SCOPED_TRACE(source);
    EXPECT_FALSE(fs::exists(drive() / (name + ".LZH")));
    unpacked[name] = unzipped(unzip, drive() / (name + ".ZIP"), scratch() / ("unzip-" + name));
  }
  // Checked before the comparison, since two empty trees would also be equal.
  EXPECT_EQ(unpacked["LH2"].size(), 1u);
  EXPECT_EQ(unpacked["LH2"], unpacked["LH3"]);
  const fs::path expected = scratch() / "bsdtar-LHARK";
  fs::create_directories(expected);
  ASSERT_EQ(test_support::run_process(bsdtar, {"-xf", (corpus / "lhark04d" / "lh5.lzh").string()},
                                      expected)
                .exit_code,
            0);
  EXPECT_EQ(unpacked["LHARK"], snapshot(expected));
  expect_no_work_files(drive());
}

// The PKZIP variable reaches PKZIP.EXE through the run: the same archive
// converted with -ef, with -e0 and with neither holds the same text, stored
// at -e0, smaller with no option than with -ef.
TEST_F(ConversionEndToEnd, ThePkzipVariableChoosesTheCompressionForTheWholeRun) {
  const fs::path unzip = find_command("unzip");
  if (unzip.empty()) GTEST_SKIP() << "unzip missing";
  std::map<std::string, std::string> archives;  // option -> the ZIP's bytes
  for (const std::string option : {"-ef", "-e0", ""}) {
    SCOPED_TRACE(option);
    // Each option gets its own folder, RUN-ef, RUN-e0 and RUN, so that every TEXTE.ZIP is made new
    // and not added to an earlier one.
    const fs::path folder = drive() / ("RUN" + option);
    fs::create_directories(folder);
    const std::string missing = put_corpus_archives(folder, {{"lha213/lh5.lzh", "TEXTE"}});
    if (!missing.empty()) GTEST_SKIP() << missing << " missing";
    RunResult result = run({"*.LZH"}, folder, {}, {{"PKZIP", option}});
    EXPECT_EQ(result.process.exit_code, 0) << result.process.out << result.process.err;
    EXPECT_FALSE(fs::exists(folder / "TEXTE.LZH"));
    expect_no_work_files(folder);
    archives[option] = read_file(folder / "TEXTE.ZIP");
    // With -p unzip writes the member's content to standard output, so text.out is the unpacked
    // file itself.
    const auto text = test_support::run_process(unzip, {"-p", "TEXTE.ZIP", "GPL-2"}, folder);
    EXPECT_EQ(text.exit_code, 0);
    EXPECT_EQ(text.out.size(), 18092u);
    if (option == "-e0") {
      // A stored member lies in the ZIP byte for byte, so its whole text can be found there.
      // Compressed data would not contain it.
      EXPECT_NE(archives[option].find(text.out), std::string::npos);
    }
  }
  // The stored ZIP holds the 18092 bytes of text plus its headers; -ef has to bring the file below
  // half of that size, not just below it.
  EXPECT_LT(archives["-ef"].size() * 2, archives["-e0"].size());
  EXPECT_LT(archives[""].size(), archives["-ef"].size());
}

}  // namespace
}  // namespace conversion_e2e
