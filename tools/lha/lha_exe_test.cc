// LHA.EXE end to end on archives made by jlha and by hand.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/support/test_support.h"
#include "tests/support/lha_test_support.h"
#include "tests/support/lzh_builder.h"

namespace lha_test {
namespace {

using test_support::have_command;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

// 3 February 2001, 04:05:06 UTC: an even second, so DOS time keeps it.
constexpr std::time_t kSourceTime = 981173106;

// Sets access and modification time to the same whole second. AT_SYMLINK_NOFOLLOW makes the call
// act on the path itself, not on what a link points to.
void set_time(const fs::path& path, std::time_t when) {
  const timespec times[2] = {{when, 0}, {when, 0}};
  utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// The C++ standard fixes the output of mt19937, so a seed gives the same bytes on every run; the
// cast keeps the low 8 bits of each number. Random bytes hardly compress, which keeps this member
// large inside the archives as well.
std::string binary_bytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(generator());
  return bytes;
}

// Source files and the archives jlha makes of them, at header levels 0, 1, 2.
class LhaJlhaArchives : public ::testing::Test {
 protected:
  // Runs once for the whole suite. Without jlha it returns before home_ is set, and that null
  // pointer is what SetUp later checks to skip each test.
  static void SetUpTestSuite() {
    if (!have_command("jlha")) return;
    home_ = new TempDir;
    const fs::path source = home_->path() / "source";
    fs::create_directories(source / "SUB" / "DEEP");
    fs::create_directories(source / "EMPTYDIR");
    // The lines hold 88890 digits (10 + 180 + 2700 + 36000 + 50000 for one to five digits) and
    // 40000 line-end bytes, 128890 bytes in total.
    std::string numbers;
    for (int i = 0; i < 20000; ++i) numbers += std::to_string(i) + "\r\n";
    // Each hex escape must be followed by something that is not a hex digit, here "t" or a space,
    // or the compiler would read on into the text.
    write_file(source / "README.TXT", "Lisez-moi \x82t\x82 \x85 la plage\r\n");
    write_file(source / "Mixed.Txt", "mixed case name\r\n");
    write_file(source / "EMPTY.TXT", "");
    write_file(source / "SUB" / "NUMBERS.TXT", numbers);
    write_file(source / "SUB" / "DEEP" / "BINARY.DAT", binary_bytes(70000, 7));
    // Times are set after the last write, because creating an entry changes the modification time
    // of its folder. The iterator does not yield the folder it starts from, so source gets its own
    // call.
    for (const auto& item : fs::recursive_directory_iterator(source)) set_time(item.path(), kSourceTime);
    set_time(source, kSourceTime);
    // The digit serves twice: "1" gives the jlha command "a1" and the archive L1.LZH. Running jlha
    // inside source keeps the stored names relative, such as SUB and what lies below it.
    for (const char* level : {"0", "1", "2"}) {
      const std::string archive = (home_->path() / (std::string("L") + level + ".LZH")).string();
      run_process("/usr/bin/env",
                  {"jlha", std::string("a") + level, archive, "README.TXT", "Mixed.Txt",
                   "EMPTY.TXT", "SUB", "EMPTYDIR"},
                  source);
    }
  }
  static void TearDownTestSuite() {
    delete home_;
    home_ = nullptr;
  }
  void SetUp() override {
    if (!home_) GTEST_SKIP() << "jlha is not installed";
  }

  // Usable once SetUp has let the test through, since home_ is dereferenced without a check; the
  // same goes for archive().
  static fs::path source() { return home_->path() / "source"; }
  static fs::path archive(int level) {
    return home_->path() / ("L" + std::to_string(level) + ".LZH");
  }
  // A sandbox drive holding a copy of the archive as ARC.LZH.
  static void put_archive(const TempDir& sandbox, int level) {
    // copy_file throws if the target exists, so a sandbox takes one archive.
    fs::copy_file(archive(level), sandbox.path() / "ARC.LZH");
  }

  // Shared by the tests of the suite, which copy or read from it but do not change it; anything a
  // test writes belongs in its own TempDir.
  static TempDir* home_;
};

TempDir* LhaJlhaArchives::home_ = nullptr;

// Into any folder, and into the run's work folder, where files are written
// under their final names at once.
TEST_F(LhaJlhaArchives, ExtractsEveryLevelWholeWithFoldersAndTimes) {
  for (int level : {0, 1, 2}) for (const bool work_folder : {false, true}) {
    SCOPED_TRACE("level " + std::to_string(level) + (work_folder ? ", work folder" : ""));
    TempDir sandbox;
    put_archive(sandbox, level);
    fs::create_directories(sandbox.path() / "~VRN");
    const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "~VRN\\", "*.*"},
                                work_folder ? (sandbox.path() / "~VRN").string() : "");
    EXPECT_EQ(result.exit_code, 0) << result.out;
    const fs::path out = sandbox.path() / "~VRN";
    // The snapshot maps relative paths to contents and has entries for folders too, so a missing
    // EMPTYDIR fails here just as a wrong byte in a file does.
    EXPECT_EQ(snapshot(out), snapshot(source()));
    for (const auto& item : fs::recursive_directory_iterator(out)) {
      struct stat info {};
      ASSERT_EQ(lstat(item.path().c_str(), &info), 0);
      // DOS time counts in steps of two seconds, hence the tolerance. Folders are checked along
      // with files, so their times have to survive the writing of their contents.
      EXPECT_NEAR(static_cast<double>(info.st_mtime), static_cast<double>(kSourceTime), 2)
          << item.path();
      EXPECT_TRUE(info.st_mode & S_IWUSR) << item.path();
    }
    EXPECT_NE(result.out.find("Extracting SUB\\DEEP\\BINARY.DAT ... ok\r\n"), std::string::npos)
        << result.out;
  }
}

TEST_F(LhaJlhaArchives, OwnerCanAlwaysChangeWhatIsExtracted) {
  TempDir sandbox;
  put_archive(sandbox, 2);
  // The umask belongs to the whole process, so it is changed after the sandbox is filled and
  // restored before the first ASSERT, which could leave the test early. With 0777 the mode passed
  // to open or mkdir yields no permission bits at all.
  const mode_t saved = umask(0777);  // the child inherits the harshest umask
  const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
  umask(saved);
  ASSERT_EQ(result.exit_code, 0) << result.out;
  const fs::path out = sandbox.path() / "OUT";
  std::vector<fs::path> items{out};
  for (const auto& item : fs::recursive_directory_iterator(out)) items.push_back(item.path());
  for (const fs::path& item : items) {
    struct stat info {};
    ASSERT_EQ(lstat(item.c_str(), &info), 0);
    // Folders need 0700 and files 0600. Masking with these bits leaves whatever group and others
    // may have out of the comparison.
    const mode_t needed = S_ISDIR(info.st_mode) ? S_IRWXU : (S_IRUSR | S_IWUSR);
    EXPECT_EQ(info.st_mode & needed, needed) << item;
  }
}

TEST_F(LhaJlhaArchives, CommandsPatternsAndPaths) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    std::vector<std::string> files;  // expected below the sandbox, besides ARC.LZH
  };
  // The rows pin the matching rules: "*.TXT" ignores case and reaches into SUB, creating that
  // folder but not EMPTYDIR; "SUB\*.*" brings the folder DEEP but not its BINARY.DAT; "E" drops
  // the stored folders. A pattern without a match still ends with 0 and creates OUT, while an
  // unusable command line, archive or destination ends with 2.
  const Case cases[] = {
      // Without an extension the archive is looked up as ARC.LZH.
      {{"x", "ARC", "OUT\\", "*.TXT"},
       0,
       {"OUT", "OUT/EMPTY.TXT", "OUT/Mixed.Txt", "OUT/README.TXT", "OUT/SUB",
        "OUT/SUB/NUMBERS.TXT"}},
      {{"x", "c:\\arc.lzh", "OUT\\", "SUB\\*.*"},
       0,
       {"OUT", "OUT/SUB", "OUT/SUB/DEEP", "OUT/SUB/NUMBERS.TXT"}},
      {{"E", "ARC.LZH", "FLAT/", "*.DAT", "NUMBERS.*"},
       0,
       {"FLAT", "FLAT/BINARY.DAT", "FLAT/NUMBERS.TXT"}},
      {{"x", "ARC.LZH", "OUT\\", "*.XYZ"}, 0, {"OUT"}},
      {{"t", "ARC.LZH"}, 0, {}},
      {{"l", "ARC.LZH"}, 0, {}},
      {{"x", "MISSING.LZH", "OUT\\"}, 2, {}},
      {{"x", "ARC.LZH", "NOPARENT\\OUT\\"}, 2, {}},
      {{"z", "ARC.LZH"}, 2, {}},
      {{"x"}, 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
    TempDir sandbox;
    put_archive(sandbox, 2);
    const auto result = run_lha(sandbox.path(), c.args);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.out << result.err;
    std::vector<std::string> found;
    for (const auto& [path, content] : snapshot(sandbox.path())) {
      if (path != "ARC.LZH") found.push_back(path);
    }
    // Vectors compare in order, so the files of a row must be listed in the order snapshot yields
    // them: "OUT" before "OUT/EMPTY.TXT", "Mixed.Txt" before "README.TXT".
    EXPECT_EQ(found, c.files);
  }
}

TEST_F(LhaJlhaArchives, ListingShowsStoredNamesAndSizes) {
  TempDir sandbox;
  put_archive(sandbox, 0);
  const auto result = run_lha(sandbox.path(), {"l", "ARC.LZH"});
  EXPECT_EQ(result.exit_code, 0);
  EXPECT_NE(result.out.find("       70000"), std::string::npos) << result.out;
  // The leading space and the closing line end pin the whole name: a longer path ending in the
  // same text would not match.
  EXPECT_NE(result.out.find(" SUB\\DEEP\\BINARY.DAT\r\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find(" Mixed.Txt\r\n"), std::string::npos) << result.out;
}

// A flipped byte in the compressed data of NUMBERS.TXT.
std::string with_damaged_numbers(const fs::path& archive) {
  // The first match of the name lies in the member's header, and 400 bytes further on is well
  // inside the packed data that follows. The name must be present in the archive. XOR with a
  // nonzero value is certain to change the byte.
  std::string bytes = read_file(archive);
  const std::size_t name = bytes.find("NUMBERS.TXT");
  bytes[name + 400] ^= 0x55;
  return bytes;
}

TEST_F(LhaJlhaArchives, CrcErrorsFailAndLeaveNothing) {
  TempDir sandbox;
  write_file(sandbox.path() / "ARC.LZH", with_damaged_numbers(archive(1)));
  const auto tested = run_lha(sandbox.path(), {"t", "ARC.LZH"});
  EXPECT_EQ(tested.exit_code, 1);
  EXPECT_NE(tested.out.find("Testing SUB\\NUMBERS.TXT ... CRC error\r\n"), std::string::npos)
      << tested.out;

  for (const bool work_folder : {false, true}) {
    // OUT is emptied between the rounds, otherwise BINARY.DAT from the first round would satisfy
    // the check in the second.
    fs::remove_all(sandbox.path() / "OUT");
    fs::create_directories(sandbox.path() / "OUT");
    const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"},
                                work_folder ? (sandbox.path() / "OUT").string() : "");
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_NE(result.out.find("Extracting SUB\\NUMBERS.TXT ... CRC error\r\n"), std::string::npos)
        << result.out;
    // With the work folder the file is written under its final name, so after the CRC error it has
    // to be deleted; elsewhere it must never receive that name.
    EXPECT_FALSE(fs::exists(sandbox.path() / "OUT" / "SUB" / "NUMBERS.TXT")) << work_folder;
    EXPECT_TRUE(fs::exists(sandbox.path() / "OUT" / "SUB" / "DEEP" / "BINARY.DAT"));
    EXPECT_FALSE(has_leftover_temporary(sandbox.path()));
  }
}

// A stop asked for while the tool works (here before it starts: SIGINT
// pending and held when it begins) leaves no file, folder or temporary file
// behind, and the tool ends by that signal.
TEST_F(LhaJlhaArchives, AStopLeavesNothingAndEndsByTheSignal) {
  const std::vector<std::vector<std::string>> commands = {{"t", "ARC.LZH"},
                                                          {"x", "ARC.LZH", "OUT\\"}};
  const std::string program = (test_support::bin_dir() / "LHA.EXE").string();
  for (const std::vector<std::string>& command : commands) {
    SCOPED_TRACE(command[0]);
    TempDir sandbox;
    put_archive(sandbox, 2);
    fs::create_directories(sandbox.path() / "OUT");
    // The result is a raw wait status, not an exit code: a tool that caught the signal and exited
    // with 130 would fail the check below.
    const int status = test_support::run_with_pending_interrupt(
        program, command, sandbox.path(), {{"VORNALE_DRIVES", "C=" + sandbox.path().string()}});
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT) << "status " << status;
    EXPECT_TRUE(snapshot(sandbox.path() / "OUT").empty());
  }
}

// Temporary files of extractors killed while writing are removed from the
// folders written to; one that a running extractor holds locked stays.
TEST_F(LhaJlhaArchives, TemporaryFilesOfKilledExtractorsAreRemovedHeldOnesStay) {
  TempDir sandbox;
  put_archive(sandbox, 2);
  const fs::path out = sandbox.path() / "OUT";
  fs::create_directories(out / "SUB");
  for (const char* name : {".lha-abc123", "SUB/.lha-zz9zz9", ".lha-held00"}) write_file(out / name, "half");
  // flock locks belong to the open file, so this one conflicts with a lock tried by the child
  // through its own open. It lasts as long as the descriptor, which is therefore closed after the
  // run.
  const int running = ::open((out / ".lha-held00").c_str(), O_RDONLY);
  ASSERT_EQ(::flock(running, LOCK_EX | LOCK_NB), 0);

  const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
  ::close(running);

  EXPECT_EQ(result.exit_code, 0) << result.out;
  EXPECT_FALSE(fs::exists(out / ".lha-abc123"));
  EXPECT_FALSE(fs::exists(out / "SUB" / ".lha-zz9zz9"));
  EXPECT_TRUE(fs::exists(out / ".lha-held00"));
  // The held file has to go first, as it has no counterpart in the source and would make the
  // snapshots differ.
  fs::remove(out / ".lha-held00");
  EXPECT_EQ(snapshot(out), snapshot(source()));
}

// Cut short or with a byte changed anywhere, an archive never brings a
// crash, a hang, a file outside the destination or a half-written file.
TEST_F(LhaJlhaArchives, DamageAnywhereIsHandled) {
  const std::string good = read_file(archive(1));
  std::vector<std::string> damaged;
  // Gives 23 or 24 cuts spread over the archive. For 100000 bytes the step is 4347, and the cuts
  // run 1, 4348 and so on up to 99982.
  for (std::size_t cut = 1; cut < good.size(); cut += good.size() / 23) {
    damaged.push_back(good.substr(0, cut));
  }
  std::mt19937 generator(2024);
  for (int i = 0; i < 40; ++i) {
    std::string bytes = good;
    // The mask lies between 1 and 255, never 0, so each copy really differs from the good archive.
    // The fixed seed keeps a case number tied to the same damage on every run.
    bytes[generator() % bytes.size()] ^= static_cast<char>(1 + generator() % 255);
    damaged.push_back(bytes);
  }
  const auto expected = snapshot(source());
  for (std::size_t i = 0; i < damaged.size(); ++i) {
    SCOPED_TRACE("case " + std::to_string(i));
    TempDir sandbox;
    write_file(sandbox.path() / "ARC.LZH", damaged[i]);
    const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
    EXPECT_FALSE(result.timed_out);
    EXPECT_GE(result.exit_code, 0);
    EXPECT_LE(result.exit_code, 2) << result.out << result.err;
    const fs::path out = sandbox.path() / "OUT";
    // The one entry allowed outside OUT is ARC.LZH itself.
    EXPECT_EQ(snapshot_except(sandbox.path(), out).size(), 1u);
    EXPECT_FALSE(has_leftover_temporary(out));
    // Whatever was extracted is whole: equal to its source.
    for (const auto& [path, content] : snapshot(out)) {
      // Damage to a header can change a stored name, so paths unknown to the source are passed
      // over here, as are folders, which have no content to compare.
      const auto source_item = expected.find(path);
      if (source_item != expected.end() && content != "<folder>") {
        EXPECT_EQ(content, source_item->second) << path;
      }
    }
    // Exit code 0 is held to the full standard: damage may go unreported only when the complete
    // tree came out unchanged.
    if (result.exit_code == 0) {
      EXPECT_EQ(snapshot(out), expected);
    }
  }
}

// A full disk: the destination on a small tmpfs.
TEST_F(LhaJlhaArchives, FullDiskFailsCleanly) {
  TempDir sandbox;
  put_archive(sandbox, 2);
  const fs::path mount_point = sandbox.path() / "SMALL";
  fs::create_directory(mount_point);
  // 64k is 65536 bytes, less than BINARY.DAT (70000) or NUMBERS.TXT (128890) needs even alone, so
  // the disk fills whatever the order of members. Mounting needs privileges, hence the skip.
  if (mount("tmpfs", mount_point.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small tmpfs here: " << std::strerror(errno);
  }
  // Declared after sandbox and so destroyed before it: the tmpfs is unmounted before TempDir goes,
  // also when the test ends early.
  struct Unmount {
    fs::path path;
    ~Unmount() { umount(path.c_str()); }
  } unmount{mount_point};
  const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "SMALL\\OUT\\"});
  EXPECT_EQ(result.exit_code, 1) << result.out;
  EXPECT_NE(result.out.find("write error: Disk full"), std::string::npos) << result.out;
  EXPECT_FALSE(has_leftover_temporary(mount_point));
  // What fitted is whole; what did not fit is not there at all.
  const auto expected = snapshot(source());
  for (const auto& [path, content] : snapshot(mount_point / "OUT")) {
    // at() throws for a path the source does not have, so an unexpected name fails the test too.
    EXPECT_EQ(content, expected.at(path)) << path;
  }
}

// The road of a conversion: LHA.EXE extracts, PKZIP.EXE packs, Info-ZIP's
// unzip reads the result back.
TEST_F(LhaJlhaArchives, RoundTripThroughTheZipArchive) {
  if (!fs::exists(test_support::bin_dir() / "PKZIP.EXE")) GTEST_SKIP() << "PKZIP.EXE not built";
  if (!have_command("unzip")) GTEST_SKIP() << "unzip is not installed";
  TempDir sandbox;
  put_archive(sandbox, 0);
  // PKZIP.EXE is started directly through run_process, so the mapping of drive C to the sandbox is
  // passed by hand.
  const std::map<std::string, std::string> drive = {{"VORNALE_DRIVES", "C=" + sandbox.path().string()}};
  ASSERT_EQ(run_lha(sandbox.path(), {"x", "ARC.LZH", "~VRN\\", "*.*"}).exit_code, 0);
  const auto packed = run_process(test_support::bin_dir() / "PKZIP.EXE",
                                  {"-r", "-p", "ARC", "~VRN\\*.*"}, sandbox.path(), drive);
  ASSERT_EQ(packed.exit_code, 0) << packed.out << packed.err;
  const auto unzipped = run_process("/usr/bin/env", {"unzip", "-q", "ARC.ZIP", "-d", "CHECK"},
                                    sandbox.path());
  ASSERT_EQ(unzipped.exit_code, 0) << unzipped.out << unzipped.err;
  // Equality here also requires that PKZIP.EXE stores names without the ~VRN prefix and keeps the
  // empty folder and the empty file.
  EXPECT_EQ(snapshot(sandbox.path() / "CHECK"), snapshot(source()));
}

}  // namespace
}  // namespace lha_test
