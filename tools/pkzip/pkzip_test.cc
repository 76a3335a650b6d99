// PKZIP.EXE end to end, in a sandbox drive, with Info-ZIP's unzip as the
// independent reader of what it writes.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <sstream>
#include <map>
#include <random>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

std::string random_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

std::string text_lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += "Ligne " + std::to_string(i * 7919 % 1000) + " du fichier\r\n";
  return text;
}

// What a tree holds, links not followed: "D" for a folder, "L" and the
// target for a link, "F" and the bytes for a file.
std::map<std::string, std::string> snapshot(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = it->path().lexically_relative(root).string();
    if (it->is_symlink()) {
      tree[relative] = "L" + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[relative] = "D";
    } else {
      tree[relative] = "F" + read_file(it->path());
    }
  }
  return tree;
}

test_support::ProcessResult pkzip(const fs::path& drive, const std::vector<std::string>& args) {
  return run_process(test_support::bin_dir() / "PKZIP.EXE", args, drive,
                     {{"VORNALE_DRIVES", "C=" + drive.string()}, {"PKZIP", ""}});
}

// In a UTF-8 locale whatever the caller's, so that UTF-8 names come out as
// they were stored rather than as "#Uxxxx".
test_support::ProcessResult unzip(const std::vector<std::string>& args, const fs::path& cwd) {
  return run_process("/usr/bin/unzip", args, cwd, {{"LC_ALL", "C.UTF-8"}});
}

std::time_t mtime_of(const fs::path& path) {
  struct stat st {};
  lstat(path.c_str(), &st);
  return st.st_mtime;
}

// The packer's temporary files are named ~PK*.TMP; none may outlive it.
void expect_no_temporary_file(const fs::path& folder) {
  for (const auto& entry : fs::directory_iterator(folder)) {
    EXPECT_EQ(entry.path().filename().string().rfind("~PK", 0), std::string::npos) << entry.path();
  }
}

class PkzipTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::have_command("unzip")) GTEST_SKIP() << "Info-ZIP's unzip is not installed";
  }
  TempDir temp;
  fs::path root() const { return temp.path(); }
  fs::path vrn() const { return temp.path() / "~VRN"; }
};

TEST_F(PkzipTest, RoundTripKeepsEveryFileFolderNameAndTime) {
  const std::map<std::string, std::string> files = {
      {"LISEZ.MOI", text_lines(4000)},
      {"BIN/RANDOM.DAT", random_bytes(300000, 1)},  // deflate cannot shrink it: stored
      {"BIN/VIDE.TXT", ""},
      {"SOUS/PLUS/BAS/FOND.TXT", text_lines(10)},
      {"mixed Case name.txt", "lower and upper, blanks"},
      {"\xC3\xA9t\xC3\xA9.txt", "UTF-8 name"},
      {"CAF\x82.TXT", "code page 437 name"},
  };
  for (const auto& [name, bytes] : files) {
    fs::create_directories((vrn() / name).parent_path());
    write_file(vrn() / name, bytes);
  }
  fs::create_directories(vrn() / "VIDE");
  fs::create_directories(vrn() / "SOUS/AUSSI VIDE");
  const std::time_t old_time = 600000000;  // 1989
  for (const char* name : {"LISEZ.MOI", "BIN/RANDOM.DAT", "VIDE", "SOUS/PLUS"}) {
    const struct timespec times[2] = {{old_time, 0}, {old_time, 0}};
    utimensat(AT_FDCWD, (vrn() / name).c_str(), times, 0);
  }

  const auto packed = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  EXPECT_NE(packed.out.find("  Adding: LISEZ.MOI  Deflating ("), std::string::npos) << packed.out;
  EXPECT_NE(packed.out.find("  Adding: BIN/RANDOM.DAT  Storing (0%), done.\r\n"), std::string::npos) << packed.out;
  ASSERT_TRUE(fs::exists(root() / "ALLO.ZIP"));

  // Data deflate cannot shrink is stored; the rest is deflated.
  const std::string listing = unzip({"-Zs", "ALLO.ZIP"}, root()).out;
  for (const auto& [name, method] : std::map<std::string, std::string>{
           {"BIN/RANDOM.DAT", " stor "}, {"LISEZ.MOI", " def"}, {"BIN/VIDE.TXT", " stor "}}) {
    const std::string line = listing.substr(listing.rfind('\n', listing.find(" " + name + "\n")) + 1);
    EXPECT_NE(line.substr(0, line.find('\n')).find(method), std::string::npos) << name << "\n" << listing;
  }
  const auto tested = unzip({"-t", "ALLO.ZIP"}, root());
  EXPECT_EQ(tested.exit_code, 0) << tested.out;
  fs::create_directories(root() / "out");
  const auto extracted = unzip({"-q", "ALLO.ZIP", "-d", "out"}, root());
  ASSERT_EQ(extracted.exit_code, 0) << extracted.out << extracted.err;
  EXPECT_EQ(snapshot(root() / "out"), snapshot(vrn()));
  for (const char* name : {"LISEZ.MOI", "BIN/RANDOM.DAT", "VIDE", "SOUS/PLUS"}) {
    EXPECT_EQ(mtime_of(root() / "out" / name), old_time) << name;
  }
  // Nothing but the archive was left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(root()), fs::directory_iterator()), 3);
}

TEST_F(PkzipTest, OptionsChooseRecursionAndStoredPaths) {
  write_file((fs::create_directories(vrn() / "SUB"), vrn() / "TOP.TXT"), "top");
  write_file(vrn() / "SUB/LOW.TXT", "low");
  write_file(vrn() / "SUB/LOW.DOC", "doc");
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> names;  // as unzip -Z1 lists them
  };
  const Case cases[] = {
      {{"-rp", "A", "~VRN\\*.*"}, {"SUB/", "SUB/LOW.DOC", "SUB/LOW.TXT", "TOP.TXT"}},
      {{"-R", "-P", "A", "~VRN\\*.TXT"}, {"SUB/", "SUB/LOW.TXT", "TOP.TXT"}},
      {{"-r", "A", "~VRN\\*.*"}, {"LOW.DOC", "LOW.TXT", "TOP.TXT"}},
      {{"-p", "A", "~VRN\\*.*"}, {"TOP.TXT"}},
      {{"A.ZIP", "~VRN"}, {"TOP.TXT"}},
  };
  for (const Case& c : cases) {
    fs::remove(root() / "A.ZIP");
    const auto packed = pkzip(root(), c.args);
    ASSERT_EQ(packed.exit_code, 0) << c.args[0] << packed.err;
    const auto listed = unzip({"-Z1", "A.ZIP"}, root());
    std::vector<std::string> names;
    std::istringstream lines(listed.out);
    for (std::string line; std::getline(lines, line);) names.push_back(line);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, c.names) << c.args[0] << " " << c.args.back();
  }
}

// Makes `folder` hold `tree`: a value "->T" is a link to T, else a file's bytes.
void make_tree(const fs::path& folder, const std::map<std::string, std::string>& tree) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, value] : tree) {
    fs::create_directories((folder / name).parent_path());
    if (value.rfind("->", 0) == 0) {
      fs::create_symlink(value.substr(2), folder / name);
    } else {
      write_file(folder / name, value);
    }
  }
}

TEST_F(PkzipTest, UpdateKeepsTheEntriesItDoesNotPackAndCopiesThemAsTheyWere) {
  make_tree(vrn(), {{"KEEP.TXT", text_lines(500)}, {"SUB/SAME.TXT", "same contents"}});
  ASSERT_EQ(pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"}).exit_code, 0);
  const auto before = unzip({"-Zv", "ALLO.ZIP", "KEEP.TXT"}, root()).out;
  const auto same_before = unzip({"-Zv", "ALLO.ZIP", "SUB/SAME.TXT"}, root()).out;

  make_tree(vrn(), {{"SUB/SAME.TXT", "same contents"}, {"NEW.TXT", "added"}});
  // The same bytes under another time: still the entry the archive holds.
  const struct timespec times[2] = {{600000000, 0}, {600000000, 0}};
  utimensat(AT_FDCWD, (vrn() / "SUB/SAME.TXT").c_str(), times, 0);
  const auto updated = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_NE(updated.out.find("Updating ZIP: C:\\ALLO.ZIP"), std::string::npos) << updated.out;

  // Entries held as they are stay where and as they were; only NEW.TXT is added.
  const auto listed = unzip({"-Z1", "ALLO.ZIP"}, root()).out;
  EXPECT_EQ(listed, "KEEP.TXT\nSUB/\nSUB/SAME.TXT\nNEW.TXT\n") << listed;
  EXPECT_EQ(updated.out.find("Adding: SUB/SAME.TXT"), std::string::npos) << updated.out;
  const auto same_after = unzip({"-Zv", "ALLO.ZIP", "SUB/SAME.TXT"}, root()).out;
  EXPECT_EQ(same_after.substr(same_after.find("SUB/SAME.TXT")), same_before.substr(same_before.find("SUB/SAME.TXT")));
  EXPECT_EQ(unzip({"-p", "ALLO.ZIP", "KEEP.TXT"}, root()).out, text_lines(500));
  // The kept entry was copied as it was, not recompressed.
  EXPECT_EQ(unzip({"-Zv", "ALLO.ZIP", "KEEP.TXT"}, root()).out.substr(before.find("KEEP.TXT")),
            before.substr(before.find("KEEP.TXT")));
  EXPECT_EQ(unzip({"-t", "ALLO.ZIP"}, root()).exit_code, 0);

  // An empty file of the archive's name holds nothing to keep: it is replaced.
  write_file(root() / "EMPTY.ZIP", "");
  ASSERT_EQ(pkzip(root(), {"-r", "-p", "EMPTY", "~VRN\\*.*"}).exit_code, 0);
  EXPECT_EQ(unzip({"-Z1", "EMPTY.ZIP"}, root()).out, "NEW.TXT\nSUB/\nSUB/SAME.TXT\n");
}

// An existing archive takes the packed entries only when none of them would
// replace an entry it holds by other contents; else it stays as it was and
// the line names it and the first entry that differs.
TEST_F(PkzipTest, AnExistingArchiveTakesTheEntriesOnlyWhenNoneOfItsOwnWouldChange) {
  const std::map<std::string, std::string> packed = {
      {"NEW.TXT", "added"}, {"SUB/SAME.TXT", "same contents"}, {"SUB/LNK", "->SAME.TXT"},
      {"CAF\xC3\x89.TXT", "caf\xC3\xA9"}};
  struct Case {
    const char* what;
    std::map<std::string, std::string> existing;
    std::string differing;  // empty: merged
  };
  const Case cases[] = {
      {"other names only", {{"OTHER.TXT", "other"}}, ""},
      {"the same file and the same link", {{"SUB/SAME.TXT", "same contents"}, {"SUB/LNK", "->SAME.TXT"}}, ""},
      {"a file of other bytes", {{"SUB/SAME.TXT", "other contents"}}, "SUB/SAME.TXT"},
      {"a file of the same size, one byte off", {{"SUB/SAME.TXT", "same contentz"}}, "SUB/SAME.TXT"},
      {"a longer file", {{"NEW.TXT", "added, and more"}}, "NEW.TXT"},
      {"an empty file", {{"NEW.TXT", ""}}, "NEW.TXT"},
      {"a link to another target", {{"SUB/LNK", "->OTHER.TXT"}}, "SUB/LNK"},
      {"a file holding the link's target", {{"SUB/LNK", "SAME.TXT"}}, "SUB/LNK"},
      {"a link where a file is packed", {{"NEW.TXT", "->added"}}, "NEW.TXT"},
      // The line shows the name in code page 437, as every line does.
      {"an accented name", {{"CAF\xC3\x89.TXT", "cafe"}}, "CAF\x90.TXT"},
  };
  make_tree(vrn(), packed);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root() / "ALLO.ZIP");
    make_tree(root() / "MAKE", c.existing);
    ASSERT_EQ(pkzip(root(), {"-r", "-p", "ALLO", "MAKE\\*.*"}).exit_code, 0);
    const std::string before = read_file(root() / "ALLO.ZIP");

    const auto result = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});

    if (c.differing.empty()) {
      EXPECT_EQ(result.exit_code, 0) << result.err;
      fs::remove_all(root() / "out");
      ASSERT_EQ(unzip({"-q", "ALLO.ZIP", "-d", "out"}, root()).exit_code, 0);
      std::map<std::string, std::string> both = snapshot(root() / "MAKE");
      for (const auto& [name, value] : snapshot(vrn())) both[name] = value;
      EXPECT_EQ(snapshot(root() / "out"), both);
    } else {
      EXPECT_EQ(result.exit_code, 9);
      EXPECT_EQ(result.err, "PKZIP: C:\\ALLO.ZIP already holds " + c.differing +
                                " with other contents; the archive is unchanged\r\n");
      EXPECT_EQ(read_file(root() / "ALLO.ZIP"), before);
    }
    expect_no_temporary_file(root());
  }
}

TEST_F(PkzipTest, AnArchiveInsideThePackedFolderNeverHoldsItself) {
  fs::create_directories(vrn());
  write_file(vrn() / "A.TXT", "a");
  for (int run = 0; run < 2; ++run) {  // created, then updated
    const auto packed = pkzip(root(), {"-r", "-p", "~VRN\\SELF", "~VRN\\*.*"});
    ASSERT_EQ(packed.exit_code, 0) << packed.err;
    EXPECT_EQ(unzip({"-Z1", "~VRN/SELF.ZIP"}, root()).out, "A.TXT\n");
  }
}

TEST_F(PkzipTest, FailuresLeaveNoArchiveAndAnExistingOneUnchanged) {
  fs::create_directories(vrn());
  fs::create_directories(root() / "EMPTY");
  write_file(vrn() / "A.TXT", "a");
  write_file(root() / "NOTZIP.ZIP", "this is not a zip archive");
  write_file(root() / "LOCKED.ZIP", read_file(root() / "NOTZIP.ZIP"));
  fs::permissions(root() / "LOCKED.ZIP", fs::perms::owner_read);
  struct Case {
    std::vector<std::string> args;
    std::string archive;  // must be absent, or unchanged when it existed
  };
  const Case cases[] = {
      {{"-r", "-p", "NEW", "EMPTY\\*.*"}, "NEW.ZIP"},       // nothing to pack
      {{"-r", "-p", "NEW", "~VRN\\*.EXE"}, "NEW.ZIP"},      // nothing matches
      {{"-r", "-p", "NEW", "MISSING\\*.*"}, "NEW.ZIP"},     // no such folder
      {{"-r", "-p", "NOTZIP", "~VRN\\*.*"}, "NOTZIP.ZIP"},  // not a ZIP archive
      {{"-r", "-p", "LOCKED", "~VRN\\*.*"}, "LOCKED.ZIP"},  // read-only archive
      {{"-x", "NEW", "~VRN\\*.*"}, "NEW.ZIP"},              // unknown option
      {{"-r"}, "NEW.ZIP"},                                  // no archive named
  };
  for (const Case& c : cases) {
    const bool existed = fs::exists(root() / c.archive);
    const std::string before = existed ? read_file(root() / c.archive) : "";
    const auto result = pkzip(root(), c.args);
    EXPECT_NE(result.exit_code, 0) << c.args.back();
    EXPECT_FALSE(result.err.empty()) << c.args.back();
    EXPECT_EQ(fs::exists(root() / c.archive), existed) << c.args.back();
    if (existed) {
      EXPECT_EQ(read_file(root() / c.archive), before) << c.args.back();
    }
  }
  expect_no_temporary_file(root());
}

TEST_F(PkzipTest, LongHostNameOfTheArchiveCarriesOver) {
  write_file(root() / "rapport annuel.lzh", "stands for the archive that was extracted");
  fs::create_directories(vrn());
  write_file(vrn() / "A.TXT", "a");
  const auto packed = pkzip(root(), {"-r", "-p", "RAPPOR~1", "~VRN\\*.*"});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  EXPECT_TRUE(fs::exists(root() / "rapport annuel.zip"));
  EXPECT_FALSE(fs::exists(root() / "RAPPOR~1.ZIP"));
}

// A link is stored as a link entry, as Info-ZIP stores it, its target as
// it is; what it points to is never read.
TEST_F(PkzipTest, LinksAreStoredAsLinksAndNeverFollowed) {
  TempDir outside;
  write_file(outside.path() / "SECRET.TXT", "outside the tree");
  fs::create_directories(vrn() / "SUB");
  write_file(vrn() / "A.TXT", "a");
  fs::create_symlink(outside.path() / "SECRET.TXT", vrn() / "FILE.LNK");
  fs::create_directory_symlink(outside.path(), vrn() / "DIRLINK");
  fs::create_symlink("../../climbs/out", vrn() / "SUB" / "UP");
  fs::create_symlink("nowhere", vrn() / "DANGLING");
  const auto packed = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  EXPECT_NE(packed.out.find("  Adding: DIRLINK  Storing link, done."), std::string::npos) << packed.out;
  // unzip -Z: the link's Unix mode, made on Unix, stored.
  std::map<std::string, std::string> lines;
  std::istringstream listing(unzip({"-Z", "ALLO.ZIP"}, root()).out);
  for (std::string line; std::getline(listing, line);) lines[line.substr(line.rfind(' ') + 1)] = line;
  for (const char* name : {"FILE.LNK", "DIRLINK", "SUB/UP", "DANGLING"}) {
    const std::string& line = lines[name];
    EXPECT_EQ(line.substr(0, 10), "lrwxrwxrwx") << line;
    EXPECT_NE(line.find(" unx "), std::string::npos) << line;
    EXPECT_NE(line.find(" stor "), std::string::npos) << line;
  }
  EXPECT_EQ(unzip({"-p", "ALLO.ZIP", "FILE.LNK"}, root()).out, (outside.path() / "SECRET.TXT").string());
  fs::create_directories(root() / "out");
  ASSERT_EQ(unzip({"-q", "ALLO.ZIP", "-d", "out"}, root()).exit_code, 0);
  EXPECT_EQ(snapshot(root() / "out"), snapshot(vrn()));
}

// A tree thousands of folders deep would use up the stack and the
// descriptors: below 256 levels a folder is left out with a line.
TEST_F(PkzipTest, FoldersNestedTooDeepAreLeftOut) {
  fs::path deep = vrn();
  for (int i = 0; i < 300; ++i) deep /= "D";
  fs::create_directories(deep);
  write_file(deep / "BOTTOM.TXT", "bottom");
  write_file(vrn() / "A.TXT", "a");
  const auto packed = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  EXPECT_EQ(packed.exit_code, 1) << packed.err;
  EXPECT_NE(packed.out.find("(folders nested too deep)"), std::string::npos) << packed.out;
  EXPECT_EQ(unzip({"-p", "ALLO.ZIP", "A.TXT"}, root()).out, "a");
}

// A DOS reader would take a backslash for a folder separator.
TEST_F(PkzipTest, NamesHoldingABackslashAreLeftOut) {
  fs::create_directories(vrn() / "SUB\\..\\..");
  write_file(vrn() / "SUB\\..\\.." / "X.TXT", "x");
  write_file(vrn() / "..\\..\\EVIL.BAT", "evil");
  write_file(vrn() / "A.TXT", "a");
  const auto packed = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  EXPECT_EQ(packed.exit_code, 1);
  EXPECT_NE(packed.out.find("Skipped: ..\\..\\EVIL.BAT (a backslash in the name)"), std::string::npos)
      << packed.out;
  EXPECT_NE(packed.out.find("Skipped: SUB\\..\\.. (a backslash in the name)"), std::string::npos)
      << packed.out;
  EXPECT_EQ(unzip({"-Z1", "ALLO.ZIP"}, root()).out, "A.TXT\n");
}

TEST_F(PkzipTest, ControlBytesInNamesArePrintedAsQuestionMarks) {
  fs::create_directories(vrn());
  write_file(vrn() / "BELL\a\x1b[2J.TXT", "x");
  write_file(vrn() / "caf\xC3\xA9\a.txt", "y");
  const auto packed = pkzip(root(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
  ASSERT_EQ(packed.exit_code, 0) << packed.err;
  EXPECT_NE(packed.out.find("  Adding: BELL??[2J.TXT  "), std::string::npos) << packed.out;
  EXPECT_EQ(packed.out.find('\x1b'), std::string::npos);
  // The names themselves are stored whole.
  EXPECT_EQ(unzip({"-p", "ALLO.ZIP"}, root()).out, "xy");
}

// Trees as real LZH archives of older LHA programs hold them, extracted by
// lhasa: every file and folder comes back from the ZIP archive as it was.
TEST_F(PkzipTest, TreesOfRealArchivesComeBackWhole) {
  const fs::path corpus = test_support::corpus_dir();
  VORNALE_REQUIRE_CORPUS(corpus);
  if (!test_support::have_command("lhasa")) {
    GTEST_SKIP() << "needs lhasa";
  }
  int archives = 0;
  for (const auto& file : fs::recursive_directory_iterator(corpus)) {
    const fs::path relative = fs::relative(file.path(), corpus);
    if (*relative.begin() == "regression" || !file.is_regular_file()) continue;
    const std::string extension = file.path().extension().string();
    if (extension != ".lzh" && extension != ".lzs" && extension != ".pma") continue;
    TempDir sandbox;
    const fs::path tree = sandbox.path() / "~VRN";
    fs::create_directories(tree);
    if (run_process("/usr/bin/lhasa", {"xq", file.path().string()}, tree).exit_code != 0) continue;
    // The one tree of hundreds of megabytes would only make the test slow;
    // big files are covered where they are streamed.
    std::uintmax_t bytes = 0;
    for (const auto& entry : fs::recursive_directory_iterator(tree)) {
      if (entry.is_regular_file() && !entry.is_symlink()) bytes += entry.file_size();
    }
    if (bytes > (std::uintmax_t{64} << 20)) continue;
    ++archives;
    const std::map<std::string, std::string> expected = snapshot(tree);
    const auto packed = pkzip(sandbox.path(), {"-r", "-p", "ALLO", "~VRN\\*.*"});
    if (expected.empty()) {
      EXPECT_NE(packed.exit_code, 0) << relative;
      continue;
    }
    EXPECT_EQ(packed.exit_code, 0) << relative << packed.out << packed.err;
    fs::create_directories(sandbox.path() / "out");
    ASSERT_EQ(unzip({"-q", "ALLO.ZIP", "-d", "out"}, sandbox.path()).exit_code, 0) << relative;
    EXPECT_EQ(snapshot(sandbox.path() / "out"), expected) << relative;
  }
  EXPECT_GT(archives, 0);
}

// A stop asked for while the packer works (here before it starts: SIGINT
// pending and held when it begins) leaves nothing behind, and the packer ends
// by that signal.
TEST_F(PkzipTest, InterruptionLeavesNoArchiveAndEndsByTheSignal) {
  fs::create_directories(vrn());
  write_file(vrn() / "A.TXT", text_lines(100));
  ASSERT_EQ(pkzip(root(), {"-r", "-p", "OLD", "~VRN\\*.*"}).exit_code, 0);
  const std::string old_archive = read_file(root() / "OLD.ZIP");
  write_file(vrn() / "B.TXT", "more");
  const std::string program = (test_support::bin_dir() / "PKZIP.EXE").string();
  for (const char* base : {"NEW", "OLD"}) {
    const int status = test_support::run_with_pending_interrupt(
        program, {"-rp", base, "~VRN\\*.*"}, root(), {{"VORNALE_DRIVES", "C=" + root().string()}});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << base << " status " << status;
  }
  EXPECT_FALSE(fs::exists(root() / "NEW.ZIP"));
  EXPECT_EQ(read_file(root() / "OLD.ZIP"), old_archive);
  expect_no_temporary_file(root());
}

// Temporary files of packers killed while writing are removed by the next
// packer in that folder; one that a running packer holds locked stays.
TEST_F(PkzipTest, TemporaryFilesOfKilledPackersAreRemovedHeldOnesStay) {
  fs::create_directories(vrn());
  write_file(vrn() / "A.TXT", "a");
  for (const char* name : {"~PK0A1B2.TMP", "~PK12345.TMP.x3Yz9Q", "~PKFFFFF.TMP"}) write_file(root() / name, "half");
  write_file(root() / "~PKNOTME.TMP", "not a packer's name");
  const int running = ::open((root() / "~PKFFFFF.TMP").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

  ASSERT_EQ(pkzip(root(), {"-r", "-p", "NEW", "~VRN\\*.*"}).exit_code, 0);
  ::close(running);

  EXPECT_FALSE(fs::exists(root() / "~PK0A1B2.TMP"));
  EXPECT_FALSE(fs::exists(root() / "~PK12345.TMP.x3Yz9Q"));
  EXPECT_TRUE(fs::exists(root() / "~PKFFFFF.TMP"));
  EXPECT_TRUE(fs::exists(root() / "~PKNOTME.TMP"));
  EXPECT_TRUE(fs::exists(root() / "NEW.ZIP"));
}

// A small tmpfs stands for a full disk; it needs root and a kernel that lets
// this process mount.
class FullDiskTest : public PkzipTest {
 protected:
  void SetUp() override {
    PkzipTest::SetUp();
    if (IsSkipped()) return;
    disk = root() / "disk";
    fs::create_directories(disk);
    // In a mount namespace of its own, the tmpfs never outlives the test process.
    if (unshare(CLONE_NEWNS) == 0) mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=1m") != 0) {
      GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
    }
    mounted = true;
  }
  void TearDown() override {
    if (mounted) umount2(disk.c_str(), MNT_DETACH);
  }
  fs::path disk;
  bool mounted = false;
};

TEST_F(FullDiskTest, FullDiskLeavesNoArchiveAndAnExistingOneUnchanged) {
  fs::create_directories(vrn());
  write_file(vrn() / "SMALL.TXT", "small");
  const std::map<std::string, std::string> drives = {{"VORNALE_DRIVES", "C=" + root().string() + ";D=" + disk.string()}};
  const fs::path program = test_support::bin_dir() / "PKZIP.EXE";
  ASSERT_EQ(run_process(program, {"-r", "-p", "D:\\OLD", "~VRN\\*.*"}, root(), drives).exit_code, 0);
  const std::string old_archive = read_file(disk / "OLD.ZIP");

  write_file(vrn() / "BIG.DAT", random_bytes(1536 * 1024, 2));  // does not fit
  for (const char* base : {"D:\\NEW", "D:\\OLD"}) {
    const auto result = run_process(program, {"-r", "-p", base, "~VRN\\*.*"}, root(), drives);
    EXPECT_NE(result.exit_code, 0) << base;
    EXPECT_NE(result.err.find("Disk full"), std::string::npos) << result.err;
  }
  EXPECT_FALSE(fs::exists(disk / "NEW.ZIP"));
  EXPECT_EQ(read_file(disk / "OLD.ZIP"), old_archive);
  EXPECT_EQ(std::distance(fs::directory_iterator(disk), fs::directory_iterator()), 1);
}

// Each compression option on one fixed tree: every archive reads back whole
// in Info-ZIP's unzip, and the bytes come in the order the options promise;
// no option at all is -en.
TEST_F(PkzipTest, CompressionOptionsReadBackAndGetSmallerInTurn) {
  const std::string incompressible = random_bytes(100000, 3);
  const std::map<std::string, std::string> files = {
      {"TEXTE.TXT", text_lines(6000)},
      {"BIN/RECORDS.DAT", [] {
         std::string records;
         for (int i = 0; i < 4000; ++i) records += std::string("REC") + char('A' + i % 26) + std::string(12, char(i % 7));
         return records;
       }()},
      {"BIN/RANDOM.DAT", incompressible},
      {"PETIT.TXT", text_lines(40)},
  };
  for (const auto& [name, bytes] : files) {
    fs::create_directories((vrn() / name).parent_path());
    write_file(vrn() / name, bytes);
  }
  const char* const options[] = {"-e0", "-eS", "-eF", "-eN", "-eX"};
  std::vector<std::uintmax_t> sizes;
  for (const char* option : options) {
    const std::string archive = std::string(option + 2) + ".ZIP";
    const auto packed = pkzip(root(), {"-rp", option, option + 2, "~VRN\\*.*"});
    ASSERT_EQ(packed.exit_code, 0) << option << packed.err;
    sizes.push_back(fs::file_size(root() / archive));
    const auto tested = unzip({"-tq", archive}, root());
    EXPECT_EQ(tested.exit_code, 0) << option << tested.out;
    const fs::path out = root() / ("out" + std::string(option));
    const auto extracted = unzip({"-q", archive, "-d", out.string()}, root());
    ASSERT_EQ(extracted.exit_code, 0) << option << extracted.err;
    EXPECT_EQ(snapshot(out), snapshot(vrn())) << option;
  }
  for (std::size_t i = 0; i + 2 < sizes.size(); ++i) EXPECT_GT(sizes[i], sizes[i + 1]) << options[i + 1];
  EXPECT_GE(sizes[3], sizes[4]);
  // Stored: the incompressible file stands in the archive byte for byte, as
  // every other file does.
  const std::string stored = read_file(root() / "0.ZIP");
  for (const auto& [name, bytes] : files) EXPECT_NE(stored.find(bytes), std::string::npos) << name;
  EXPECT_EQ(unzip({"-Zs", "0.ZIP"}, root()).out.find(" def"), std::string::npos);
  ASSERT_EQ(pkzip(root(), {"-rp", "DEFAULT", "~VRN\\*.*"}).exit_code, 0);
  EXPECT_EQ(read_file(root() / "DEFAULT.ZIP"), read_file(root() / "N.ZIP"));
}

// The PKZIP variable's options come first, the command line's after; an
// unknown option in either is one line and exit code 2, with no archive.
TEST_F(PkzipTest, OptionsOfThePkzipVariableComeBeforeTheCommandLine) {
  fs::create_directories(vrn());
  write_file(vrn() / "TEXTE.TXT", text_lines(3000));
  const auto run = [&](const std::string& variable, const std::vector<std::string>& args) {
    return run_process(test_support::bin_dir() / "PKZIP.EXE", args, root(),
                       {{"VORNALE_DRIVES", "C=" + root().string()}, {"PKZIP", variable}});
  };
  ASSERT_EQ(run("-r -p -e0", {"STORED", "~VRN\\*.*"}).exit_code, 0);
  ASSERT_EQ(run("-e0", {"-rp", "-en", "NORMAL", "~VRN\\*.*"}).exit_code, 0);
  ASSERT_EQ(run("", {"-rp", "-e0", "PLAIN", "~VRN\\*.*"}).exit_code, 0);
  EXPECT_EQ(read_file(root() / "STORED.ZIP"), read_file(root() / "PLAIN.ZIP"));
  EXPECT_LT(fs::file_size(root() / "NORMAL.ZIP"), fs::file_size(root() / "STORED.ZIP") / 2);

  struct Case {
    std::string variable;
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {"-eq", {"-rp", "BAD", "~VRN\\*.*"}, "PKZIP: Unknown option in the PKZIP variable: -eq (the options are -e0, -es, -ef, -en, -ex, -r and -p)\r\n"},
      {"-ef", {"-rpez", "BAD", "~VRN\\*.*"}, "PKZIP: Unknown option: -rpez\r\n"},
  };
  for (const Case& c : cases) {
    const auto refused = run(c.variable, c.args);
    EXPECT_EQ(refused.exit_code, 2) << c.line;
    EXPECT_EQ(refused.err.rfind(c.line, 0), 0u) << refused.err;
    EXPECT_EQ(refused.out, "");
    EXPECT_FALSE(fs::exists(root() / "BAD.ZIP"));
  }
}

}  // namespace
