#include "run/conversion_record.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include "dos/directory_cache.h"
#include "run/run.h"
#include "run/run_names.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

void write(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

struct stat stat_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info;
}

dos::FolderIdentity folder_of(const fs::path& path) {
  const std::optional<dos::FolderIdentity> folder = dos::folder_identity(AT_FDCWD, path.c_str(), 0);
  EXPECT_TRUE(folder.has_value()) << path;
  return folder.value_or(dos::FolderIdentity{});
}

// Until the host's clock, as file times read it, has moved past `path`'s
// change time: a change made after this shows in the change time.
void wait_for_a_later_change_time(const fs::path& path) {
  const fs::path probe = path.parent_path() / "probe";
  while (true) {
    write(probe, "");
    const struct stat now = stat_of(probe);
    const struct stat then = stat_of(path);
    if (dos::identity_of(now).changed_ns > dos::identity_of(then).changed_ns) break;
  }
  fs::remove(probe);
}

// Writes `text` over the start of `path` and puts its modification time back,
// as a writer that hides its change would.
void rewrite_in_place(const fs::path& path, const std::string& text) {
  const struct stat before = stat_of(path);
  wait_for_a_later_change_time(path);
  {
    std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
    file << text;
  }
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  ASSERT_EQ(stat_of(path).st_size, before.st_size);
}

// A drive C with an archive, its ZIP and the folder it was extracted into,
// recorded as the programs of a run record them.
class ConvertedArchive : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = temp_.path();
    fs::create_directory(root_ / "~VRN");
    write(root_ / "long name.lzh", "the archive");
    write(root_ / "long name.zip", "its zip");
  }
  // Drive C, its current directory `here`.
  dos::View view(const fs::path& here = {}) {
    std::string problem;
    return dos::View::create(*dos::DriveMap::parse("C=" + root_.string(), problem), root_ / here,
                             dos::directory_cache(run::process_run_names()))
        .value;
  }

  // The run's steps, with `change` made to the folder before the delete;
  // what the delete said.
  std::string convert(const std::function<void()>& change, bool packed = true) {
    run::RunScope run;
    const dos::View drive = view();
    EXPECT_TRUE(drive.locate("LONGNA~1.LZH").value.exists);  // the run lists the folder
    run::record_conversion_begun(drive, "LONGNA~1.LZH");
    const struct stat archive = stat_of(root_ / "long name.lzh");
    run::record_archive_extracted(archive, archive, folder_of(root_ / "~VRN"));
    if (packed)
      run::record_zip_packed(root_ / "long name.zip", stat_of(root_ / "long name.zip"), {folder_of(root_ / "~VRN")});
    change();
    EXPECT_TRUE(run::is_archive_of_conversion(drive, "LONGNA~1.LZH"));
    const std::string said = run::delete_converted_archive(drive, "LONGNA~1.LZH");
    const run::ConversionOutcome outcome = run::conversion_outcome();
    EXPECT_EQ(outcome.deleted, said.empty());
    EXPECT_EQ(outcome.refused, !said.empty());
    EXPECT_FALSE(run::is_archive_of_conversion(drive, "LONGNA~1.LZH") && outcome.deleted);
    kept_reason_ = outcome.kept_reason;
    return said;
  }

  test_support::TempDir temp_;
  fs::path root_;
  std::string kept_reason_;  // what the run's list of kept archives says of it
};

TEST_F(ConvertedArchive, TheArchiveGoesWhenItIsTheFileExtractedAndItsZipIsInPlace) {
  EXPECT_EQ(convert([] {}), "");
  EXPECT_EQ(kept_reason_, "");
  EXPECT_FALSE(fs::exists(root_ / "long name.lzh"));
  EXPECT_TRUE(fs::exists(root_ / "long name.zip"));
}

TEST_F(ConvertedArchive, OtherwiseItStaysAndTheLineSaysWhy) {
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> change;
    std::string said;
    const char* listed;
  };
  const Case cases[] = {
      {"another file put in its place",
       [](const fs::path& root) {
         write(root / "other", "another archive");
         fs::rename(root / "other", root / "long name.lzh");
       },
       "LONGNA~1.LZH kept: it is not the file that was extracted", "changed while it was converted"},
      {"the same file written to since",
       [](const fs::path& root) { std::ofstream(root / "long name.lzh", std::ios::app) << " and more"; },
       "LONGNA~1.LZH kept: it is not the file that was extracted", "changed while it was converted"},
      {"the same file rewritten in place, its size and time put back",
       [](const fs::path& root) { rewrite_in_place(root / "long name.lzh", "THE ARCHIVE"); },
       "LONGNA~1.LZH kept: it is not the file that was extracted", "changed while it was converted"},
      {"its ZIP moved away",
       [](const fs::path& root) { fs::rename(root / "long name.zip", root / "~VRN" / "moved.zip"); },
       "LONGNA~1.LZH kept: its ZIP is no longer in place", "its ZIP is no longer in place"},
      {"its ZIP replaced by another file",
       [](const fs::path& root) {
         write(root / "other", "another zip");
         fs::rename(root / "other", root / "long name.zip");
       },
       "LONGNA~1.LZH kept: its ZIP is no longer in place", "its ZIP is no longer in place"},
      {"the archive gone", [](const fs::path& root) { fs::remove(root / "long name.lzh"); },
       "LONGNA~1.LZH kept: File not found", "cannot be deleted: File not found"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    write(root_ / "long name.lzh", "the archive");
    write(root_ / "long name.zip", "its zip");
    bool there = false;
    EXPECT_EQ(convert([&] {
                c.change(root_);
                there = fs::exists(root_ / "long name.lzh");
              }),
              c.said);
    EXPECT_EQ(kept_reason_, c.listed);
    EXPECT_EQ(fs::exists(root_ / "long name.lzh"), there) << "nothing is deleted";
  }
}

TEST_F(ConvertedArchive, NoZipPackedFromTheExtractedFolderDeletesNothing) {
  EXPECT_EQ(convert([] {}, false), "LONGNA~1.LZH kept: no ZIP holds what was extracted");
  EXPECT_EQ(kept_reason_, "no ZIP holds what was extracted");
  EXPECT_TRUE(fs::exists(root_ / "long name.lzh"));
}

// A tool's reason comes before the delete's, and each conversion starts
// without one.
TEST_F(ConvertedArchive, TheFirstReasonAndTheCodePageOfAConversionAreItsOwn) {
  run::RunScope run;
  const dos::View drive = view();
  run::record_conversion_begun(drive, "A.LZH");
  run::record_code_page("932");
  run::record_kept_reason("CRC error in F.TXT");
  run::record_kept_reason("it was not extracted whole");
  EXPECT_EQ(run::conversion_outcome().kept_reason, "CRC error in F.TXT");
  EXPECT_EQ(run::conversion_outcome().code_page, "932");
  run::record_conversion_begun(drive, "B.LZH");
  EXPECT_EQ(run::conversion_outcome().kept_reason, "");
  EXPECT_EQ(run::conversion_outcome().code_page, "");
}

TEST_F(ConvertedArchive, EverySpellingOfTheArchiveIsTheArchiveOfTheConversion) {
  run::RunScope run;
  fs::create_directory(root_ / "sub");
  fs::create_hard_link(root_ / "long name.lzh", root_ / "sub" / "twin.lzh");
  fs::create_symlink("long name.lzh", root_ / "link.lzh");
  const dos::View drive = view("sub");
  run::record_conversion_begun(drive, "..\\LONGNA~1.LZH");
  struct Case {
    const char* target;
    bool is_archive;
  };
  const Case cases[] = {
      {"..\\LONGNA~1.LZH", true},   {"..\\longna~1.lzh", true},   {"C:\\LONGNA~1.LZH", true},
      {"C:..\\LONGNA~1.LZH", true}, {"\\LONGNA~1.LZH", true},     {".\\..\\LONGNA~1.LZH", true},
      {"..\\long name.lzh", true},  {"TWIN.LZH", true},            {"C:\\SUB\\TWIN.LZH", true},
      {"..\\LINK.LZH", false},      {"..\\LONGNA~1.ZIP", false}, {"LONGNA~1.LZH", false},
      {"..\\~VRN", false},
  };
  for (const Case& c : cases) EXPECT_EQ(run::is_archive_of_conversion(drive, c.target), c.is_archive) << c.target;

  // Its name still counts once another file is put in its place, so that
  // the delete refuses it.
  write(root_ / "other", "another archive");
  fs::rename(root_ / "other", root_ / "long name.lzh");
  EXPECT_TRUE(run::is_archive_of_conversion(drive, "C:\\LONGNA~1.LZH"));
}

TEST_F(ConvertedArchive, OutsideARunNothingIsTheArchiveOfAConversion) {
  const dos::View drive = view();
  run::record_conversion_begun(drive, "LONGNA~1.LZH");
  EXPECT_FALSE(run::is_archive_of_conversion(drive, "LONGNA~1.LZH"));
  EXPECT_FALSE(run::conversion_outcome().extracted);
}

// Another program of the run finds the work folder the run made last: a
// conversion begun does not forget it, a record cut short by a kill is
// passed over and written over, and outside a run there is none.
TEST(WorkFolderRecord, EveryProgramOfTheRunFindsTheWorkFolderMadeLast) {
  EXPECT_FALSE(run::recorded_work_folder().has_value());
  test_support::TempDir temp;
  fs::create_directory(temp.path() / "~VRN");
  fs::create_directory(temp.path() / "NEXT");
  const dos::FolderIdentity first = folder_of(temp.path() / "~VRN");
  const dos::FolderIdentity next = folder_of(temp.path() / "NEXT");
  std::unique_ptr<run::RunJournal> created = run::RunJournal::create();
  ASSERT_TRUE(created);
  const std::string named = created->environment_value();
  run::Run program(std::move(created));
  run::Run tool(run::RunJournal::open(named.c_str()));
  auto record = [&](const run::JournalRecord& made) {
    program.transact([&](const run::Run&, std::vector<run::JournalRecord>& records) { records.push_back(made); });
  };
  auto seen_by_tool = [&] {
    tool.catch_up();
    return tool.work_folder().folder;
  };
  EXPECT_FALSE(seen_by_tool().has_value());
  record(run::work_folder_made(first));
  record(run::conversion_begun("A.LZH", std::nullopt));
  EXPECT_EQ(seen_by_tool(), first);
  // A tool killed halfway through writing a record of the next folder.
  struct stat journal {};
  ASSERT_EQ(::fstat(program.journal().descriptor(), &journal), 0);
  const char cut_short[] = {40, 0, 0, 0, 'W', 4, 0};
  ASSERT_EQ(::pwrite(program.journal().descriptor(), cut_short, sizeof cut_short, journal.st_size),
            static_cast<ssize_t>(sizeof cut_short));
  EXPECT_EQ(seen_by_tool(), first);
  record(run::work_folder_made(next));
  EXPECT_EQ(seen_by_tool(), next);
}

}  // namespace
