#include "tools/lha/dest_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>

#include "dos/identity.h"
#include "run/conversion_record.h"
#include "run/run.h"
#include "tests/support/test_support.h"

namespace lha {
namespace {

namespace fs = std::filesystem;

dos::FolderIdentity folder_of(const fs::path& folder) {
  return *dos::folder_identity(AT_FDCWD, folder.c_str(), AT_SYMLINK_NOFOLLOW);
}

// A file goes under its final name while it is written only in the folder
// the run's journal names as the run's work folder; anywhere else, and
// outside a run, it stays under a temporary name until it is whole.
TEST(LhaDestTree, WritesUnderFinalNamesOnlyInTheWorkFolderTheJournalNames) {
  struct Case {
    const char* what;
    bool in_run;
    bool recorded_here;  // the journal names the destination, else another folder
    bool final_name_at_once;
  };
  const Case cases[] = {
      {"the run's work folder", true, true, true},
      {"another folder of the run", true, false, false},
      {"outside a run", false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test_support::TempDir temp;
    const fs::path destination = temp.path() / "~VRN";
    const fs::path other = temp.path() / "OTHER";
    fs::create_directories(destination);
    fs::create_directories(other);
    std::optional<run::RunScope> scope;
    if (c.in_run) {
      scope.emplace();
      run::record_work_folder(folder_of(c.recorded_here ? destination : other));
      ASSERT_TRUE(run::recorded_work_folder().has_value());
    }
    int error_number = 0;
    std::optional<DestTree> tree = DestTree::open(destination, error_number);
    ASSERT_TRUE(tree) << error_number;
    std::string reason;
    std::optional<PendingFile> file = tree->begin_file({"SUB", "A.TXT"}, 0644, reason);
    ASSERT_TRUE(file) << reason;
    EXPECT_EQ(fs::exists(destination / "SUB" / "A.TXT"), c.final_name_at_once);
    const std::string data = "whole";
    ASSERT_TRUE(file->write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()));
    ASSERT_TRUE(file->commit(0644, 0)) << file->reason();
    EXPECT_EQ(test_support::read_file(destination / "SUB" / "A.TXT"), data);
    for (const auto& entry : fs::directory_iterator(destination / "SUB"))
      EXPECT_EQ(entry.path().filename(), "A.TXT");
  }
}


using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

DestTree open_tree(const fs::path& folder) {
  int error_number = 0;
  std::optional<DestTree> tree = DestTree::open(folder, error_number);
  EXPECT_TRUE(tree) << error_number;
  return std::move(*tree);
}

// Writes and puts in place one file; "" when it went well, else the reason.
std::string extract(DestTree& tree, const std::vector<std::string>& components, const std::string& data,
                    unsigned mode = 0644) {
  std::string reason;
  std::optional<PendingFile> file = tree.begin_file(components, mode, reason);
  if (!file) return reason;
  tree.note_file(components);
  if (!file->write(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()) ||
      !file->commit(mode, 1000000000)) {
    return file->reason();
  }
  return "";
}

class LhaDestTrees : public ::testing::TestWithParam<bool> {
 protected:
  // In the run's own work folder files get their final names at once.
  void SetUp() override {
    dest_ = dir_.path() / "DEST";
    fs::create_directory(dest_);
    if (GetParam()) {
      scope_.emplace();
      run::record_work_folder(folder_of(dest_));
    }
  }

  TempDir dir_;
  fs::path dest_;
  std::optional<run::RunScope> scope_;
};

TEST_P(LhaDestTrees, PutsFilesInFoldersWithTheirModeAndTime) {
  DestTree tree = open_tree(dest_);
  const unsigned plain = DestTree::file_mode(std::nullopt);
  const unsigned executable = DestTree::file_mode(0755);
  EXPECT_EQ(extract(tree, {"TOP.TXT"}, "top", plain), "");
  EXPECT_EQ(extract(tree, {"SUB", "RUN.SH"}, "run", executable), "");
  EXPECT_EQ(extract(tree, {"SUB", "DEEP", "A.TXT"}, "a", plain), "");
  EXPECT_EQ(extract(tree, {"sub", "B.TXT"}, "b", plain), "");
  const struct {
    const char* path;
    const char* data;
    unsigned mode;
  } expected[] = {{"TOP.TXT", "top", plain},
                  {"SUB/RUN.SH", "run", executable},
                  {"SUB/DEEP/A.TXT", "a", plain},
                  {"SUB/B.TXT", "b", plain}};
  for (const auto& file : expected) {
    struct stat info {};
    ASSERT_EQ(::lstat((dest_ / file.path).c_str(), &info), 0) << file.path;
    EXPECT_EQ(read_file(dest_ / file.path), file.data) << file.path;
    EXPECT_EQ(info.st_mode & 07777, file.mode) << file.path;
    EXPECT_EQ(info.st_mtime, 1000000000) << file.path;
  }
  EXPECT_FALSE(fs::exists(dest_ / "sub"));
}

// A folder made in this extraction is known name by name without being
// read again; one that was there is read once.
TEST_P(LhaDestTrees, RefusesNamesTakenIgnoringCase) {
  fs::create_directory(dest_ / "OLD");
  write_file(dest_ / "OLD" / "THERE.TXT", "there");
  DestTree tree = open_tree(dest_);
  EXPECT_EQ(extract(tree, {"NEW", "A.TXT"}, "a"), "");
  EXPECT_EQ(extract(tree, {"OLD", "B.TXT"}, "b"), "");
  EXPECT_EQ(extract(tree, {"new", "a.txt"}, "again"), "refused: same name as A.TXT ignoring case");
  EXPECT_EQ(extract(tree, {"NEW", "A.TXT"}, "again"), "refused: already exists");
  EXPECT_EQ(extract(tree, {"Old", "there.txt"}, "again"), "refused: same name as THERE.TXT ignoring case");
  EXPECT_EQ(extract(tree, {"OLD", "b.TXT"}, "again"), "refused: same name as B.TXT ignoring case");
  EXPECT_EQ(read_file(dest_ / "NEW" / "A.TXT"), "a");
  EXPECT_EQ(read_file(dest_ / "OLD" / "THERE.TXT"), "there");
}

// A folder is written through the descriptor it was opened with: whatever
// takes its name later (a link to elsewhere, a folder someone else made)
// is never written into.
TEST_P(LhaDestTrees, NeverWritesIntoWhatReplacedAFolder) {
  const fs::path outside = dir_.path() / "OUTSIDE";
  fs::create_directory(outside);
  const struct {
    const char* what;
    void (*replace)(const fs::path& folder, const fs::path& outside);
  } cases[] = {
      {"a link",
       [](const fs::path& folder, const fs::path& outside) { fs::create_directory_symlink(outside, folder); }},
      {"a folder made by someone else",
       [](const fs::path& folder, const fs::path&) { fs::create_directory(folder); }},
  };
  for (const auto& c : cases) {
    fs::remove_all(dest_);
    fs::create_directory(dest_);
    DestTree tree = open_tree(dest_);
    ASSERT_EQ(extract(tree, {"SUB", "FIRST.TXT"}, "1"), "") << c.what;
    fs::rename(dest_ / "SUB", dest_ / "MOVED");
    c.replace(dest_ / "SUB", outside);
    const std::string reason = extract(tree, {"SUB", "SECOND.TXT"}, "2");
    if (reason.empty()) {
      EXPECT_EQ(read_file(dest_ / "MOVED" / "SECOND.TXT"), "2") << c.what;
    }
    EXPECT_TRUE(fs::is_empty(outside)) << c.what;
    if (!fs::is_symlink(dest_ / "SUB")) {
      EXPECT_TRUE(fs::is_empty(dest_ / "SUB")) << c.what;
    }
    fs::remove(dest_ / "SUB");
  }
}

// Where two folders' names differ only in case, each spelling reaches its
// own folder, and the folders below it too.
TEST_P(LhaDestTrees, KeepsFoldersOfNamesEqualIgnoringCaseApart) {
  for (const char* spelling : {"Foo", "FOO"}) fs::create_directories(dest_ / spelling / "Bar");
  DestTree tree = open_tree(dest_);
  EXPECT_EQ(extract(tree, {"Foo", "Bar", "X.TXT"}, "x"), "");
  EXPECT_EQ(extract(tree, {"FOO", "Bar", "Y.TXT"}, "y"), "");
  EXPECT_EQ(read_file(dest_ / "Foo" / "Bar" / "X.TXT"), "x");
  EXPECT_EQ(read_file(dest_ / "FOO" / "Bar" / "Y.TXT"), "y");
}

// A folder made only for a file that failed goes; taken again later, it
// is made anew.
TEST_P(LhaDestTrees, MakesARemovedFolderAgain) {
  DestTree tree = open_tree(dest_);
  {
    std::string reason;
    std::optional<PendingFile> failed = tree.begin_file({"GONE", "X.TXT"}, 0644, reason);
    ASSERT_TRUE(failed) << reason;
  }
  tree.remove_unused_folders();
  EXPECT_FALSE(fs::exists(dest_ / "GONE"));
  EXPECT_EQ(extract(tree, {"GONE", "Y.TXT"}, "y"), "");
  EXPECT_EQ(read_file(dest_ / "GONE" / "Y.TXT"), "y");
}

INSTANTIATE_TEST_SUITE_P(Destinations, LhaDestTrees, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "WorkFolder" : "OtherFolder"; });

}  // namespace
}  // namespace lha
