/*
 * Runs the DOS view against a real directory tree made anew for each fixture test, and checks both
 * what a call returns and what it leaves on the host. The fixture builds the tree, maps two of its
 * folders as drives, creates the view on them and moves the process into the view's starting
 * folder. The tests then pass DOS paths to the view and look at the same files through
 * std::filesystem and POSIX calls, so that a wrong answer and a wrong side effect both show. The
 * process's working directory, the environment and the cache behind dos::directory_cache are
 * shared between tests, which is why the first two are put back afterwards. Within a test the
 * steps often build on each other, so their order matters.
 */
#include "dos/view.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dos/directory_cache.h"
#include "dos/host_directory.h"
#include "dos/host_directory_source.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;

// The view tests run outside any run: folders are named afresh.
dos::NoNameMemory no_names;

// The stream is a temporary, so the file is flushed and closed when the statement ends and the
// next line can already stat or open it. An existing file is replaced. The default content is one
// byte, which the size and content checks below count on.
void write_file(const fs::path& path, std::string_view bytes = "x") {
  std::ofstream(path, std::ios::binary) << bytes;
}

// A tree on drive C (and a small drive D), the view starting in C:\WORK.
class ViewTest : public ::testing::Test {
 protected:
  // A fatal failure in here skips the test body, but TearDown still runs.
  void SetUp() override {
    // Taken before anything that can fail, so that TearDown has a folder to go back to.
    saved_cwd_ = fs::current_path();
    top_ = temp_.path();
    c_ = top_ / "c";
    d_ = top_ / "d";
    // Both names matter: "long folder name" is too long for DOS and shows as LONGFO~1, while
    // "deep" fits and is only put in upper case.
    fs::create_directories(c_ / "work" / "long folder name" / "deep");
    fs::create_directories(c_ / "arc");
    fs::create_directories(d_ / "games");
    fs::create_directories(top_ / "outside");
    write_file(c_ / "arc" / "photos.lzh");
    write_file(c_ / "arc" / "long name.lzh");
    write_file(c_ / "arc" / "Notes.TXT");
    write_file(top_ / "outside" / "secret.txt");
    // This link leaves the drive: an operation that followed it would reach secret.txt, which
    // several tests check afterwards.
    fs::create_symlink(top_ / "outside", c_ / "arc" / "linkdir");
    // The other kind of link, to a plain file on the same drive: reading follows it, while writing
    // and path lookups beyond it are refused.
    fs::create_symlink(c_ / "arc" / "photos.lzh", c_ / "arc" / "pics.lzh");
    std::string problem;
    std::optional<dos::DriveMap> map =
        dos::DriveMap::parse("C=" + c_.string() + ";D=" + d_.string(), problem);
    ASSERT_TRUE(map) << problem;
    // The cache is handed in rather than made by the view, so views created this way with the same
    // cache share what it has read.
    dos::Result<dos::View> view = dos::View::create(*map, c_ / "work", dos::directory_cache(no_names));
    ASSERT_TRUE(view.ok());
    view_ = std::move(view.value);
    // The process starts where the view does, because the directory tests compare the view's
    // current directory with fs::current_path().
    fs::current_path(c_ / "work");
  }
  // The working directory belongs to the whole process: without this the next test would start
  // inside this test's tree.
  void TearDown() override {
    fs::current_path(saved_cwd_);
  }

  // For paths that must resolve. A failure is recorded but does not stop the test, as an ASSERT
  // cannot be used in a function that returns a value; the caller then compares whatever value the
  // result holds.
  dos::Location locate(std::string_view path) {
    dos::Result<dos::Location> location = view_.locate(path);
    EXPECT_TRUE(location.ok()) << path << ": " << dos::message(location.error);
    return location.value;
  }

  // Members are destroyed in reverse order, so the view goes before the directory it was made on.
  test_support::TempDir temp_;
  fs::path saved_cwd_, top_, c_, d_;
  dos::View view_;
};

// Each path is checked for three things at once: its full DOS form, the host path behind it, and
// whether that exists. A missing last name is no error here, as callers need the host path it
// would be created under.
TEST_F(ViewTest, ResolvesPathsThroughTheShortNames) {
  struct Case {
    const char* dos_path;
    const char* expected_dos;
    fs::path expected_host;
    bool exists;
  };
  // A missing name borrows from a neighbour with the same DOS stem: beside "long name.lzh",
  // LONGNA~1.ZIP becomes "long name.zip", and beside "Notes.TXT", NOTES.ZIP becomes "Notes.ZIP",
  // the extension following the neighbour's case. Without such a neighbour the upper-case DOS name
  // is used, as for NEW.TXT. ".." stops at the root, a trailing dot is dropped, and a device name
  // counts in any folder and with any extension, so con.txt is the null device.
  const Case cases[] = {
      {"\\arc\\photos.lzh", "C:\\ARC\\PHOTOS.LZH", c_ / "arc" / "photos.lzh", true},
      {"C:/ARC/LONGNA~1.LZH", "C:\\ARC\\LONGNA~1.LZH", c_ / "arc" / "long name.lzh", true},
      {"..\\arc\\long name.lzh", "C:\\ARC\\LONGNA~1.LZH", c_ / "arc" / "long name.lzh", true},
      {"..\\ARC\\LONGNA~1.ZIP", "C:\\ARC\\LONGNA~1.ZIP", c_ / "arc" / "long name.zip", false},
      {"\\ARC\\PHOTOS.ZIP", "C:\\ARC\\PHOTOS.ZIP", c_ / "arc" / "photos.zip", false},
      {"\\ARC\\NOTES.ZIP", "C:\\ARC\\NOTES.ZIP", c_ / "arc" / "Notes.ZIP", false},
      {"LONGFO~1\\DEEP\\..\\.", "C:\\WORK\\LONGFO~1", c_ / "work" / "long folder name", true},
      {"", "C:\\WORK", c_ / "work", true},
      {"C:", "C:\\WORK", c_ / "work", true},
      {"\\..\\..", "C:\\", c_, true},
      {"D:GAMES", "D:\\GAMES", d_ / "games", true},
      {"d:\\games\\new.txt", "D:\\GAMES\\NEW.TXT", d_ / "games" / "NEW.TXT", false},
      {"\\ARC\\VORNALE.", "C:\\ARC\\VORNALE", c_ / "arc" / "VORNALE", false},
      {"\\ARC\\NUL", "C:\\ARC\\NUL", "/dev/null", true},
      {"con.txt", "C:\\WORK\\CON.TXT", "/dev/null", true},
  };
  for (const Case& c : cases) {
    dos::Location location = locate(c.dos_path);
    EXPECT_EQ(location.dos_path, c.expected_dos) << c.dos_path;
    EXPECT_EQ(location.host_path, c.expected_host) << c.dos_path;
    EXPECT_EQ(location.exists, c.exists) << c.dos_path;
  }
}

// Tells a bad path from a bad name. A missing folder, or a file, link or device used as one, is
// path_not_found; a last component that can be no DOS name is bad_file_name. TOOLONGNAME has
// eleven characters where a stem may have eight, and is refused because no host file bears that
// exact name either. Wildcards belong to find, not to a lookup.
TEST_F(ViewTest, PathErrors) {
  const std::pair<const char*, dos::Error> cases[] = {
      {"\\NOPE\\FILE.TXT", dos::Error::path_not_found},
      {"\\ARC\\PHOTOS.LZH\\X", dos::Error::path_not_found},        // a file is no directory
      {"\\ARC\\LINKDIR\\SECRET.TXT", dos::Error::path_not_found},  // never through a link
      {"\\ARC\\PICS.LZH\\X", dos::Error::path_not_found},
      {"\\ARC\\LINKDIR\\", dos::Error::path_not_found},
      {"\\ARC\\PHOTOS.LZH\\", dos::Error::path_not_found},
      {"\\NUL\\X", dos::Error::path_not_found},
      {"E:\\X", dos::Error::invalid_drive},
      {"\\ARC\\A+B.TXT", dos::Error::bad_file_name},
      {"\\ARC\\*.LZH", dos::Error::bad_file_name},
      {"\\ARC\\TOOLONGNAME", dos::Error::bad_file_name},
  };
  for (const auto& [path, error] : cases) EXPECT_EQ(view_.locate(path).error, error) << path;
}

// Each drive remembers its own current directory, but the process follows only that of the current
// drive. The steps run on from one another, so moving one changes what the later ones expect.
TEST_F(ViewTest, ChangeDirectoryAndDrive) {
  EXPECT_EQ(view_.current_directory(), "C:\\WORK");
  EXPECT_EQ(view_.current_directory('D'), "D:\\");
  EXPECT_EQ(view_.change_directory("long folder name\\deep"), dos::Error::none);
  EXPECT_EQ(view_.current_directory(), "C:\\WORK\\LONGFO~1\\DEEP");
  EXPECT_EQ(fs::current_path(), c_ / "work" / "long folder name" / "deep");
  EXPECT_EQ(view_.change_directory("D:\\GAMES"), dos::Error::none);
  EXPECT_EQ(view_.current_directory('d'), "D:\\GAMES");
  EXPECT_EQ(fs::current_path(), c_ / "work" / "long folder name" / "deep");  // D is not current

  const std::pair<const char*, dos::Error> failures[] = {
      {"\\ARC\\PHOTOS.LZH", dos::Error::path_not_found},
      {"\\ARC\\LINKDIR", dos::Error::path_not_found},
      {"\\NOPE", dos::Error::path_not_found},
      {"E:\\", dos::Error::invalid_drive},
  };
  // A refused change must leave everything as it was, which the check after the loop confirms.
  for (const auto& [path, error] : failures) EXPECT_EQ(view_.change_directory(path), error) << path;
  EXPECT_EQ(view_.current_directory(), "C:\\WORK\\LONGFO~1\\DEEP");

  EXPECT_EQ(view_.change_drive('d'), dos::Error::none);
  EXPECT_EQ(view_.current_drive(), 'D');
  // The folder set for D while C was current takes effect on the process only now.
  EXPECT_EQ(fs::current_path(), d_ / "games");
  EXPECT_EQ(view_.locate("X.TXT").value.dos_path, "D:\\GAMES\\X.TXT");
  EXPECT_EQ(view_.change_drive('Q'), dos::Error::invalid_drive);

  // A current directory removed underneath: the drive's root.
  EXPECT_EQ(view_.change_directory("C:\\ARC"), dos::Error::none);
  // D is still the current drive, so C:\GONE is merely what C remembers and the process is not
  // inside it when it is removed. The loss comes to light when change_drive returns to C.
  fs::create_directories(c_ / "gone");
  EXPECT_EQ(view_.change_directory("C:\\GONE"), dos::Error::none);
  fs::remove(c_ / "gone");
  EXPECT_EQ(view_.change_drive('C'), dos::Error::none);
  EXPECT_EQ(view_.current_directory(), "C:\\");
  EXPECT_EQ(fs::current_path(), c_);

  // The way back, from a host folder to a DOS directory; a folder under no mapped root has no DOS
  // name and is refused.
  EXPECT_EQ(view_.follow_host_directory(c_ / "arc"), dos::Error::none);
  EXPECT_EQ(view_.current_directory(), "C:\\ARC");
  EXPECT_EQ(view_.host_current_directory(), c_ / "arc");
  EXPECT_EQ(view_.follow_host_directory(top_ / "outside"), dos::Error::invalid_drive);
}

TEST_F(ViewTest, ListsWithAttributesAndLinksAsFiles) {
  ::chmod((c_ / "arc" / "photos.lzh").c_str(), 0444);
  dos::Result<std::vector<dos::DirEntry>> entries = view_.list_directory(c_ / "arc");
  ASSERT_TRUE(entries.ok());
  std::vector<std::string> names;
  for (const dos::DirEntry& entry : entries.value) names.push_back(entry.dos_name);
  // The order is that of the host names compared byte by byte, not of the DOS names: "Notes.TXT"
  // comes first because a capital N sorts before the small letters. The indexes used below depend
  // on this order.
  EXPECT_EQ(names, (std::vector<std::string>{"NOTES.TXT", "LINKDIR", "LONGNA~1.LZH", "PHOTOS.LZH",
                                             "PICS.LZH"}));
  // A link to a folder is listed as a file, so that nothing descends into it.
  const dos::DirEntry& link_dir = entries.value[1];
  EXPECT_TRUE(link_dir.is_link);
  EXPECT_FALSE(link_dir.is_directory);
  const dos::DirEntry& photos = entries.value[3];
  EXPECT_TRUE(photos.read_only);
  EXPECT_EQ(photos.size, 1u);
  EXPECT_TRUE(entries.value[4].read_only);  // a link shows its target's attributes
  EXPECT_FALSE(entries.value[0].read_only);
}

TEST_F(ViewTest, FindMatchesDosNames) {
  fs::path dir;
  dos::Result<std::vector<dos::DirEntry>> found = view_.find("\\ARC\\*.LZH", &dir);
  ASSERT_TRUE(found.ok());
  EXPECT_EQ(dir, c_ / "arc");
  std::vector<std::string> names;
  // Host names are collected although the pattern is matched against DOS names: "long name.lzh" is
  // here because LONGNA~1.LZH fits *.LZH.
  for (const dos::DirEntry& entry : found.value) names.push_back(entry.host_name);
  EXPECT_EQ(names, (std::vector<std::string>{"long name.lzh", "photos.lzh", "pics.lzh"}));
  // Three files and two links.
  EXPECT_EQ(view_.find("\\ARC").value.size(), 5u);  // a directory lists whole
  EXPECT_EQ(view_.find("..\\ARC\\notes.txt").value.size(), 1u);
  // No match in an existing folder is an empty success, whereas a missing folder is an error.
  // delete_matching differs: it reports file_not_found when it meets no file.
  EXPECT_TRUE(view_.find("\\ARC\\*.ZIP").value.empty());
  EXPECT_EQ(view_.find("\\NOPE\\*.*").error, dos::Error::path_not_found);
  // Never into a link, even when it points at a directory.
  for (const char* through_link :
       {"\\ARC\\LINKDIR\\*.*", "\\ARC\\LINKDIR\\", "\\ARC\\PICS.LZH\\*.*"}) {
    // find and delete_matching must refuse alike: if only find did, a deletion could still reach
    // files outside the drive.
    EXPECT_EQ(view_.find(through_link).error, dos::Error::path_not_found) << through_link;
    EXPECT_EQ(view_.delete_matching(through_link), dos::Error::path_not_found) << through_link;
  }
  EXPECT_TRUE(fs::exists(top_ / "outside" / "secret.txt"));
}

TEST_F(ViewTest, DeleteMatching) {
  write_file(c_ / "arc" / "a.lzh");
  write_file(c_ / "arc" / "z.lzh");
  ::chmod((c_ / "arc" / "photos.lzh").c_str(), 0444);
  // Starts at a value no call would leave, so that the 0 below shows the count is reset even when
  // nothing matches.
  int deleted = -1;
  EXPECT_EQ(view_.delete_matching("\\ARC\\*.ZIP", &deleted), dos::Error::file_not_found);
  EXPECT_EQ(deleted, 0);
  // The listing does not call the link a directory, so it is not skipped, and unlinkat removes the
  // link rather than its target.
  EXPECT_EQ(view_.delete_matching("\\ARC\\LINKDIR", &deleted), dos::Error::none);  // the link only
  EXPECT_TRUE(fs::exists(top_ / "outside" / "secret.txt"));
  EXPECT_FALSE(fs::exists(fs::symlink_status(c_ / "arc" / "linkdir")));

  // Stops at the read-only file; files before it in the listing stay deleted.
  EXPECT_EQ(view_.delete_matching("\\ARC\\*.LZH", &deleted), dos::Error::access_denied);
  // In listing order a.lzh and "long name.lzh" go first, then photos.lzh is read-only and ends the
  // run; pics.lzh and z.lzh come after it and are never tried.
  EXPECT_EQ(deleted, 2);
  EXPECT_FALSE(fs::exists(c_ / "arc" / "a.lzh"));
  EXPECT_TRUE(fs::exists(c_ / "arc" / "photos.lzh"));
  EXPECT_TRUE(fs::exists(c_ / "arc" / "z.lzh"));

  EXPECT_EQ(view_.delete_matching("\\*.*"), dos::Error::file_not_found);  // directories only
  // Here find would list the folder's content. delete_matching instead looks up ARC as one name in
  // the root, finds a directory, skips it and has met no file.
  EXPECT_EQ(view_.delete_matching("\\ARC"), dos::Error::file_not_found);  // not its content
  EXPECT_TRUE(fs::exists(c_ / "arc" / "Notes.TXT"));

  EXPECT_EQ(view_.delete_file("\\ARC\\PHOTOS.LZH"), dos::Error::access_denied);
  // A directory is refused with the same error as a read-only file; only a missing name gives
  // file_not_found.
  EXPECT_EQ(view_.delete_file("\\ARC"), dos::Error::access_denied);
  EXPECT_EQ(view_.delete_file("\\ARC\\GONE.TXT"), dos::Error::file_not_found);
  EXPECT_EQ(view_.delete_file("\\ARC\\Z.LZH"), dos::Error::none);
  EXPECT_FALSE(fs::exists(c_ / "arc" / "z.lzh"));
}

// The files of a listing go as the listing described them, each refusal
// its own, the others deleted; a link goes itself (one to a folder too),
// never what it names.
TEST_F(ViewTest, DeleteListed) {
  write_file(c_ / "arc" / "a.lzh");
  write_file(c_ / "arc" / "gone.txt");
  ::chmod((c_ / "arc" / "photos.lzh").c_str(), 0444);
  dos::Result<std::vector<dos::DirEntry>> listed = view_.find("\\ARC\\*.*");
  ASSERT_TRUE(listed.ok());
  // The listing still holds this entry, so its unlink fails with ENOENT. As the folder itself is
  // there, that becomes file_not_found for this entry alone and the loop goes on.
  fs::remove(c_ / "arc" / "gone.txt");  // gone after the listing
  const std::vector<dos::Error> errors = view_.delete_listed("\\ARC\\", listed.value);
  ASSERT_EQ(errors.size(), listed.value.size());
  // `stays` is stated apart from the error because gone.txt fails and yet is not there afterwards.
  struct Case {
    const char* host_name;
    dos::Error error;
    bool stays;
  } cases[] = {{"a.lzh", dos::Error::none, false},          {"gone.txt", dos::Error::file_not_found, false},
               {"linkdir", dos::Error::none, false},         {"long name.lzh", dos::Error::none, false},
               {"Notes.TXT", dos::Error::none, false},       {"photos.lzh", dos::Error::access_denied, true},
               {"pics.lzh", dos::Error::access_denied, true}};  // a link to the read-only file
  for (const Case& c : cases) {
    // errors[i] belongs to files[i], so the position of the name in the listing is also the
    // position of its error. The assertion below keeps a name missing from the listing from
    // indexing past the end.
    std::size_t at = 0;
    while (at < listed.value.size() && listed.value[at].host_name != c.host_name) ++at;
    ASSERT_LT(at, listed.value.size()) << c.host_name;
    EXPECT_EQ(errors[at], c.error) << c.host_name;
    // symlink_status looks at the entry itself; following linkdir would tell about the folder
    // outside instead.
    EXPECT_EQ(fs::exists(fs::symlink_status(c_ / "arc" / c.host_name)), c.stays) << c.host_name;
  }
  EXPECT_TRUE(fs::exists(top_ / "outside" / "secret.txt"));
  // A folder that is not there refuses them all.
  const std::vector<dos::Error> none_there = view_.delete_listed("\\NOPE\\", listed.value);
  // The folder is resolved once, before the loop, and its error is given to each entry without
  // trying any deletion.
  for (dos::Error error : none_there) EXPECT_EQ(error, dos::Error::path_not_found);
}

// Directories never count, whether they come before a file or alone.
TEST_F(ViewTest, FileMatching) {
  // Its name sorts after "arc" and "work", so a search that stopped at the first match would meet
  // a directory and miss it.
  write_file(c_ / "zz.txt");
  // LINKDIR counts as a file because links are listed as such, while C:\WORK holds only a
  // directory and so has no match.
  struct Case {
    fs::path dir;
    const char* pattern;
    bool found;
  } cases[] = {{c_, "*.*", true},          {c_, "W*.*", false},        {c_, "ZZ.TXT", true},
               {c_, "NONE.*", false},      {c_ / "arc", "*.LZH", true}, {c_ / "arc", "LINKDIR", true},
               {c_ / "work", "*.*", false}};
  for (const Case& c : cases) {
    dos::Result<bool> found = view_.file_matching(c.dir, c.pattern);
    ASSERT_TRUE(found.ok()) << c.pattern;
    EXPECT_EQ(found.value, c.found) << c.dir << " " << c.pattern;
  }
  // A missing folder is an error, not a plain false, so a caller can tell it from an empty one.
  EXPECT_EQ(view_.file_matching(c_ / "nope", "*.*").error, dos::Error::path_not_found);
}

// Only the very file, as it was, and only one that may be deleted.
TEST_F(ViewTest, DeleteFileIfSame) {
  // Builds the two identities delete_file_if_same compares: `own` describes the directory entry
  // itself, a link included, and otherwise the file reached through it. For a plain file both are
  // the same, so one value serves for both arguments.
  const auto identity = [](const fs::path& path, bool own) {
    struct stat info {};
    EXPECT_EQ(own ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info), 0) << path;
    return dos::identity_of(info);
  };
  const fs::path arc = c_ / "arc";
  write_file(arc / "a.lzh", "a");
  write_file(arc / "b.lzh", "b");
  write_file(arc / "ro.lzh", "r");
  const dos::FileIdentity a = identity(arc / "a.lzh", true);
  const dos::FileIdentity b = identity(arc / "b.lzh", true);
  // Taken before the chmod below. That does no harm, since write permission is checked before the
  // identities are compared, so the answer is access_denied either way.
  const dos::FileIdentity ro = identity(arc / "ro.lzh", true);
  // For a link the pair differs: the link's own identity, and that of photos.lzh behind it. Both
  // must match before the link is removed.
  const dos::FileIdentity pics_own = identity(arc / "pics.lzh", true);
  const dos::FileIdentity photos = identity(arc / "photos.lzh", false);
  ::chmod((arc / "ro.lzh").c_str(), 0444);
  // An error of none with `deleted` false means the name now stands for something else, which is
  // an answer and not a failure. The rows run in order on one tree: A.LZH must survive the first,
  // given b's identity, to be deleted by the last, given its own.
  struct Case {
    const char* dos_path;
    dos::FileIdentity entry, contents;
    dos::Error error;
    bool deleted;
    fs::path stays;  // what must still be there afterwards
  } cases[] = {
      {"\\ARC\\A.LZH", b, b, dos::Error::none, false, arc / "a.lzh"},          // another file
      {"\\ARC\\RO.LZH", ro, ro, dos::Error::access_denied, false, arc / "ro.lzh"},
      {"\\ARC\\LINKDIR", a, a, dos::Error::none, false, arc / "linkdir"},      // a link, not the file
      {"\\ARC\\PICS.LZH", pics_own, photos, dos::Error::none, true, arc / "photos.lzh"},  // the link goes
      {"\\WORK", a, a, dos::Error::access_denied, false, c_ / "work"},
      {"\\ARC\\NUL", a, a, dos::Error::access_denied, false, arc},
      {"\\ARC\\GONE.LZH", a, a, dos::Error::file_not_found, false, arc},
      {"\\ARC\\A.LZH", a, a, dos::Error::none, true, arc / "b.lzh"},
  };
  for (const Case& c : cases) {
    dos::Result<bool> deleted = view_.delete_file_if_same(c.dos_path, c.entry, c.contents);
    EXPECT_EQ(deleted.error, c.error) << c.dos_path;
    // The value means something only when there is no error.
    if (deleted.ok()) EXPECT_EQ(deleted.value, c.deleted) << c.dos_path;
    EXPECT_TRUE(fs::exists(fs::symlink_status(c.stays))) << c.dos_path;
  }
  EXPECT_FALSE(fs::exists(arc / "a.lzh"));
  // photos.lzh is still there, so only a look at the entry itself can show that the link is gone.
  EXPECT_FALSE(fs::exists(fs::symlink_status(arc / "pics.lzh")));
}

TEST_F(ViewTest, MakeAndRemoveDirectories) {
  // A bare name goes into the current directory, here C:\WORK.
  EXPECT_EQ(view_.make_directory("~VRN"), dos::Error::none);
  EXPECT_TRUE(fs::is_directory(c_ / "work" / "~VRN"));
  // The name is taken whatever its case, although the host would accept both side by side.
  EXPECT_EQ(view_.make_directory("~vrn"), dos::Error::already_exists);
  EXPECT_EQ(view_.make_directory("\\ARC\\PHOTOS.LZH"), dos::Error::already_exists);
  EXPECT_EQ(view_.make_directory("\\NOPE\\X"), dos::Error::path_not_found);

  write_file(c_ / "work" / "~VRN" / "VORNALE");
  EXPECT_EQ(view_.remove_directory("~VRN"), dos::Error::directory_not_empty);
  fs::remove(c_ / "work" / "~VRN" / "VORNALE");
  // Refused before the host is asked, as would be any directory that holds a drive's current one.
  EXPECT_EQ(view_.remove_directory("\\WORK"), dos::Error::access_denied);  // current directory
  EXPECT_EQ(view_.remove_directory("\\ARC\\LINKDIR"), dos::Error::path_not_found);
  // Anything that is not a real folder is a missing path here, not access_denied as in
  // delete_file.
  EXPECT_EQ(view_.remove_directory("\\ARC\\PHOTOS.LZH"), dos::Error::path_not_found);
  EXPECT_EQ(view_.remove_directory("NOPE"), dos::Error::path_not_found);
  EXPECT_EQ(view_.remove_directory("NUL"), dos::Error::path_not_found);  // a device, not its folder
  EXPECT_EQ(view_.remove_directory("~VRN\\NUL"), dos::Error::path_not_found);
  EXPECT_TRUE(fs::exists(c_ / "work" / "~VRN"));
  EXPECT_EQ(view_.remove_directory("~VRN"), dos::Error::none);
  EXPECT_FALSE(fs::exists(c_ / "work" / "~VRN"));

  // A folder known by name but replaced on the host by an empty folder's
  // link: the link is no folder to remove, and what it names stays.
  EXPECT_EQ(view_.make_directory("GONE"), dos::Error::none);
  // Keeps the host path the view gave the new folder, so the swap below happens at exactly that
  // place.
  const dos::Location gone = view_.locate("GONE").value;
  ASSERT_TRUE(gone.is_directory);
  // The folder is replaced through std::filesystem, without telling the view. remove_directory
  // therefore has to look at the entry again without following it, and the link it finds there is
  // refused.
  ASSERT_TRUE(fs::remove(gone.host_path));
  fs::create_directory(top_ / "outside" / "empty");
  fs::create_directory_symlink(top_ / "outside" / "empty", gone.host_path);
  EXPECT_EQ(view_.remove_directory("GONE"), dos::Error::path_not_found);
  EXPECT_TRUE(fs::is_symlink(gone.host_path));
  EXPECT_TRUE(fs::is_directory(top_ / "outside" / "empty"));
}

TEST_F(ViewTest, OpensFiles) {
  dos::Result<int> out = view_.open_for_writing("\\ARC\\LONGNA~1.ZIP");
  ASSERT_TRUE(out.ok());
  // Without this flag a program started later would inherit the open file.
  EXPECT_NE(::fcntl(out.value, F_GETFD) & FD_CLOEXEC, 0);
  ::close(out.value);
  EXPECT_TRUE(fs::exists(c_ / "arc" / "long name.zip"));
  // The creation tells the cache that the folder has changed, so the lookup finds the new file
  // under the same DOS name it was created with.
  EXPECT_EQ(view_.locate("\\ARC\\LONGNA~1.ZIP").value.exists, true);

  ::chmod((c_ / "arc" / "photos.lzh").c_str(), 0444);
  const std::pair<const char*, dos::Error> write_failures[] = {
      {"\\ARC\\PHOTOS.LZH", dos::Error::access_denied},
      {"\\ARC", dos::Error::access_denied},
      {"\\NOPE\\X.TXT", dos::Error::path_not_found},
  };
  for (const auto& [path, error] : write_failures) {
    EXPECT_EQ(view_.open_for_writing(path).error, error) << path;
  }
  EXPECT_EQ(view_.open_for_reading("\\ARC\\GONE.TXT").error, dos::Error::file_not_found);
  // The host lets a directory be opened for reading; it is the fstat after the opening that turns
  // it away.
  EXPECT_EQ(view_.open_for_reading("\\ARC").error, dos::Error::access_denied);

  dos::Result<int> link = view_.open_for_reading("\\ARC\\PICS.LZH");  // reads the target
  ASSERT_TRUE(link.ok());
  char byte = 0;
  EXPECT_EQ(::read(link.value, &byte, 1), 1);
  EXPECT_EQ(byte, 'x');
  ::close(link.value);

  // The target does not exist, so a creating open that followed the link would make a file outside
  // the drive. made.txt must therefore still be missing after the refusal.
  fs::create_symlink(top_ / "outside" / "made.txt", c_ / "arc" / "dangling.txt");
  EXPECT_EQ(view_.open_for_writing("\\ARC\\DANGLING.TXT").error, dos::Error::access_denied);
  EXPECT_FALSE(fs::exists(top_ / "outside" / "made.txt"));

  // For a device the create and truncate flags are dropped and /dev/null is opened, which takes
  // all three bytes and keeps none.
  dos::Result<int> null = view_.open_for_writing("NUL");
  ASSERT_TRUE(null.ok());
  EXPECT_EQ(::write(null.value, "abc", 3), 3);
  ::close(null.value);
}

// An opening gives the host path it opened: the one a lookup of the DOS
// path gives after it, a link's own path, the null device for NUL.
TEST_F(ViewTest, AnOpeningNamesTheHostPathItOpened) {
  enum How { reading, writing, creating };
  struct Case {
    How how;
    const char* dos_path;
    fs::path host;
  };
  // TOP.TXT covers a name directly in the drive's root, which is opened by its whole path rather
  // than through an opened parent folder.
  const Case cases[] = {
      {writing, "\\ARC\\LONGNA~1.ZIP", c_ / "arc" / "long name.zip"},
      {creating, "\\ARC\\NEW.TXT", c_ / "arc" / "NEW.TXT"},
      {writing, "\\TOP.TXT", c_ / "TOP.TXT"},
      {reading, "\\ARC\\PICS.LZH", c_ / "arc" / "pics.lzh"},
      {reading, "..\\ARC\\NOTES.TXT", c_ / "arc" / "Notes.TXT"},
      {writing, "NUL", "/dev/null"},
  };
  for (const Case& c : cases) {
    fs::path host;
    dos::Result<int> fd = c.how == reading   ? view_.open_for_reading(c.dos_path, &host)
                          : c.how == writing ? view_.open_for_writing(c.dos_path, &host)
                                             : view_.create_new(c.dos_path, &host);
    ASSERT_TRUE(fd.ok()) << c.dos_path;
    ::close(fd.value);
    EXPECT_EQ(host, c.host) << c.dos_path;
    // The lookup comes after the opening, so a name that was missing now exists. It must still
    // lead to the same host path, or a program could not find again what it has just written.
    EXPECT_EQ(host, locate(c.dos_path).host_path) << c.dos_path;
  }
}

// A link is never written through, to a file or a folder, resolving or
// dangling; the files behind stay as they were.
TEST_F(ViewTest, WritesNeverGoThroughALink) {
  fs::create_symlink(top_ / "outside" / "made.txt", c_ / "arc" / "dangling.txt");
  for (const char* link : {"\\ARC\\PICS.LZH", "\\ARC\\LINKDIR", "\\ARC\\DANGLING.TXT"}) {
    EXPECT_EQ(view_.open_for_writing(link).error, dos::Error::access_denied) << link;
    EXPECT_EQ(view_.open_for_appending(link).error, dos::Error::access_denied) << link;
    // To create_new a link is a name already taken, even a dangling one, so the error differs from
    // that of the two openings above.
    EXPECT_EQ(view_.create_new(link).error, dos::Error::already_exists) << link;
  }
  // open_for_writing truncates, so a write that went through pics.lzh would have left this file
  // empty.
  EXPECT_EQ(test_support::read_file(c_ / "arc" / "photos.lzh"), "x");
  EXPECT_EQ(test_support::read_file(top_ / "outside" / "secret.txt"), "x");
  EXPECT_FALSE(fs::exists(top_ / "outside" / "made.txt"));
}

// The folder an operation acts in is reached without a link on the way
// below the root, whatever the view saw: a folder since swapped for a link
// is a missing path, and the root itself is taken as it is.
TEST_F(ViewTest, TheFolderActedInIsReachedThroughNoLink) {
  // With this folder the path arc/linkdir/sub really exists for anyone who follows the link, so
  // its refusal below is due to the link and not to a missing folder.
  fs::create_directories(top_ / "outside" / "sub");
  fs::create_directory_symlink(c_, top_ / "c-link");
  // The last component is the name to act on and need not exist; only those before it are opened.
  // For {"arc", "x"} the folder is thus arc.
  struct Case {
    fs::path root;
    std::vector<std::string> components;
    std::optional<fs::path> folder;  // the folder opened, when one is
  } cases[] = {
      {c_, {"work", "long folder name", "deep", "x"}, c_ / "work" / "long folder name" / "deep"},
      {c_, {"arc", "x"}, c_ / "arc"},
      {c_, {"x"}, c_},
      {top_ / "c-link", {"arc", "x"}, c_ / "arc"},
      {top_ / "c-link", {"x"}, c_},
      {c_, {"arc", "linkdir", "x"}, std::nullopt},
      {c_, {"arc", "linkdir", "sub", "x"}, std::nullopt},
      {c_, {"arc", "missing", "x"}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.components.size());
    dos::Result<dos::ParentDirectory> parent = dos::ParentDirectory::open(c.root, c.components);
    ASSERT_EQ(parent.ok(), c.folder.has_value());
    if (!parent.ok()) {
      EXPECT_EQ(parent.error, dos::Error::path_not_found);
      continue;
    }
    // The name as the folder's descriptor takes it (a whole path in the root).
    EXPECT_EQ(parent.value.name(), parent.value.sibling("x"));
    EXPECT_EQ(fs::path(parent.value.name()).filename(), "x");
    struct stat opened {}, expected {};
    // Asking for "." in the way siblings are named reaches the folder itself, also in a drive's
    // root. Equal inode numbers then show that it is the expected one, whatever path led there.
    ASSERT_EQ(::fstatat(parent.value.fd(), parent.value.sibling(".").c_str(), &opened, 0), 0);
    ASSERT_EQ(::stat(c.folder->c_str(), &expected), 0);
    EXPECT_EQ(opened.st_ino, expected.st_ino);
  }
}

// A name that is taken must be refused without touching the file behind it, so the contents are
// read again after the refusals.
TEST_F(ViewTest, CreatesOnlyNewFiles) {
  dos::Result<int> made = view_.create_new("\\ARC\\NEW.TXT");
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(::write(made.value, "ab", 2), 2);
  ::close(made.value);
  EXPECT_EQ(test_support::read_file(c_ / "arc" / "NEW.TXT"), "ab");
  // NUL exists everywhere but is no file that could be in the way, hence access_denied instead of
  // already_exists.
  const std::pair<const char*, dos::Error> refused[] = {
      {"\\ARC\\NEW.TXT", dos::Error::already_exists},
      {"\\ARC\\notes.txt", dos::Error::already_exists},  // any case
      {"\\ARC", dos::Error::already_exists},
      {"\\NOPE\\X.TXT", dos::Error::path_not_found},
      {"NUL", dos::Error::access_denied},
  };
  for (const auto& [path, error] : refused) EXPECT_EQ(view_.create_new(path).error, error) << path;
  EXPECT_EQ(test_support::read_file(c_ / "arc" / "NEW.TXT"), "ab");
  EXPECT_EQ(test_support::read_file(c_ / "arc" / "Notes.TXT"), "x");
}

// Covers the order of the checks too: a missing source is reported before the new name is judged,
// and a bad new name before any conflict is looked for.
TEST_F(ViewTest, RenameKeepsTheLongStem) {
  EXPECT_EQ(view_.rename("\\ARC\\LONGNA~1.LZH", "LONGNA~1.OLD"), dos::Error::none);
  EXPECT_TRUE(fs::exists(c_ / "arc" / "long name.old"));
  // The new name is compared as a DOS name, so "notes.txt" collides with Notes.TXT although the
  // host tells them apart.
  EXPECT_EQ(view_.rename("\\ARC\\PHOTOS.LZH", "notes.txt"), dos::Error::already_exists);
  EXPECT_EQ(view_.rename("\\ARC\\GONE.LZH", "X.LZH"), dos::Error::file_not_found);
  EXPECT_EQ(view_.rename("\\ARC\\PHOTOS.LZH", "A+B"), dos::Error::bad_file_name);
  // No neighbour has this stem, so the host name is the DOS name as it stands.
  EXPECT_EQ(view_.rename("\\ARC\\PHOTOS.LZH", "PICTURES.LZH"), dos::Error::none);
  EXPECT_TRUE(fs::exists(c_ / "arc" / "PICTURES.LZH"));
}

TEST_F(ViewTest, DriveFacts) {
  EXPECT_EQ(view_.volume_label('C'), "");
  EXPECT_EQ(view_.volume_serial('C'), view_.volume_serial('c'));
  // The two roots differ only in their last letter. The hash is therefore equal up to that byte,
  // differs after the XOR, and stays different because multiplying by an odd number modulo 2^32
  // maps no two values to one.
  EXPECT_NE(view_.volume_serial('C'), view_.volume_serial('D'));
  // 0 is also the answer when the drive is unknown or the host call fails, so a positive number
  // shows that the query worked. It takes a host disk with some space left.
  EXPECT_GT(view_.bytes_free('C'), 0u);
}

// A view and its copies read folders through the cache the view was made
// with; another cache (another thread's) is never touched.
TEST_F(ViewTest, ReadsFoldersThroughTheCacheItIsGiven) {
  // Declared before the cache built on it, and so destroyed after it.
  std::unique_ptr<dos::DirectorySource> host = dos::make_host_directory_source();
  dos::DirectoryCache own(*host, no_names);
  dos::Result<dos::View> made = dos::View::create(view_.drives(), c_ / "work", own);
  ASSERT_TRUE(made.ok());
  const dos::View copy = made.value;
  // Read after the view is made and before any lookup, so that a read caused by the copy would
  // show in the comparison at the end.
  const std::size_t thread_reads = dos::directory_cache(no_names).reads();
  EXPECT_EQ(copy.locate("\\ARC\\PHOTOS.LZH").value.dos_path, "C:\\ARC\\PHOTOS.LZH");
  EXPECT_EQ(copy.current_directory(), "C:\\WORK");
  EXPECT_GT(own.reads(), 0u);
  EXPECT_EQ(dos::directory_cache(no_names).reads(), thread_reads);
}

// Needs no fixture: /proc and /tmp are there on a usual Linux host, and neither holds the other.
TEST(ViewCreate, WorkingDirectoryOutsideEveryDrive) {
  std::string problem;
  std::optional<dos::DriveMap> map = dos::DriveMap::parse("C=/proc", problem);
  ASSERT_TRUE(map) << problem;
  EXPECT_EQ(dos::View::create(*map, "/tmp", dos::directory_cache(no_names)).error, dos::Error::invalid_drive);
}

}  // namespace

namespace {

TEST_F(ViewTest, FromEnvironmentExplainsWhatIsWrong) {
  const char* saved = ::getenv("VORNALE_DRIVES");
  // Copied because setenv below may make the pointer from getenv invalid. Afterwards `saved` is
  // only tested for null, never read through.
  std::string saved_value = saved ? saved : "";

  ::setenv("VORNALE_DRIVES", ("C=" + c_.string() + ";D=" + (top_ / "nope").string()).c_str(), 1);
  std::string problem;
  EXPECT_FALSE(dos::View::from_environment(dos::directory_cache(no_names), problem));
  EXPECT_EQ(problem, "VORNALE_DRIVES: D=" + (top_ / "nope").string() + ": no such folder");

  ::setenv("VORNALE_DRIVES", ("C=" + c_.string()).c_str(), 1);
  // Part of the test's tree, but beside the mapped folder and not below it, so no drive covers it.
  // TearDown moves the process out again.
  fs::current_path(top_ / "outside");
  EXPECT_FALSE(dos::View::from_environment(dos::directory_cache(no_names), problem));
  EXPECT_EQ(problem, "the working directory " + (top_ / "outside").string() +
                         " is on no drive of VORNALE_DRIVES (C=" + c_.string() + ")");

  fs::current_path(c_ / "arc");
  std::optional<dos::View> view = dos::View::from_environment(dos::directory_cache(no_names), problem);
  ASSERT_TRUE(view);
  EXPECT_EQ(view->current_directory(), "C:\\ARC");

  // An unset variable and an empty one are different things, so it is removed again if it was not
  // set before.
  if (saved)
    ::setenv("VORNALE_DRIVES", saved_value.c_str(), 1);
  else
    ::unsetenv("VORNALE_DRIVES");
}

}  // namespace
