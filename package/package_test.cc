// The Debian package, made by cpack from this build: unpacked into a
// scratch folder, its vornale converts an archive on its own, and lintian
// finds no error in it.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <string>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;

// Every file under `dir`, by its lower-case relative path, with its bytes:
// DOS names compare without regard to case.
std::map<std::string, std::string> files_of(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    // Folders are passed over, so an empty folder on one side only doesn't make two maps differ.
    if (!entry.is_regular_file()) continue;
    std::string name = entry.path().lexically_relative(dir).string();
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which bytes above 7Fh become where char is signed. "Photos/A.JPG" gets the key
    // "photos/a.jpg".
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    files[name] = test_support::read_file(entry.path());
  }
  return files;
}

// Builds the package afresh in out_ before the test body. A skip or a failed ASSERT in SetUp keeps
// the body from running, so the body can rely on deb_ naming a package.
class DebianPackage : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* tool : {"cpack", "dpkg-deb", "dpkg-shlibdeps"}) {
      if (!test_support::have_command(tool)) GTEST_SKIP() << "no " << tool;
    }
    const fs::path config = test_support::bin_dir().parent_path() / "CPackConfig.cmake";
    auto made = run_process("/usr/bin/cpack", {"-G", "DEB", "--config", config.string(), "-B",
                                               out_.path().string()},
                            out_.path(), {}, {}, 300);
    ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
    // Only the top level of out_ is searched, so a .deb deeper in cpack's working folders is not
    // picked up.
    for (const auto& entry : fs::directory_iterator(out_.path())) {
      if (entry.path().extension() == ".deb") deb_ = entry.path();
    }
    ASSERT_FALSE(deb_.empty()) << made.out;
  }

  TempDir out_;
  fs::path deb_;
};

TEST_F(DebianPackage, UnpackedItConvertsAnArchiveAndLintianFindsNoError) {
  // rfind with position 0 is a prefix test; what follows the version, such as the architecture, is
  // left open.
  EXPECT_EQ(deb_.filename().string().rfind("vornale_1.00_", 0), 0u) << deb_;
  TempDir root;
  // With -x the files are only unpacked: nothing is installed on the machine and no maintainer
  // script runs.
  ASSERT_EQ(run_process("/usr/bin/dpkg-deb", {"-x", deb_.string(), root.path().string()}, "/").exit_code, 0);
  for (const char* file : {"usr/bin/vornale", "usr/lib/vornale/COMMAND.COM", "usr/lib/vornale/LHA.EXE",
                           "usr/lib/vornale/PKZIP.EXE", "usr/share/man/man1/vornale.1.gz",
                           "usr/share/doc/vornale/README.md", "usr/share/doc/vornale/copyright",
                           "usr/share/doc/vornale/examples/convert_tree.sh"}) {
    EXPECT_TRUE(fs::exists(root.path() / file)) << file;
  }
  // The package's version is the one the program prints.
  auto version = run_process("/usr/bin/dpkg-deb", {"-f", deb_.string(), "Version"}, "/");
  auto printed = run_process(root.path() / "usr" / "bin" / "vornale", {"--version"}, "/");
  // Asked for a single field, dpkg-deb prints just its value and a newline, so "1.00\n" requires
  // the program to print "VORNALE 1.00\n", newline included.
  EXPECT_EQ("VORNALE " + version.out, printed.out);
  auto depends = run_process("/usr/bin/dpkg-deb", {"-f", deb_.string(), "Depends"}, "/");
  for (const char* library : {"liblhasa0", "libzip4", "libdeflate0", "libuchardet0"}) {
    // A substring search, so version bounds and longer package names such as "libzip4t64" also
    // pass.
    EXPECT_NE(depends.out.find(library), std::string::npos) << depends.out;
  }

  const fs::path archive = test_support::corpus_dir() / "lha213" / "lh5.lzh";
  VORNALE_REQUIRE_CORPUS(archive);
  TempDir drive;
  fs::copy_file(archive, drive.path() / "photos.lzh");
  // copy_file carries the permissions over, so a read-only corpus file would otherwise give a
  // read-only copy.
  fs::permissions(drive.path() / "photos.lzh", fs::perms::owner_write, fs::perm_options::add);
  // The upper-case pattern has to find the lower-case "photos.lzh".
  auto run = run_process(root.path() / "usr" / "bin" / "vornale", {"*.LZH"}, drive.path(),
                         {{"VORNALE_DRIVES", "C=" + drive.path().string()}, {"COMSPEC", ""}});
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  EXPECT_FALSE(fs::exists(drive.path() / "photos.lzh"));
  // The ZIP holds what lhasa extracts from the archive, byte for byte.
  if (test_support::have_command("unzip") && test_support::have_command("lhasa")) {
    TempDir from_zip, from_lzh;
    auto unzipped = run_process("/usr/bin/unzip", {"-q", (drive.path() / "photos.zip").string()},
                                from_zip.path());
    EXPECT_EQ(unzipped.exit_code, 0) << unzipped.out << unzipped.err;
    // Reads the corpus file, since the copy on the drive is gone by now.
    ASSERT_EQ(run_process("/usr/bin/lhasa", {"-xq", archive.string()}, from_lzh.path()).exit_code, 0);
    EXPECT_EQ(files_of(from_zip.path()), files_of(from_lzh.path()));
  }

  // GTEST_SKIP returns from the test, so the lintian part has to stay last; failures recorded
  // earlier still count.
  if (!test_support::have_command("lintian")) GTEST_SKIP() << "no lintian";
  auto lint = run_process("/usr/bin/lintian", {"--fail-on", "error", deb_.string()}, "/", {}, {}, 300);
  EXPECT_EQ(lint.exit_code, 0) << lint.out << lint.err;
  EXPECT_EQ(lint.out.find("E: "), std::string::npos) << lint.out;
}

}  // namespace
