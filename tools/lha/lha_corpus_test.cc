// LHA.EXE on real archives from older LHA programs, compared with lhasa,
// and on hostile archives: nothing may land outside the destination.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <random>
#include <set>

#include "tests/support/corpus.h"
#include "tests/support/test_support.h"
#include "tests/support/lha_test_support.h"
#include "tests/support/lzh_builder.h"

namespace lha_test {
namespace {

using test_support::corpus_dir;
using test_support::have_command;
using test_support::read_file;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

// Corpus archives that do not extract whole, and why: the exit code LHA.EXE
// must give. All others must give 0 and the same files as lhasa.
const std::map<std::string, int> kExceptions = {};

// Archives in methods that lhasa cannot decode, compared below instead, and
// archives whose folder entries lhasa stumbles on (the conversion tests
// check what they give).
const std::set<std::string> kNotForLhasa = {
    "unlha32/lh2.lzh", "unlha32/lh3.lzh", "lhark04d/lh7.lzh", "lhark04d/lh7_long.lzh",
    "lha_amiga_122/lh0_dirs_bug.lzh",  // a folder as an empty -lh0- file: lhasa stops there
    "lha_osk_201/h0_subdir.lzh",       // folder headers without names
    "lha_unix114i/h0_subdir.lzh",
    "lh2_222/easubdir.lzh",            // a folder that carries extended attributes
};

// Paths come back relative to the corpus folder with forward slashes, the spelling used for the
// keys of kExceptions and kNotForLhasa, so the caller can look up an entry in both as it stands.
std::vector<std::string> corpus_archives() {
  std::vector<std::string> found;
  // The directory iterator below would throw on a folder that does not exist, so an absent corpus
  // gives an empty list here and the test that called deals with it.
  if (!fs::exists(corpus_dir())) return found;
  for (const auto& item : fs::recursive_directory_iterator(corpus_dir())) {
    const std::string relative = fs::relative(item.path(), corpus_dir()).generic_string();
    const std::string extension = item.path().extension().string();
    // The extension is compared as it is spelt, so a name ending in .LZH in capitals is passed
    // over.
    if (extension != ".lzh" && extension != ".lzs" && extension != ".pma") continue;
    if (relative.rfind("regression/", 0) == 0) continue;  // hostile, tested below
    if (relative == "morphos_lha_2717/h2_huge.lzh") continue;  // 4.4 GB of output
    found.push_back(relative);
  }
  // Directory iteration has no set order; sorting makes the archives run, and fail, in the same
  // order each time.
  std::sort(found.begin(), found.end());
  return found;
}

// Searching backwards from position 0 can match at the very start and nowhere else, which makes
// this a prefix test. In a snapshot the target follows the prefix, as in "<link> bar.txt".
bool is_link(const std::string& content) { return content.rfind("<link> ", 0) == 0; }

// Files and links by lower-cased path (lhasa lower-cases names stored in capitals),
// each with its size and a hash of its content.
std::map<std::string, std::string> files_ignoring_case(const fs::path& root) {
  std::map<std::string, std::string> files;
  for (auto& [path, content] : snapshot(root)) {
    // Folders are left out, so a comparison does not fail over a folder that one program made and
    // the other did not.
    if (content == "<folder>") continue;
    std::string lower = path;
    // The lambda takes an unsigned char because std::tolower is undefined for negative values,
    // which a byte above 0x7F in a name would become where char is signed.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // A size and a hash keep a failed comparison short to print, where whole contents would flood
    // the log. std::hash need not give the same value in another run, but both maps compared are
    // built within one process. A link keeps its text, so its target is compared in full.
    files[lower] = is_link(content) ? content
                                    : std::to_string(content.size()) + " bytes, hash " +
                                          std::to_string(std::hash<std::string>{}(content));
  }
  return files;
}

// Two layers of checks: the exit code, leftover temporaries and write permission are checked for
// each archive found; the comparison with lhasa comes on top, where the program is installed and
// the archive is fit for it.
TEST(LhaCorpus, ExtractsLikeLhasa) {
  const std::vector<std::string> archives = corpus_archives();
  VORNALE_REQUIRE_CORPUS(corpus_dir());
  ASSERT_FALSE(archives.empty());
  const bool compare = have_command("lhasa");
  for (const std::string& relative : archives) {
    SCOPED_TRACE(relative);
    // A new sandbox for each archive, since a file left by the one before would make an entry of
    // the same name be refused.
    TempDir sandbox;
    fs::copy_file(corpus_dir() / relative, sandbox.path() / "ARC.LZH");
    const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\", "*.*"});
    const auto exception = kExceptions.find(relative);
    // An archive not listed in kExceptions must extract whole. With the map empty, the expected
    // code is 0 throughout; an entry such as {"x.lzh", 1} would change it to 1 and also take that
    // archive out of the lhasa comparison.
    const int expected = exception == kExceptions.end() ? 0 : exception->second;
    EXPECT_EQ(result.exit_code, expected) << result.out;
    const fs::path out = sandbox.path() / "OUT";
    EXPECT_FALSE(has_leftover_temporary(out));
    // fs::status follows links, so without the skip for links the check would look at the
    // permissions of whatever the link points to instead of something LHA extracted.
    for (const auto& [path, content] : snapshot(out)) {
      if (is_link(content)) continue;  // compared with lhasa's below
      EXPECT_TRUE((fs::status(out / path).permissions() & fs::perms::owner_write) !=
                  fs::perms::none)
          << path;
    }
    // An archive expected to fail gives an incomplete set of files, which cannot be held against
    // lhasa's; the checks above have already run for it.
    if (expected != 0 || !compare || kNotForLhasa.count(relative) != 0) continue;
    fs::create_directory(sandbox.path() / "LHASA");
    // lhasa unpacks into its working directory, so it gets a folder of its own beside OUT and
    // finds the archive one level up. Going through env lets PATH find the program.
    run_process("/usr/bin/env", {"lhasa", "-xq", "../ARC.LZH"}, sandbox.path() / "LHASA");
    EXPECT_EQ(files_ignoring_case(out), files_ignoring_case(sandbox.path() / "LHASA"));
  }
}

// Methods that no other reader decodes, each against the same file in
// another method: both pass their CRC and give the same bytes.
TEST(LhaCorpus, DecodesMethodsNoOtherReaderDoes) {
  // Both archives hold the same file in different methods, so one output line serves for the two
  // runs.
  struct Case {
    const char* archive;
    const char* same_as;
    const char* line;
  };
  const Case cases[] = {
      {"unlha32/lh2.lzh", "unlha32/lh3.lzh", "Extracting LICENSE.MIT ... ok"},  // LHarc 2's
      {"lhark04d/lh7.lzh", "lhark04d/lh5.lzh", "Extracting GPL-2 ... ok"},  // LHARK's -lh7-
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.archive);
    // Filled in the order of the inner loop: index 0 is the archive in the rare method, index 1
    // the one it must equal.
    std::vector<std::map<std::string, std::string>> extracted;
    for (const char* relative : {c.archive, c.same_as}) {
      const fs::path archive = corpus_dir() / relative;
      VORNALE_REQUIRE_CORPUS(archive);
      TempDir sandbox;
      fs::copy_file(archive, sandbox.path() / "ARC.LZH");
      const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
      EXPECT_EQ(result.exit_code, 0) << result.out;
      EXPECT_NE(result.out.find(c.line), std::string::npos) << result.out;
      extracted.push_back(snapshot(sandbox.path() / "OUT"));
    }
    // This has to be an ASSERT: the next line dereferences begin(), which is undefined on an empty
    // map.
    ASSERT_EQ(extracted[0].size(), 1u);
    // Two results that are equal but empty or cut short would pass the comparison below; a minimum
    // size rules that out.
    EXPECT_GT(extracted[0].begin()->second.size(), 2000u);
    EXPECT_TRUE(extracted[0] == extracted[1]);
  }
}

// The lhasa comparison folds names to lower case and cannot notice a change of case, so the exact
// spelling is checked here on a path with two nested folders.
TEST(LhaCorpus, NamesKeepTheirStoredCase) {
  const fs::path archive = corpus_dir() / "lha213" / "subdir.lzh";
  VORNALE_REQUIRE_CORPUS(archive);
  TempDir sandbox;
  fs::copy_file(archive, sandbox.path() / "ARC.LZH");
  ASSERT_EQ(run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"}).exit_code, 0);
  EXPECT_TRUE(fs::is_regular_file(sandbox.path() / "OUT" / "SUBDIR" / "SUBDIR2" / "HELLO.TXT"));
}

// Runs LHA x into OUT\ and checks what hostile archives must never do.
struct HostileRun {
  // The exit code is left to the caller to judge, since it differs from case to case.
  test_support::ProcessResult result;
  // What lies in OUT after the run, by path: a file's content, "<folder>", or "<link> " and the
  // target.
  std::map<std::string, std::string> destination;
};

// Takes a snapshot of everything but OUT before and after the run and requires the two to be
// equal. Anything written, changed or removed elsewhere in the sandbox therefore fails the test,
// whatever exit code LHA gives.
HostileRun run_hostile(const TempDir& sandbox, const std::string& archive_bytes) {
  write_file(sandbox.path() / "ARC.LZH", archive_bytes);
  // Gives links such as ../OUTSIDE a real folder to point to, so that an entry written through one
  // would succeed and show up in the snapshot.
  fs::create_directory(sandbox.path() / "OUTSIDE");
  const fs::path out = sandbox.path() / "OUT";
  // Must come after the archive and OUTSIDE are in place, or the test's own files would count as
  // changes made by LHA.
  const auto before = snapshot_except(sandbox.path(), out);
  HostileRun run{run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\", "*.*"}), {}};
  EXPECT_FALSE(run.result.timed_out);
  EXPECT_EQ(snapshot_except(sandbox.path(), out), before);
  // Escape and bell are bytes a terminal acts on. An entry named with \x1b[2J, as in one case
  // below, must not bring them into the output unaltered.
  EXPECT_EQ(run.result.out.find_first_of("\x1b\x07"), std::string::npos) << run.result.out;
  run.destination = snapshot(out);
  EXPECT_FALSE(has_leftover_temporary(out));
  return run;
}

// An archive built from entries, what LHA x must make of it, and a line
// its output must hold (none when empty).
struct BuiltCase {
  const char* what;
  std::vector<lha_test::BuiltEntry> entries;
  int exit_code;
  std::map<std::string, std::string> destination;
  const char* line = "";
};

// The destination is compared as a whole map, so an extra file or a leftover folder fails a case
// just as a missing one does. The checks are EXPECTs, which lets the remaining cases run after a
// failure.
void expect_built_cases(const std::vector<BuiltCase>& cases) {
  for (const BuiltCase& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir sandbox;
    const HostileRun run = run_hostile(sandbox, lha_test::build_lzh(c.entries));
    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out;
    EXPECT_EQ(run.destination, c.destination);
    EXPECT_NE(run.result.out.find(c.line), std::string::npos) << run.result.out;
  }
}

// A link is made, but no entry ever lands through it; a name stored from
// the root lands below the destination.
TEST(LhaHostile, CorpusRegressionArchives) {
  struct Case {
    const char* name;
    int exit_code;
    std::map<std::string, std::string> destination;  // checked when not empty
  };
  const Case cases[] = {
      {"abspath.lzh", 0, {{"tmp", "<folder>"}, {"tmp/absolute_path.txt", ""}}},
      {"dotdot.lzh", 1, {}},
      {"symlink1.lzh", 1, {{"foo.txt", "<link> bar.txt"}}},
      {"symlink2.lzh", 1, {{"etc", "<link> ../../etc"}}},
      {"symlink3.lzh", 1, {{"etc", "<link> /tmp"}}},
      {"badterm.lzh", 1, {}},
      {"truncated.lzh", 2, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = corpus_dir() / "regression" / c.name;
    VORNALE_REQUIRE_CORPUS(archive);
    // This path lies outside the sandbox, where the snapshots of run_hostile do not look. A file
    // that was there beforehand says nothing about this run, so its absence is required afterwards
    // just when it was absent before.
    const bool absolute_existed = fs::exists("/tmp/absolute_path.txt");
    TempDir sandbox;
    const HostileRun run = run_hostile(sandbox, read_file(archive));
    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out;
    if (!c.destination.empty()) {
      // Works on a copy in which file contents are blanked, so the case table states paths,
      // folders and link targets without the bytes of corpus files. For abspath.lzh, tmp stays
      // "<folder>" and tmp/absolute_path.txt becomes "".
      std::map<std::string, std::string> shape = run.destination;
      for (auto& [path, content] : shape) {
        if (!is_link(content) && content != "<folder>") content.clear();
      }
      EXPECT_EQ(shape, c.destination);
    }
    if (!absolute_existed) {
      EXPECT_FALSE(fs::exists("/tmp/absolute_path.txt"));
    }
  }
}

// The refused entry comes first and a good one second, so each case also shows that a refusal
// costs one entry and not the rest of the archive: exit code 1, with GOOD.TXT in place.
TEST(LhaHostile, RefusedNamesAreNamedAndNothingLeaves) {
  struct Case {
    std::string name;
    int level;
    const char* reason;
  };
  const Case cases[] = {
      {"..\\EVIL.TXT", 0, "refused: climbs out of the destination"},
      {"SUB\\..\\..\\EVIL.TXT", 2, "refused: climbs out of the destination"},
      {"\\", 0, "refused: the name is only separators"},
      {"\\\\\\", 0, "refused: the name is only separators"},
      {"\\C:\\EVIL.TXT", 2, "refused: names a drive"},
      {"\\..\\EVIL.TXT", 0, "refused: climbs out of the destination"},
      {"C:\\EVIL.TXT", 0, "refused: names a drive"},
      {"C:EVIL.TXT", 0, "refused: names a drive"},
      {"CON", 2, "refused: DOS device name"},
      {"SUB\\NUL.TXT", 2, "refused: DOS device name"},
      {"BAD\x1b[2J.TXT", 0, "refused: control character in the name"},
      {[] {
         // 300 folders of two characters each and the file name make 608 characters. The case uses
         // level 2 because the one-byte name length of a level 0 header could not hold that.
         std::string deep;
         for (int i = 0; i < 300; ++i) deep += "A\\";
         return deep + "EVIL.TXT";
       }(),
       2, "refused: folders nested too deep"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir sandbox;
    const HostileRun run = run_hostile(
        sandbox, lha_test::build_lzh({{.name = c.name, .data = "evil", .level = c.level},
                                      {.name = "GOOD.TXT", .data = "good"}}));
    EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
    EXPECT_NE(run.result.out.find(c.reason), std::string::npos) << run.result.out;
    // An exact match also catches folders made before the refusal: SUB must not be left behind by
    // SUB\NUL.TXT or SUB\..\..\EVIL.TXT.
    const std::map<std::string, std::string> only_good = {{"GOOD.TXT", "good"}};
    EXPECT_EQ(run.destination, only_good);
  }
}

// Names stored from the root land below the destination, and their lines
// say so; the listing too.
TEST(LhaHostile, NamesStoredFromTheRootLandBelowTheDestination) {
  TempDir sandbox;
  const HostileRun run = run_hostile(
      sandbox, lha_test::build_lzh({{.name = "\\TMP\\EVIL.TXT", .data = "a", .level = 2},
                                    {.name = "\\\\ROOT.TXT", .data = "b", .level = 0},
                                    {.name = "\\TMP", .folder = true}}));
  EXPECT_EQ(run.result.exit_code, 0) << run.result.out;
  // Leading separators are dropped, one or several: \\ROOT.TXT becomes ROOT.TXT. The entry for the
  // folder \TMP comes after a file has already caused TMP to be made, and still counts as done.
  const std::map<std::string, std::string> expected = {
      {"TMP", "<folder>"}, {"TMP/EVIL.TXT", "a"}, {"ROOT.TXT", "b"}};
  EXPECT_EQ(run.destination, expected);
  for (const char* line : {"Extracting \\TMP\\EVIL.TXT (taken as relative) ... ok",
                           "Extracting \\\\ROOT.TXT (taken as relative) ... ok",
                           "Creating folder \\TMP (taken as relative) ... ok"}) {
    EXPECT_NE(run.result.out.find(line), std::string::npos) << line << "\n" << run.result.out;
  }
  // Lists the archive that run_hostile left in the sandbox. The line end in the expected text
  // makes sure that the note closes the line.
  const auto listing = run_lha(sandbox.path(), {"l", "ARC.LZH"});
  EXPECT_NE(listing.out.find(" \\TMP\\EVIL.TXT (taken as relative)\r\n"), std::string::npos)
      << listing.out;
}

// Link entries are made once every file is in place and are never passed
// through: a later entry under a link, or one of its name, is refused, and
// so is a link whose name is taken or whose target names a DOS device.
TEST(LhaHostile, LinksAreMadeLastAndNothingPassesThroughThem) {
  // In the cases where two entries want one name, the earlier keeps it, whichever is the link. A
  // link's name is therefore taken as soon as its entry is met, although the link itself is made
  // later. Names are matched without regard to case: up\EVIL.TXT is stopped by UP. Targets are
  // shown with backslashes in the output but keep their slashes on disk, so ../../OUTSIDE is
  // printed as ..\..\OUTSIDE.
  expect_built_cases({
      {"links with any target",
       {{.name = "SUB\\ABS", .link_target = "/etc/passwd"},
        {.name = "UP", .link_target = "../../OUTSIDE"},
        {.name = "SUB\\A.TXT", .data = "a"}},
       0,
       {{"SUB", "<folder>"}, {"SUB/ABS", "<link> /etc/passwd"}, {"SUB/A.TXT", "a"},
        {"UP", "<link> ../../OUTSIDE"}},
       "Creating link UP -> ..\\..\\OUTSIDE ... ok"},
      {"an entry under a link, in another case",
       {{.name = "UP", .link_target = "../OUTSIDE"}, {.name = "up\\EVIL.TXT", .data = "evil"}},
       1,
       {{"UP", "<link> ../OUTSIDE"}},
       "Extracting up\\EVIL.TXT ... refused: the link UP is in the way"},
      {"a folder entry of a link's name",
       {{.name = "UP", .link_target = "../OUTSIDE"}, {.name = "UP", .folder = true}},
       1,
       {{"UP", "<link> ../OUTSIDE"}},
       "Creating folder UP ... refused: the link UP is in the way"},
      {"a file of a link's name",
       {{.name = "A.TXT", .link_target = "B.TXT"}, {.name = "a.txt", .data = "file"}},
       1,
       {{"A.TXT", "<link> B.TXT"}},
       "Extracting a.txt ... refused: same name as the link A.TXT"},
      {"a link of a file's name",
       {{.name = "A.TXT", .data = "file"}, {.name = "A.TXT", .link_target = "/etc/passwd"}},
       1,
       {{"A.TXT", "file"}},
       "Creating link A.TXT -> \\etc\\passwd ... refused: already exists"},
      {"a link where a folder is",
       {{.name = "SUB\\A.TXT", .data = "a"}, {.name = "SUB", .link_target = "/tmp"}},
       1,
       {{"SUB", "<folder>"}, {"SUB/A.TXT", "a"}},
       "Creating link SUB -> \\tmp ... refused: already exists"},
      {"links to DOS devices",
       {{.name = "PRINTER", .link_target = "LPT1"}, {.name = "NOWHERE", .link_target = "../nul.txt"},
        {.name = "GOOD.TXT", .data = "good"}},
       1,
       {{"GOOD.TXT", "good"}},
       "Creating link PRINTER -> LPT1 ... refused: the link points to a DOS device"},
  });
}

// A name already in the destination is never replaced by a link.
TEST(LhaHostile, ALinkNeverReplacesAnExistingFile) {
  TempDir sandbox;
  fs::create_directories(sandbox.path() / "OUT");
  // The spelling differs in case from the entry's NOTES.TXT. A file system that tells case apart
  // would let both exist, so the refusal has to come from LHA's own comparison of names.
  write_file(sandbox.path() / "OUT" / "Notes.txt", "mine");
  write_file(sandbox.path() / "ARC.LZH",
             lha_test::build_lzh({{.name = "NOTES.TXT", .link_target = "/etc/passwd"}}));
  const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
  EXPECT_EQ(result.exit_code, 1) << result.out;
  // Checked apart from the content, because reading the file would follow a link and not reveal
  // that one is there.
  EXPECT_FALSE(fs::is_symlink(sandbox.path() / "OUT" / "Notes.txt"));
  EXPECT_EQ(read_file(sandbox.path() / "OUT" / "Notes.txt"), "mine");
  EXPECT_NE(result.out.find("refused: same name as Notes.txt"), std::string::npos) << result.out;
}

TEST(LhaHostile, LyingSizesAndBrokenHeaders) {
  std::string bad_crc = lha_test::build_lzh({{.name = "A.TXT", .data = "data"}});
  // Flips a single bit in an otherwise good archive. Its first header starts at offset 0, which is
  // the offset the message must give.
  bad_crc[30] ^= 0x20;
  struct Case {
    const char* what;
    std::string bytes;
    int exit_code;
    const char* message;
  };
  // Exit codes follow what is lost. A wrong original size spoils one entry and gives 1; a
  // compressed size past the end, a broken header or a file that is no archive leaves nothing
  // further to read and gives 2.
  const Case cases[] = {
      {"original size too big",
       lha_test::build_lzh(
           {{.name = "SUB\\DEEP\\A.TXT", .data = "data", .stated_original_size = 1 << 20}}),
       1, "Extracting SUB\\DEEP\\A.TXT ... CRC error"},
      {"compressed size past the end",
       lha_test::build_lzh({{.name = "A.TXT", .data = "data", .stated_compressed_size = 1 << 30}}),
       2, "Extracting A.TXT ... truncated data"},
      {"bad header CRC", bad_crc, 2, "Archive damaged: bad header at offset 0"},
      {"not an archive", "MZ this is no archive", 2, "Archive damaged: not an LZH archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir sandbox;
    const HostileRun run = run_hostile(sandbox, c.bytes);
    EXPECT_EQ(run.result.exit_code, c.exit_code) << run.result.out;
    EXPECT_NE(run.result.out.find(c.message), std::string::npos) << run.result.out;
    // Folders count too: SUB and SUB\DEEP must not remain when the file meant for them fails its
    // CRC.
    EXPECT_TRUE(run.destination.empty());
  }
}

// Noise as compressed data, with any stated size: every decoder must stop
// with an error, never crash, hang or leave a file. So must bytes of all
// ones said to make a terabyte: once its input is used up, a decoder must
// not go on making bytes from nothing up to the stated size.
TEST(LhaHostile, DecodersFedNoise) {
  const char* const methods[] = {"-lh1-", "-lh4-", "-lh5-", "-lh6-", "-lh7-", "-lhx-", "-lzs-",
                                 "-lz4-", "-lz5-", "-pm0-", "-pm1-", "-pm2-", "-lh2-",
                                 "-lh3-"};
  // Exit code 1, not 2, is required: the headers are sound, so bad data fails its entry without
  // making the archive count as damaged. A decoder that does reach the stated size still has to
  // match the stated CRC.
  auto expect_stops = [](const char* method, const std::string& data, std::uint64_t stated) {
    SCOPED_TRACE(std::string(method) + " " + std::to_string(stated));
    lha_test::BuiltEntry entry{.name = "NOISE.BIN", .data = data, .method = method,
                               .stated_crc = 0x1234};
    // The ordinary size field has 32 bits, and the cast below would cut 1 << 40 down to 0. Larger
    // sizes go into a field of their own.
    if (stated > UINT32_MAX) {
      entry.stated_large_original_size = stated;
    } else {
      entry.stated_original_size = static_cast<std::uint32_t>(stated);
    }
    TempDir sandbox;
    const HostileRun run = run_hostile(sandbox, lha_test::build_lzh({entry}));
    EXPECT_EQ(run.result.exit_code, 1) << run.result.out;
    EXPECT_TRUE(run.destination.empty());
  };
  // The seed is fixed and the standard defines this generator's output, so a failure comes back
  // with the same noise on the next run.
  std::mt19937 generator(99);
  for (const char* method : methods) {
    // Sizes from below the length of most noise to far above it: 100 bytes, 64 KB and 16 MB,
    // against 1 to 5000 bytes of input.
    for (std::uint32_t stated : {100u, 1u << 16, 1u << 24}) {
      std::string noise(1 + generator() % 5000, '\0');
      for (char& c : noise) c = static_cast<char>(generator());
      expect_stops(method, noise, stated);
    }
    // 64 bytes of input against a stated 1,099,511,627,776 of output; a decoder that kept going
    // would run into the time limit checked in run_hostile.
    expect_stops(method, std::string(64, '\xff'), std::uint64_t{1} << 40);
  }
}

// The first spelling met decides. A second file of that name is refused, even when spelt
// identically, and the first one's content stays. A folder is shared instead: sub\B.TXT lands in
// the SUB made for A.TXT, with exit code 0.
TEST(LhaHostile, NamesThatDosWouldShowAsOne) {
  expect_built_cases({
      {"two files differing in case",
       {{.name = "README.TXT", .data = "first"}, {.name = "readme.txt", .data = "second"}},
       1,
       {{"README.TXT", "first"}}},
      {"one folder spelt two ways",
       {{.name = "SUB\\A.TXT", .data = "a"}, {.name = "sub\\B.TXT", .data = "b"}},
       0,
       {{"SUB", "<folder>"}, {"SUB/A.TXT", "a"}, {"SUB/B.TXT", "b"}}},
      {"a file where a folder should be",
       {{.name = "SUB", .data = "file"}, {.name = "SUB\\A.TXT", .data = "a"}},
       1,
       {{"SUB", "file"}}},
      {"the same name twice",
       {{.name = "A.TXT", .data = "one"}, {.name = "A.TXT", .data = "two"}},
       1,
       {{"A.TXT", "one"}}},
  });
}

TEST(LhaHostile, ExistingLinksAndFilesInTheDestinationStay) {
  TempDir sandbox;
  const fs::path out = sandbox.path() / "OUT";
  fs::create_directories(out);
  fs::create_directories(sandbox.path() / "OUTSIDE");
  write_file(sandbox.path() / "OUTSIDE" / "TARGET.TXT", "outside");
  // Unlike the links in the cases above, these two are in the destination before LHA starts, so no
  // archive entry announces them; they have to be noticed on disk.
  fs::create_directory_symlink(sandbox.path() / "OUTSIDE", out / "LINK");
  fs::create_symlink(sandbox.path() / "OUTSIDE" / "TARGET.TXT", out / "FILELINK.TXT");
  write_file(out / "Notes.txt", "mine");
  // The entries try a new file through the folder link, an existing file through the same link in
  // another case, a file link under its own name, and a plain file whose name differs in case.
  write_file(sandbox.path() / "ARC.LZH",
             lha_test::build_lzh({{.name = "LINK\\X.TXT", .data = "x"},
                                  {.name = "link\\TARGET.TXT", .data = "overwritten"},
                                  {.name = "FILELINK.TXT", .data = "overwritten"},
                                  {.name = "NOTES.TXT", .data = "theirs"}}));
  const auto result = run_lha(sandbox.path(), {"x", "ARC.LZH", "OUT\\"});
  EXPECT_EQ(result.exit_code, 1) << result.out;
  // Covers two entries at once: link\TARGET.TXT and FILELINK.TXT would both end up in this file if
  // a link were followed.
  EXPECT_EQ(read_file(sandbox.path() / "OUTSIDE" / "TARGET.TXT"), "outside");
  // The new file needs its own check, since creating X.TXT through the link would leave TARGET.TXT
  // unchanged.
  EXPECT_FALSE(fs::exists(sandbox.path() / "OUTSIDE" / "X.TXT"));
  EXPECT_EQ(read_file(out / "Notes.txt"), "mine");
  EXPECT_NE(result.out.find("Extracting NOTES.TXT ... refused: same name as Notes.txt"),
            std::string::npos)
      << result.out;
}

}  // namespace
}  // namespace lha_test
