#include "tools/lha/dest_tree.h"

#include <fcntl.h>
#include <gtest/gtest.h>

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
    std::optional<PendingFile> file = tree->begin_file({"SUB", "A.TXT"}, reason);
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

}  // namespace
}  // namespace lha
