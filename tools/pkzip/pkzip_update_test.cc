// PKZIP.EXE updating an archive that was made elsewhere or that another
// packer writes at the same time: nothing it holds is lost, replaced, or met
// by an entry that an extraction would put on the same file.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <optional>
#include <thread>

#include "tests/support/test_support.h"
#include "tools/pkzip/zip_lock.h"

namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::run_process;
using test_support::write_file;

test_support::ProcessResult pkzip(const fs::path& drive, const std::vector<std::string>& args,
                                  std::map<std::string, std::string> env = {}) {
  env["VORNALE_DRIVES"] = "C=" + drive.string();
  env["PKZIP"] = "";
  return run_process(test_support::bin_dir() / "PKZIP.EXE", args, drive, env);
}

test_support::ProcessResult unzip(const std::vector<std::string>& args, const fs::path& cwd) {
  return run_process("/usr/bin/unzip", args, cwd, {{"LC_ALL", "C.UTF-8"}});
}

void make_tree(const fs::path& folder, const std::map<std::string, std::string>& tree) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (const auto& [name, value] : tree) {
    if (name.back() == '/') {
      fs::create_directories(folder / name);
      continue;
    }
    fs::create_directories((folder / name).parent_path());
    write_file(folder / name, value);
  }
}

class PkzipUpdateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test_support::have_command("unzip") || !test_support::have_command("python3")) {
      GTEST_SKIP() << "Info-ZIP's unzip or python3 is not installed";
    }
  }
  test_support::TempDir temp;
  fs::path root() const { return temp.path(); }
  fs::path vrn() const { return temp.path() / "~VRN"; }
};

// An archive made elsewhere takes the packed files only when no entry it
// holds would land on one of them when extracted (unless it is that very
// entry, which is left as it was); else it stays as it was, and the line
// names both entries.
TEST_F(PkzipUpdateTest, TheMergeComparesNamesAsExtractionDoes) {
  const std::string e_acute = "\xC3\xA9";
  const std::string capital_e_acute = "\xC3\x89";
  struct Case {
    const char* what;
    std::map<std::string, std::string> held;
    std::map<std::string, std::string> packed;
    int exit_code;
    std::string line;  // after "PKZIP: C:\X.ZIP "
  };
  const Case cases[] = {
      {"a backslash", {{"sub\\a.txt", "old"}}, {{"sub/a.txt", "new"}}, 10,
       "holds sub\\a.txt where sub/a.txt would be extracted"},
      {"a leading ./", {{"./a.txt", "old"}}, {{"a.txt", "new"}}, 10, "holds ./a.txt where a.txt would be extracted"},
      {"a folder against a file", {{"docs/", ""}}, {{"docs", "new"}}, 10, "holds docs/ where docs would be extracted"},
      {"a file against an implied folder", {{"docs", "old"}}, {{"docs/a.txt", "new"}}, 10,
       "holds docs where docs/ would be extracted"},
      {"another case", {{"A.TXT", "old"}}, {{"a.txt", "new"}}, 10, "holds A.TXT where a.txt would be extracted"},
      {"an accented letter in another case", {{e_acute + ".TXT", "old"}}, {{capital_e_acute + ".TXT", "new"}}, 10,
       "holds \x82.TXT where \x90.TXT would be extracted"},
      {"the same name, other bytes", {{"a.txt", "old"}}, {{"a.txt", "new"}}, 9,
       "already holds a.txt with other contents"},
      // Python stores CAFé.TXT in code page 437, unflagged; the host name
      // here is those very bytes, which are not UTF-8.
      {"a code page 437 name", {{"CAF" + e_acute + ".TXT", "old"}}, {{"caf\x82.txt", "new"}}, 10,
       "holds CAF\x82.TXT where caf\x82.txt would be extracted"},
      {"a code page 437 name, same spelling", {{"CAF" + e_acute + ".TXT", "old"}}, {{"CAF\x82.TXT", "new"}}, 9,
       "already holds CAF\x82.TXT with other contents"},
      {"a self-extractor", {{"old.txt", "old"}}, {{"a.txt", "new"}}, 5, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root() / "X.ZIP");
    const std::string prefix = c.exit_code == 5 ? "MZ self-extracting program" : "";
    ASSERT_EQ(test_support::write_python_zip(root() / "X.ZIP", c.held, prefix), "");
    const std::string before = read_file(root() / "X.ZIP");
    make_tree(vrn(), c.packed);

    const auto result = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"});

    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    if (!c.line.empty()) {
      EXPECT_EQ(result.err, "PKZIP: C:\\X.ZIP " + c.line + "; the archive is unchanged\r\n");
    } else {
      EXPECT_NE(result.err.find("before its entries"), std::string::npos) << result.err;
    }
    EXPECT_EQ(read_file(root() / "X.ZIP"), before);
    for (const auto& entry : fs::directory_iterator(root())) {
      EXPECT_NE(entry.path().filename().string().rfind("~PK", 0), 0u) << entry.path();
    }
  }
}

// An entry of the same name (as extraction compares it) and the same bytes
// is the entry the archive holds: it stays as it was, its date, comment and
// attributes with it, whatever the date of the file packed.
TEST_F(PkzipUpdateTest, AnEntryHeldAsItIsStaysAsItWas) {
  ASSERT_EQ(test_support::write_python_zip(root() / "X.ZIP",
                                           {{"A.TXT", "same"}, {"sub\\b.txt", "same too"}, {"old.txt", "old"}}),
            "");
  // One entry's record as unzip details it, from its name on (unzip reads
  // a backslash in a pattern as an escape: "?" stands for it).
  const auto record = [&](const std::string& name) {
    std::string pattern = name;
    std::replace(pattern.begin(), pattern.end(), '\\', '?');
    const std::string listing = unzip({"-Zv", "X.ZIP", pattern}, root()).out;
    return listing.substr(std::min(listing.find(name), listing.size()));
  };
  const std::string a_before = record("A.TXT");
  const std::string b_before = record("sub\\b.txt");
  ASSERT_FALSE(b_before.empty());
  EXPECT_NE(a_before.find("kept as it was"), std::string::npos) << a_before;

  // Nothing new: the archive is not even written again.
  make_tree(vrn(), {{"a.txt", "same"}});
  const std::string before = read_file(root() / "X.ZIP");
  const auto unchanged = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"});
  EXPECT_EQ(unchanged.exit_code, 0) << unchanged.err;
  EXPECT_EQ(read_file(root() / "X.ZIP"), before);

  make_tree(vrn(), {{"a.txt", "same"}, {"sub/b.txt", "same too"}, {"new.txt", "new"}});
  const auto updated = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"});
  ASSERT_EQ(updated.exit_code, 0) << updated.err;
  EXPECT_EQ(unzip({"-Z1", "X.ZIP"}, root()).out, "A.TXT\nold.txt\nsub\\b.txt\nnew.txt\nsub/\n");
  EXPECT_EQ(record("A.TXT"), a_before);
  EXPECT_EQ(record("sub\\b.txt"), b_before);
}

// Whether a process other than this one holds `path` open.
bool held_open_by_another(const std::string& path) {
  const std::string own = std::to_string(::getpid());
  for (const auto& process : fs::directory_iterator("/proc")) {
    const std::string pid = process.path().filename().string();
    if (pid == own || pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code error;
    for (const auto& fd : fs::directory_iterator(process.path() / "fd", error)) {
      if (fs::read_symlink(fd.path(), error) == path) return true;
    }
  }
  return false;
}

// A packer started while another one writes the same archive waits for it,
// then reads what the name holds: the archive the other one put there is
// updated, not replaced. One that cannot wait so long writes nothing.
TEST_F(PkzipUpdateTest, APackerWaitsForAnotherWritingTheSameArchiveAndUpdatesWhatItLeft) {
  make_tree(root() / "OTHER", {{"OTHER.TXT", "the other packer's"}});
  ASSERT_EQ(pkzip(root(), {"-r", "-p", "OTHER", "OTHER\\*.*"}).exit_code, 0);
  make_tree(vrn(), {{"MINE.TXT", "this packer's"}});
  const tools::UniqueFd folder(::open(root().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));

  {
    // This test stands for the other packer: it holds the lock.
    std::optional<pkzip::ZipLock> other;
    other.emplace(pkzip::take_zip_lock(folder.get(), "X.ZIP", std::chrono::milliseconds(0), {}));
    ASSERT_TRUE(other->taken()) << other->problem;
    const auto refused = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"}, {{"VORNALE_PKZIP_LOCK_WAIT", "0"}});
    EXPECT_EQ(refused.exit_code, 11);
    EXPECT_EQ(refused.err, "PKZIP: C:\\X.ZIP: another PKZIP.EXE is still writing it; nothing written\r\n");
    EXPECT_FALSE(fs::exists(root() / "X.ZIP"));

    test_support::ProcessResult waiting;
    std::thread packer([&] { waiting = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"}); });
    for (int i = 0; i < 2400 && !held_open_by_another(other->path); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    // The other packer puts its archive in place and lets go.
    fs::rename(root() / "OTHER.ZIP", root() / "X.ZIP");
    other.reset();
    packer.join();
    EXPECT_EQ(waiting.exit_code, 0) << waiting.out << waiting.err;
    EXPECT_NE(waiting.out.find("Waiting for another PKZIP.EXE writing C:\\X.ZIP...\r\n"), std::string::npos)
        << waiting.out;
    EXPECT_NE(waiting.out.find("Updating ZIP: C:\\X.ZIP"), std::string::npos) << waiting.out;
  }
  EXPECT_EQ(unzip({"-Z1", "X.ZIP"}, root()).out, "OTHER.TXT\nMINE.TXT\n");
}

// A program that ignores the packers' lock changes the archive while a
// packer updates it: the packer is held after it read the archive, by a
// lease on the file it compares with the archive's entry of that name (its
// open waits for the lease to go). The archive is then left as the other program left it,
// and the packer says so in one line.
TEST_F(PkzipUpdateTest, AnArchiveChangedWhileItIsUpdatedIsLeftAsTheOtherProgramLeftIt) {
  make_tree(root() / "OLD", {{"OLD.TXT", "old"}, {"SAME.TXT", "same"}});
  make_tree(root() / "OTHER", {{"OTHER.TXT", "the other program's"}});
  ASSERT_EQ(pkzip(root(), {"-r", "-p", "OTHER", "OTHER\\*.*"}).exit_code, 0);
  const std::string others = read_file(root() / "OTHER.ZIP");
  struct Case {
    const char* what;
    bool removed;  // else replaced
  };
  const Case cases[] = {{"replaced", false}, {"removed", true}};
  const auto old_handler = ::signal(SIGIO, SIG_IGN);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(root() / "X.ZIP");
    ASSERT_EQ(pkzip(root(), {"-r", "-p", "X", "OLD\\*.*"}).exit_code, 0);
    make_tree(vrn(), {{"NEW.TXT", "new"}, {"SAME.TXT", "same"}});
    const tools::UniqueFd leased(::open((vrn() / "SAME.TXT").c_str(), O_RDONLY | O_CLOEXEC));
    if (::fcntl(leased.get(), F_SETLEASE, F_WRLCK) != 0) {
      ::signal(SIGIO, old_handler);
      GTEST_SKIP() << "no file leases here: " << std::strerror(errno);
    }

    test_support::ProcessResult result;
    std::thread packer([&] { result = pkzip(root(), {"-r", "-p", "X", "~VRN\\*.*"}); });
    for (int i = 0; i < 2400 && ::fcntl(leased.get(), F_GETLEASE) == F_WRLCK; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (c.removed) {
      fs::remove(root() / "X.ZIP");
    } else {
      write_file(root() / "X.NEW", others);
      fs::rename(root() / "X.NEW", root() / "X.ZIP");
    }
    ::fcntl(leased.get(), F_SETLEASE, F_UNLCK);
    packer.join();

    EXPECT_EQ(result.exit_code, 11) << result.out << result.err;
    EXPECT_EQ(result.err,
              "PKZIP: C:\\X.ZIP was changed by another program meanwhile; it is left as that program wrote it, "
              "nothing added\r\n");
    if (c.removed) {
      EXPECT_FALSE(fs::exists(root() / "X.ZIP"));
    } else {
      EXPECT_EQ(read_file(root() / "X.ZIP"), others);
    }
    for (const auto& entry : fs::directory_iterator(root())) {
      EXPECT_NE(entry.path().filename().string().rfind("~PK", 0), 0u) << entry.path();
    }
  }
  ::signal(SIGIO, old_handler);
}

}  // namespace
