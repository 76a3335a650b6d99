// "vornale -n" on folders of archives: what it says it would do, that it
// writes nothing, and that it picks the archives a run's listing picks.
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/lzh_builder.h"
#include "tests/support/lha_test_support.h"
#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;
using test_support::TempDir;
using test_support::write_file;

fs::path vornale() { return test_support::bin_dir() / "vornale"; }

using lha_test::snapshot;

// getline drops the newline and gives no extra empty line after a final one, so "a\nb\n" becomes
// two lines. An empty text gives an empty vector.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);) lines.push_back(line);
  return lines;
}

// Gives the bytes of an archive with a single entry. Tests that need a broken archive cut these
// bytes before writing them.
std::string archive_of(const std::string& name, const std::string& data) {
  return lha_test::build_lzh({{.name = name, .data = data}});
}

// A ZIP archive holding one file, made by PKZIP.EXE itself.
void make_zip(const fs::path& folder, const std::string& zip_name, const std::string& entry,
              const std::string& data) {
  // The file is packed in a folder of its own, so that "*.*" collects just this entry and none of
  // the archives already in `folder`.
  TempDir packing;
  write_file(packing.path() / entry, data);
  const auto made = run_process(test_support::bin_dir() / "PKZIP.EXE", {"-rp", "OUT", "*.*"}, packing.path(),
                                {{"VORNALE_DRIVES", "C=" + packing.path().string()}});
  // An ASSERT leaves the function it stands in, which is why this helper returns void. After a
  // failure here the ZIP is not copied, but the calling test goes on.
  ASSERT_EQ(made.exit_code, 0) << made.out << made.err;
  // copy_file throws when the target exists, so `zip_name` must not be in `folder` yet.
  fs::copy_file(packing.path() / "OUT.ZIP", folder / zip_name);
}

// Each case builds the same eight archives and two ZIPs afresh, runs the program once, and
// compares the complete output, the empty error stream and a snapshot of the folder. "Converted"
// in the count line means that a ZIP would be made or updated, not that the LZH goes: with /N, a,
// b, held and ro count as converted although they are kept, which leaves bad, climb, cut and other
// as the four kept as they are.
TEST(DryRun, SaysWhatARunWouldDoAndChangesNothing) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::string> lines;  // "@" stands for the folder
  };
  const Case cases[] = {
      {"new ZIPs",
       {"-n", "a.lzh", "b.lzh"},
       {"@/a.lzh -> @/a.zip (new), LZH deleted", "@/b.lzh -> @/b.zip (new), LZH deleted",
        "2 archives: 2 would be converted, 0 kept as they are."}},
      {"a DOS spec and /N",
       {"--dry-run", "*.LZH", "/N"},
       {"@/a.lzh -> @/a.zip (new), LZH kept (/N)", "@/b.lzh -> @/b.zip (new), LZH kept (/N)",
        "@/bad.lzh: not an LZH archive, LZH kept",
        "@/climb.lzh: not converted: ..\\X.TXT refused: climbs out of the destination, LZH kept",
        "@/cut.lzh: not converted: the archive ends without its end mark (cut short), LZH kept",
        "@/held.lzh -> @/held.zip (merged into the existing ZIP), LZH kept (/N)",
        "@/other.lzh -> @/other.zip (merged into the existing ZIP, conflict: README.TXT), LZH kept",
        "@/ro.lzh -> @/ro.zip (new), LZH kept (/N)",
        "8 archives: 4 would be converted, 4 kept as they are."}},
      {"merges, conflicts, read-only",
       {"-n", "held.lzh", "other.lzh", "ro.lzh", "bad.lzh"},
       {"@/held.lzh -> @/held.zip (merged into the existing ZIP), LZH deleted",
        "@/other.lzh -> @/other.zip (merged into the existing ZIP, conflict: README.TXT), LZH kept",
        "@/ro.lzh -> @/ro.zip (new), LZH kept (read-only)", "@/bad.lzh: not an LZH archive, LZH kept",
        "4 archives: 2 would be converted, 2 kept as they are."}},
      {"nothing matches", {"-n", "*.ARJ"}, {"Fichier  *.ARJ  absent.", "0 archives: 0 would be converted, 0 kept as they are."}},
      // Named as typed, without the "/B" the listing is given.
      {"nothing matches in the tree",
       {"-n", "*.ARJ", "/S"},
       {"Fichier  *.ARJ /S  absent.", "0 archives: 0 would be converted, 0 kept as they are."}},
      {"one of two absent",
       {"-n", "nothing.lzh", "a.lzh"},
       {"Fichier  NOTHING.LZH  absent.", "@/a.lzh -> @/a.zip (new), LZH deleted",
        "1 archive: 1 would be converted, 0 kept as they are."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir holder;
    const fs::path folder = holder.path() / "work";
    fs::create_directories(folder);
    write_file(folder / "a.lzh", archive_of("README.TXT", "one"));
    write_file(folder / "b.lzh", archive_of("README.TXT", "two"));
    // Reading fails before any entry is found, so the line says "not an LZH archive" and names no
    // ZIP.
    write_file(folder / "bad.lzh", "not an archive at all");
    // The header reads well and the name is refused afterwards, so the reason is introduced by
    // "not converted:" and no ZIP is named either.
    write_file(folder / "climb.lzh", archive_of("..\\X.TXT", "out"));
    const std::string whole = archive_of("README.TXT", "cut");
    // Dropping one byte spoils the end mark and leaves the entry before it whole. One entry has
    // then been read when the damage shows, which is why cut.lzh is told as "not converted:" and
    // not as bad.lzh is.
    write_file(folder / "cut.lzh", whole.substr(0, whole.size() - 1));
    // Same name and same bytes on both sides: the merge finds no conflict. For other.lzh below the
    // name is the same and the bytes differ, which is a conflict.
    write_file(folder / "held.lzh", archive_of("README.TXT", "same"));
    make_zip(folder, "held.zip", "README.TXT", "same");
    write_file(folder / "other.lzh", archive_of("README.TXT", "mine"));
    make_zip(folder, "other.zip", "README.TXT", "theirs");
    write_file(folder / "ro.lzh", archive_of("README.TXT", "read-only"));
    // A read-only archive is still converted, but its LZH is kept. When /N is given as well, the
    // line gives /N as the reason, so "(read-only)" is expected just in the case without it.
    fs::permissions(folder / "ro.lzh", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    // What a killed run left: a dry run clears nothing.
    write_file(folder / "VORNALE.XQ0", "C:\\A.LZH\r\n");
    // Taken once the last file is in place, the leftover included, so that clearing it would show
    // as a difference.
    const auto before = snapshot(folder);
    const auto result = run_process(vornale(), c.args, folder, {{"VORNALE_DRIVES", ""}}, {}, 60);
    EXPECT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    std::vector<std::string> expected;
    for (std::string line : c.lines) {
      // Replaces one "@" per pass, so "@/a.lzh -> @/a.zip (new)" takes two. The search starts
      // again from the front of the line, so the folder's path must hold no "@" itself.
      for (std::size_t at; (at = line.find('@')) != std::string::npos;) line.replace(at, 1, folder.string());
      expected.push_back(line);
    }
    // The vectors are compared whole: an extra line, a missing one or another order fails, which
    // pins the order in which archives are told.
    EXPECT_EQ(lines_of(result.out), expected) << result.out;
    EXPECT_EQ(snapshot(folder), before);
  }
}

// Where a run may not write, or must wait, a dry run still tells.
TEST(DryRun, RunsWhereARunCouldNot) {
  struct Case {
    const char* what;
    bool locked;     // another run holds the folder
    bool read_only;  // the folder may not be written to
  };
  const Case cases[] = {{"another run holds the folder", true, false}, {"a read-only folder", false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir folder;
    write_file(folder.path() / "a.lzh", archive_of("README.TXT", "one"));
    const auto before = snapshot(folder.path());
    int held = -1;
    if (c.locked) {
      // The lock belongs to this open descriptor, so it has to stay open until both child
      // processes are done. O_CLOEXEC keeps the children from inheriting it.
      held = ::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      // LOCK_NB makes a lock that cannot be had fail the test at once instead of hanging it. A
      // failed open ends here too, as flock refuses a descriptor of -1.
      ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
    }
    // Without write permission on the folder no file can be created or removed in it, while a.lzh
    // can still be read.
    if (c.read_only) fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::remove);
    const auto dry = run_process(vornale(), {"-n", "*.LZH"}, folder.path(), {{"VORNALE_DRIVES", ""}}, {}, 60);
    EXPECT_EQ(dry.exit_code, 0) << dry.err;
    // Just the first line is compared; the count follows it.
    EXPECT_EQ(lines_of(dry.out).front(),
              (folder.path() / "a.lzh").string() + " -> " + (folder.path() / "a.zip").string() + " (new), LZH deleted");
    EXPECT_EQ(snapshot(folder.path()), before);
    if (c.locked) {
      // A real run waits for the other one: refused, nothing changed.
      const auto run = run_process(vornale(), {"*.LZH"}, folder.path(), {{"VORNALE_DRIVES", ""}, {"TERM", "dumb"}}, {}, 60);
      // The exit code by which a run reports that the folder is held. The snapshot after it shows
      // that the refusal came before any change.
      EXPECT_EQ(run.exit_code, 4);
      EXPECT_EQ(snapshot(folder.path()), before);
    }
    // Write permission is given back because the folder's contents cannot be deleted without it.
    if (c.read_only) fs::permissions(folder.path(), fs::perms::owner_write, fs::perm_options::add);
    if (held >= 0) ::close(held);
  }
}

// The archives a dry run names are those a run converts: the same listing
// rules (8.3 patterns, folders that match under /S, ~VRN and the run's own
// files left out), checked against a real run with /N on a copy.
TEST(DryRun, ChoosesTheArchivesARunsListingChooses) {
  // The tree mixes spellings of the extension, a name too long for 8.3, a second extension, nested
  // folders and a folder whose own name matches "*.LZH". No ZIP is in it, so each ZIP found after
  // the run was made by that run.
  TempDir tree;
  const std::string archive = archive_of("README.TXT", "x");
  for (const char* name : {"a.lzh", "B.LZH", "long name.lzh", "c.lzs", "d.lzh.txt", "e.LzH", "sub/f.lzh",
                           "sub/deep/g.lzh", "sub/~VRN/h.lzh", "sub/x.lz", "old.lzh/i.lzh"}) {
    // For a name without a folder the parent is the tree itself, which exists, and the call then
    // does nothing.
    fs::create_directories((tree.path() / name).parent_path());
    write_file(tree.path() / name, archive);
  }
  // The specs cover a switch glued on and one typed apart, a folder named alone ("sub" lists it
  // whole), two specs in one command, and a name without extension ("A" is taken as "A.*").
  const std::vector<std::vector<std::string>> specs = {
      {"*.LZH"}, {"*.L?H"}, {"\\*.LZH/S"}, {"sub"}, {"*.lzh", "sub/*.lz*"}, {"SUB\\*.*"}, {"*.LZ?", "/S"}, {"A"}};
  for (const auto& spec : specs) {
    SCOPED_TRACE(testing::PrintToString(spec));
    // Two copies, because the real run writes ZIPs, which would change what the dry run sees.
    // Paths are compared relative to each copy's root.
    TempDir dry_folder, run_folder;
    fs::copy(tree.path(), dry_folder.path(), fs::copy_options::recursive);
    fs::copy(tree.path(), run_folder.path(), fs::copy_options::recursive);
    std::vector<std::string> dry_args = {"-n"};
    dry_args.insert(dry_args.end(), spec.begin(), spec.end());
    const auto dry = run_process(vornale(), dry_args, dry_folder.path(), {{"VORNALE_DRIVES", ""}}, {}, 60);
    ASSERT_EQ(dry.exit_code, 0) << dry.err;
    std::set<std::string> said;
    for (const std::string& line : lines_of(dry.out)) {
      const std::size_t arrow = line.find(" -> ");
      // Lines without an arrow name no ZIP: the count, and whatever would not be converted, such
      // as the folder old.lzh when a pattern matches it.
      if (arrow == std::string::npos) continue;
      const std::size_t end = line.find(" (new)");
      ASSERT_NE(end, std::string::npos) << line;
      // Takes the text between the arrow and " (new)". In "x.lzh -> x.zip (new)" the arrow is at 5
      // and the end at 14, so 14 - 5 - 4 = 5 characters from position 9 give "x.zip".
      said.insert(fs::relative(line.substr(arrow + 4, end - arrow - 4), dry_folder.path()).string());
    }
    std::vector<std::string> run_args = spec;
    // With /N the archives stay, which has no bearing on which ZIPs are made.
    run_args.push_back("/N");
    const auto run = run_process(vornale(), run_args, run_folder.path(), {{"VORNALE_DRIVES", ""}, {"TERM", "dumb"}}, {}, 120);
    std::set<std::string> made;
    for (const auto& item : fs::recursive_directory_iterator(run_folder.path())) {
      if (item.path().extension() == ".zip" || item.path().extension() == ".ZIP")
        made.insert(fs::relative(item.path(), run_folder.path()).string());
    }
    // The names are compared with their case, so the dry run must also foretell how the ZIP's name
    // is spelt.
    EXPECT_EQ(said, made) << dry.out << run.out;
    // Two empty sets would be equal, so a spec that selects nothing on either side must not pass.
    EXPECT_FALSE(said.empty());
  }
}

// An archive to merge into the ZIP archive beside it, which the packer's
// rule decides: names as extraction reads them, a file where a folder is
// named or implied, the same name and bytes being the same entry.
struct MergeCase {
  // Stems must differ from each other, since the cases share one folder, and hold no blank, since
  // dry_run_lines cuts its key at the first one.
  const char* stem;  // the archive is STEM.lzh, the ZIP STEM.zip
  std::vector<lha_test::BuiltEntry> archive;
  std::map<std::string, std::string> held;  // the ZIP's entries; none and no prefix: an empty file
  std::string prefix;                       // bytes before the ZIP's first entry
  bool zip_read_only;
  std::string said;  // the dry run's line after "@/STEM.lzh -> @/STEM.zip "
  bool converted;    // a run converts it and deletes it
};

const std::vector<MergeCase>& merge_cases() {
  const std::string kept_by_self_extractor =
      "(merged into the existing ZIP), not updated: the existing ZIP holds other data before its entries "
      "(a self-extractor?), LZH kept";
  // Several cases come in pairs. "case" and "samecase" have names differing in case alone: other
  // bytes conflict, equal bytes do not. In "filedir" the entry DOCS\A.TXT implies a folder DOCS/,
  // which meets the held file DOCS before A.TXT is looked at; "dirfile" is the reverse. "empty" is
  // told as a merge because the file exists, though it holds no entry to conflict with.
  static const std::vector<MergeCase> cases = {
      {"beside", {{.name = "A.TXT", .data = "new"}}, {{"OLD.TXT", "old"}}, "", false,
       "(merged into the existing ZIP), LZH deleted", true},
      {"slash", {{.name = "SUB\\A.TXT", .data = "new"}}, {{"sub\\a.txt", "old"}}, "", false,
       "(merged into the existing ZIP, conflict: SUB/A.TXT meets sub\\a.txt), LZH kept", false},
      {"dot", {{.name = "A.TXT", .data = "new"}}, {{"./A.TXT", "old"}}, "", false,
       "(merged into the existing ZIP, conflict: A.TXT meets ./A.TXT), LZH kept", false},
      {"case", {{.name = "a.txt", .data = "new"}}, {{"A.TXT", "old"}}, "", false,
       "(merged into the existing ZIP, conflict: a.txt meets A.TXT), LZH kept", false},
      // \x90 is code page 437's capital E acute; the ZIP holds the small one.
      {"accent", {{.name = "\x90.TXT", .data = "new"}}, {{"\xC3\xA9.TXT", "old"}}, "", false,
       "(merged into the existing ZIP, conflict: \xC3\x89.TXT meets \xC3\xA9.TXT), LZH kept", false},
      {"filedir", {{.name = "DOCS\\A.TXT", .data = "new"}}, {{"DOCS", "old"}}, "", false,
       "(merged into the existing ZIP, conflict: DOCS/ meets DOCS), LZH kept", false},
      {"dirfile", {{.name = "DOCS", .data = "new"}}, {{"DOCS/", ""}}, "", false,
       "(merged into the existing ZIP, conflict: DOCS meets DOCS/), LZH kept", false},
      {"samecase", {{.name = "a.txt", .data = "same"}}, {{"A.TXT", "same"}}, "", false,
       "(merged into the existing ZIP), LZH deleted", true},
      {"implied", {{.name = "SUB\\A.TXT", .data = "same"}}, {{"SUB/A.TXT", "same"}}, "", false,
       "(merged into the existing ZIP), LZH deleted", true},
      {"sfx", {{.name = "A.TXT", .data = "new"}}, {{"OLD.TXT", "old"}}, "MZ self-extracting program", false,
       kept_by_self_extractor, false},
      {"rozip", {{.name = "A.TXT", .data = "new"}}, {{"OLD.TXT", "old"}}, "", true,
       "(merged into the existing ZIP), not updated: the existing ZIP is read-only, LZH kept", false},
      {"empty", {{.name = "A.TXT", .data = "new"}}, {}, "", false, "(merged into the existing ZIP), LZH deleted",
       true},
  };
  return cases;
}

// Puts the cases side by side in one folder, so that a single command covers them.
void make_merge_folder(const fs::path& folder) {
  for (const MergeCase& c : merge_cases()) {
    write_file(folder / (std::string(c.stem) + ".lzh"), lha_test::build_lzh(c.archive));
    const fs::path zip = folder / (std::string(c.stem) + ".zip");
    // An empty string means success; otherwise the text returned is shown as the failure.
    ASSERT_EQ(test_support::write_python_zip(zip, c.held, c.prefix), "");
    // Done after the ZIP is written. The owner's write bit is the one the forecast looks at.
    if (c.zip_read_only) fs::permissions(zip, fs::perms::owner_write, fs::perm_options::remove);
  }
}

// The code page is fixed so that the byte \x90 in the "accent" case reads the same whatever the
// environment of the test.
const std::map<std::string, std::string> kMergeEnvironment = {{"VORNALE_DRIVES", ""}, {"VORNALE_CODEPAGE", "437"}};

// The dry run's line for each archive, by its host path.
std::map<std::string, std::string> dry_run_lines(const fs::path& folder) {
  const auto dry = run_process(vornale(), {"-n", "*.LZH"}, folder, kMergeEnvironment, {}, 60);
  EXPECT_EQ(dry.exit_code, 0) << dry.err;
  std::map<std::string, std::string> lines;
  // The key is the text before the first blank, which is the archive's path as long as that path
  // has no blank in it. The count line lands under its number, "12" here, and is never looked up.
  for (const std::string& line : lines_of(dry.out)) lines[line.substr(0, line.find(' '))] = line;
  return lines;
}

TEST(DryRun, TellsAMergeAsThePackerDecidesIt) {
  if (!test_support::have_command("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir folder;
  make_merge_folder(folder.path());
  const auto before = snapshot(folder.path());
  const std::map<std::string, std::string> lines = dry_run_lines(folder.path());
  for (const MergeCase& c : merge_cases()) {
    SCOPED_TRACE(c.stem);
    const std::string archive = (folder.path() / (std::string(c.stem) + ".lzh")).string();
    const std::string zip = (folder.path() / (std::string(c.stem) + ".zip")).string();
    const auto line = lines.find(archive);
    // Stops before the iterator is used, should the dry run not have named this archive.
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(line->second, archive + " -> " + zip + " " + c.said);
  }
  EXPECT_EQ(snapshot(folder.path()), before);
}

// What the dry run says of each merge is what a run then does: the archive
// converted and deleted, or kept with its ZIP as it was.
TEST(DryRun, AgreesWithARunOnEachMerge) {
  if (!test_support::have_command("python3")) GTEST_SKIP() << "python3 is not installed";
  TempDir folder;
  make_merge_folder(folder.path());
  const auto before = snapshot(folder.path());
  // The dry run goes first, as the real run deletes the archives it converts. Both work on the
  // same folder, so the forecast is for exactly what the run then meets.
  const std::map<std::string, std::string> lines = dry_run_lines(folder.path());
  std::map<std::string, std::string> environment = kMergeEnvironment;
  environment["TERM"] = "dumb";
  const auto run = run_process(vornale(), {"*.LZH"}, folder.path(), environment, {}, 120);
  for (const MergeCase& c : merge_cases()) {
    SCOPED_TRACE(c.stem);
    const fs::path archive = folder.path() / (std::string(c.stem) + ".lzh");
    const std::string zip = std::string(c.stem) + ".zip";
    const auto line = lines.find(archive.string());
    ASSERT_NE(line, lines.end());
    // No archive here is read-only and /N is not given, so "deleted" and "converted" mean the
    // same, and a missing archive shows that it was converted.
    const bool said_converted = line->second.ends_with(", LZH deleted");
    const bool converted = !fs::exists(archive);
    EXPECT_EQ(said_converted, converted) << line->second << "\n" << run.out << run.err;
    // Compared with the table as well as with the dry run, so that a mistake shared by the dry run
    // and the run is still caught.
    EXPECT_EQ(converted, c.converted);
    // An archive that was kept must have left its ZIP byte for byte as it was before.
    if (!converted) EXPECT_EQ(test_support::read_file(folder.path() / zip), before.at(zip));
  }
}

}  // namespace
