#include "discovery/work_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "tests/support/fake_platform.h"
#include "platform/failure.h"
#include "screens/work_list_screens.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;
using test_support::FakePlatform;

// Three of these lines reach a work list: PHOTOS, NOTES and README. The VORNALE XQ1 line passes
// the column tests too and is dropped as a work-file line.
const char kExampleListing[] =
    " Volume in drive C is WORKDISK\r\n"
    " Volume Serial Number is 1A2B-3C4D\r\n"
    " Directory of C:\\ARC\r\n"
    "\r\n"
    ".            <DIR>     12-21-91  10:02a\r\n"
    "..           <DIR>     12-21-91  10:02a\r\n"
    "GAMES        <DIR>     12-21-91  10:05a\r\n"
    "OLD      BAK <DIR>     11-30-91   4:12p\r\n"
    "PHOTOS   LZH       482 12-20-91   9:41p\r\n"
    "NOTES    LZH        51 11-02-91   3:07p\r\n"
    "README              12 12-01-91  12:00p\r\n"
    "VORNALE  XQ1         0 12-21-91  10:30a\r\n"
    "        8 file(s)        545 bytes\r\n"
    "                          99 bytes free\r\n";

class WorkListTest : public ::testing::Test {
 protected:
  // Runs prepare_work_list with the cursor on row `row` and the given
  // text standing in for the interpreter's listing.
  // Each call is the first round of a run of its own.
  void prepare(const std::string& listing, int row = 3) {
    program.interpreter().canned_listing = listing;
    program.console().locate(row, 1);
    tried = TriedArchives{};
    prepare_work_list(state, program.platform(), tried);
  }
  // The next round of the same run, the listing now `listing`.
  bool next_round(const std::string& listing) {
    program.interpreter().canned_listing = listing;
    return prepare_next_round(state, program.platform(), tried);
  }
  std::string work_list() { return test_support::read_file(program.root() / "VORNALE.XQ0"); }
  int attribute(int row, int column) {
    return program.console().screen().cell(row, column).attribute;
  }

  void SetUp() override { program.clock.now = 3600.5f; }

  FakePlatform program;
  SessionState state;
  TriedArchives tried;
};

TEST_F(WorkListTest, KeepsTheFileEntriesOfTheListingWithTheirDirectory) {
  state.file_spec = "C:\\ARC\\*.*";
  state.directory_prefix = "C:\\ARC\\";
  prepare(kExampleListing, 5);

  EXPECT_EQ(program.interpreter().lines,
            std::vector<std::string>{"DIR C:\\ARC\\*.* >VORNALE.XQ1"});
  // The prefix is joined to the name as it stands, so it has to end in a backslash. README has no
  // extension and keeps its final dot.
  EXPECT_EQ(work_list(), "C:\\ARC\\PHOTOS.LZH\r\nC:\\ARC\\NOTES.LZH\r\nC:\\ARC\\README.\r\n");
  EXPECT_EQ(state.archive_total, 3);
  EXPECT_EQ(state.status_row, 5);
  EXPECT_FLOAT_EQ(state.session_start, 3600.5f);
  EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ1"));
  EXPECT_EQ(program.row_text(5).substr(19, 14), "Pr\x82paration...");
  EXPECT_EQ(attribute(5, 20), 0x0B);
  // These are columns 34 to 36, where a recursive search shows " /S".
  EXPECT_EQ(program.row_text(5).substr(33, 3), "   ");
  EXPECT_EQ(program.bells(), 0);
}

TEST_F(WorkListTest, RecursiveModeTakesEveryLineOfTheBareListingAsItIs) {
  state.file_spec = "*.LZH /S/B";
  state.recursive_search = true;
  // With /S each line that is not a file entry is taken whole, so even "File not found" becomes an
  // entry. The VORNALE.XQ1 here lies in C:\ARC, not in the start folder, and therefore stays.
  prepare(
      "C:\\ARC\\PHOTOS.LZH\r\n"
      "C:\\ARC\\GAMES\\LEVELS.LZH\r\n"
      "C:\\ARC\\VORNALE.XQ1\r\n"
      "File not found\r\n");

  EXPECT_EQ(program.interpreter().lines,
            std::vector<std::string>{"DIR *.LZH /S/B >VORNALE.XQ1"});
  EXPECT_EQ(work_list(),
            "C:\\ARC\\PHOTOS.LZH\r\nC:\\ARC\\GAMES\\LEVELS.LZH\r\nC:\\ARC\\VORNALE.XQ1\r\n"
            "File not found\r\n");
  EXPECT_EQ(state.archive_total, 4);
  EXPECT_EQ(program.row_text(3).substr(19, 17), "Pr\x82paration... /S");
  // Column 34 is the blank before "/S": the 14 characters of the preparation text fill columns 20
  // to 33.
  EXPECT_EQ(attribute(3, 34), 0x0D);
}

// Another run below this one extracts into its own ~VRN: nothing there is
// the user's, so nothing there is converted, with or without /S.
TEST_F(WorkListTest, PathsThroughATemporaryTreeAreLeftOut) {
  state.file_spec = "*.LZH /S/B";
  state.recursive_search = true;
  prepare(
      "C:\\ARC\\PHOTOS.LZH\r\n"
      "C:\\ARC\\SUB\\~VRN\\INNER.LZH\r\n"
      "C:\\ARC\\SUB\\~vrn\\DEEP\\INNER.LZH\r\n"
      "C:\\ARC\\~VRN\r\n"
      "C:\\ARC\\~VRN.LZH\r\n");
  EXPECT_EQ(work_list(), "C:\\ARC\\PHOTOS.LZH\r\nC:\\ARC\\~VRN\r\nC:\\ARC\\~VRN.LZH\r\n");
  EXPECT_EQ(state.archive_total, 3);

  SessionState plain;
  plain.file_spec = "SUB\\~VRN\\*.LZH";
  plain.directory_prefix = "SUB\\~VRN\\";
  program.interpreter().canned_listing = kExampleListing;
  TriedArchives none;
  prepare_work_list(plain, program.platform(), none);
  EXPECT_EQ(plain.archive_total, 0);
}

TEST_F(WorkListTest, NothingMatchedShowsTheMissingFileNoticeAndRings) {
  state.file_spec = "C:\\ARC\\PHOTOS.LZH";
  state.directory_prefix = "C:\\ARC\\";
  // Row 1 lies above the notice and must survive; the text on row 8, below it, must be wiped.
  program.console().locate(1, 1);
  program.console().print_text("banner");
  program.console().locate(8, 1);
  program.console().print_text("left over");
  prepare(" Volume in drive C is WORKDISK\r\n Directory of C:\\ARC\r\n\r\n");

  EXPECT_EQ(state.archive_total, 0);
  EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ0"));
  EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ1"));
  EXPECT_EQ(program.row_text(1).substr(0, 6), "banner");
  EXPECT_EQ(program.row_text(8), std::string(80, ' '));
  const std::string expected_row = std::string(17, ' ') + "\xDB Fichier  C:\\ARC\\PHOTOS.LZH  absent.";
  EXPECT_EQ(program.row_text(3).substr(0, expected_row.size()), expected_row);
  EXPECT_EQ(attribute(3, 1), 0x4B);  // blanks on red, the foreground kept
  EXPECT_EQ(attribute(3, 17), 0x4B);
  EXPECT_EQ(attribute(3, 18), 0xCC);  // light red, blinking, on red
  EXPECT_EQ(attribute(3, 19), 0x0B);
  EXPECT_EQ(attribute(3, 28), 0x1E);  // the file spec and its blanks, yellow on blue
  // The spec has 17 characters in columns 29 to 45; with one blank on each side the coloured field
  // runs from column 28 to 46.
  EXPECT_EQ(attribute(3, 28 + 18), 0x1E);
  EXPECT_EQ(attribute(3, 28 + 19), 0x0B);
  EXPECT_EQ(program.console().screen().raw_cursor_row(), 4);
  EXPECT_EQ(program.console().screen().cursor_column(), 1);
  EXPECT_EQ(program.bells(), 1);
}

TEST_F(WorkListTest, BareOrWideListingWithoutRecursionFindsNothing) {
  state.file_spec = "*.LZH /B";
  // A bare name ends long before column 36, so it is no file entry, and without recursion nothing
  // else accepts it.
  prepare("PHOTOS.LZH\r\nNOTES.LZH\r\n");
  EXPECT_EQ(state.archive_total, 0);
  EXPECT_EQ(program.bells(), 1);
}

// A listing of `files` distinct names that exist nowhere (each is known by
// its line), with the summary lines of a listing after them.
std::string listing_of_names(int first, int files) {
  std::string listing;
  for (int i = first; i < first + files; ++i) {
    std::string number = std::to_string(i);
    const std::string name = "N" + std::string(7 - std::min<std::size_t>(7, number.size()), '0') + number;
    listing += test_support::listing_entry(name + ".LZH", false, 482) + "\r\n";
  }
  return listing + "    1 file(s)        482 bytes\r\n                          99 bytes free\r\n";
}

// Each round reads the whole listing and takes at most 10000 archives that
// no earlier round took; the counts say where the round stands among all
// found so far.
TEST_F(WorkListTest, RoundsTakeTenThousandUntriedArchivesEachUntilNoneIsLeft) {
  struct Round {
    int files;        // names in the listing, from N0000000 on
    int taken;        // lines of the round's work list; 0: the round finds none
    int before;       // archives_before_round
    int total;        // archive_total
  };
  struct Case {
    const char* name;
    std::vector<Round> rounds;
  };
  const Case cases[] = {
      {"fewer than a round", {{9999, 9999, 0, 9999}, {9999, 0, 9999, 9999}}},
      {"exactly a round", {{10000, 10000, 0, 10000}, {10000, 0, 10000, 10000}}},
      {"past the 10000th line",
       {{25001, 10000, 0, 25001}, {25001, 10000, 10000, 25001}, {25001, 5001, 20000, 25001},
        {25001, 0, 25001, 25001}}},
      {"archives arriving between rounds",
       {{10005, 10000, 0, 10005}, {10010, 10, 10000, 10010}, {10010, 0, 10010, 10010}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    state = SessionState{};
    state.file_spec = "*.LZH";
    for (std::size_t r = 0; r < c.rounds.size(); ++r) {
      SCOPED_TRACE("round " + std::to_string(r + 1));
      const Round& round = c.rounds[r];
      const std::string listing = listing_of_names(0, round.files);
      if (r == 0) {
        prepare(listing);
      } else {
        EXPECT_EQ(next_round(listing), round.taken > 0);
      }
      EXPECT_EQ(state.archives_before_round, round.before);
      EXPECT_EQ(state.archive_total, round.total);
      EXPECT_EQ(state.archives_not_converted, 0);
      EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ1"));
      if (round.taken == 0) {
        EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ0"));
        continue;
      }
      // The round's work list: the untried names, in listing order.
      const std::string list = work_list();
      EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), round.taken);
      char first[16];
      std::snprintf(first, sizeof first, "N%07d.LZH\r\n", round.before);
      EXPECT_EQ(list.substr(0, 14), first);
    }
  }
}

// Files are known by what they are on the host: a file kept by a round (or
// every one under /N) is not taken again, under any of its names, while a
// new file under a name already tried is. Within a round, a file's other
// name (a link) is listed: the loop converts the file once.
TEST_F(WorkListTest, ARoundTakesTheFilesNoEarlierRoundTookByTheirIdentity) {
  for (const char* name : {"A.LZH", "B.LZH"}) test_support::write_file(program.root() / name, "x");
  fs::create_symlink("A.LZH", program.root() / "LINK.LZH");
  auto listing = [](std::vector<const char*> names) {
    std::string text;
    for (const char* name : names) text += test_support::listing_entry(name, false, 1) + "\r\n";
    return text;
  };
  state.file_spec = "*.LZH";
  prepare(listing({"A.LZH", "B.LZH", "LINK.LZH"}));
  EXPECT_EQ(work_list(), "A.LZH\r\nB.LZH\r\nLINK.LZH\r\n");
  EXPECT_EQ(state.archive_total, 3);

  EXPECT_FALSE(next_round(listing({"A.LZH", "B.LZH", "LINK.LZH"})));
  EXPECT_EQ(state.archive_total, 3);

  // B.LZH converted and gone, a new B.LZH and C.LZH arrived meanwhile.
  fs::remove(program.root() / "B.LZH");
  test_support::write_file(program.root() / "C.LZH", "x");
  test_support::write_file(program.root() / "B.LZH", "y");
  EXPECT_TRUE(next_round(listing({"A.LZH", "B.LZH", "C.LZH", "LINK.LZH"})));
  EXPECT_EQ(work_list(), "B.LZH\r\nC.LZH\r\n");
  EXPECT_EQ(state.archives_before_round, 3);
  EXPECT_EQ(state.archive_total, 5);
}

// A spec made here goes through DIR unless the caller then sets entry, which is taken without a
// listing, or names_nothing, which skips the spec.
ListedSpec listed(std::string shown, std::string file_spec, std::string prefix) {
  ListedSpec spec;
  spec.shown = std::move(shown);
  spec.file_spec = std::move(file_spec);
  spec.directory_prefix = std::move(prefix);
  return spec;
}

TEST_F(WorkListTest, SeveralSpecsListEachFileOnceInTheirOrderAndNameThoseThatMatchNothing) {
  // The files must really exist: duplicates are found by device and inode, and for a missing file
  // the entry's text stands in. Then ARC\NOTES.LZH and C:\ARC\NOTES.LZH would both be listed.
  fs::create_directories(program.root() / "ARC");
  for (const char* name : {"PHOTOS.LZH", "NOTES.LZH", "README"})
    test_support::write_file(program.root() / "ARC" / name, "x");
  state.listed_specs = {listed("NOTES.LZH", "", ""), listed("ARC", "C:\\ARC\\*.*", "C:\\ARC\\"),
                        listed("NOPE.LZH", "", ""), listed("\x82T\x82.LZH", "", "")};
  state.listed_specs[0].entry = "ARC\\NOTES.LZH";  // the same file as C:\ARC\NOTES.LZH
  state.listed_specs[2].names_nothing = true;
  state.listed_specs[3].names_nothing = true;
  prepare(kExampleListing);

  EXPECT_EQ(program.interpreter().lines, std::vector<std::string>{"DIR C:\\ARC\\*.* >VORNALE.XQ1"});
  // NOTES keeps the spelling and place of the spec that named it first.
  EXPECT_EQ(work_list(), "ARC\\NOTES.LZH\r\nC:\\ARC\\PHOTOS.LZH\r\nC:\\ARC\\README.\r\n");
  EXPECT_EQ(state.archive_total, 3);
  EXPECT_FALSE(fs::exists(program.root() / "VORNALE.XQ1"));
  // The specs that matched nothing stand where the preparation line was.
  const std::string absent = std::string(17, ' ') + "\xDB Fichier  NOPE.LZH  absent.";
  EXPECT_EQ(program.row_text(3).substr(0, absent.size() + 1), absent + " ");
  EXPECT_EQ(program.row_text(4).substr(0, 32), std::string(17, ' ') + "\xDB Fichier  \x82T\x82.");
  // Two absent specs take rows 3 and 4, which moves the preparation line from row 3 to row 5. Both
  // together ring once.
  EXPECT_EQ(state.status_row, 5);
  EXPECT_EQ(program.row_text(5).substr(19, 14), "Pr\x82paration...");
  EXPECT_EQ(program.bells(), 1);
}

// A spec that matches the whole start folder ("/S" alone) lists the raw
// listing itself, and whatever else of the run stands there: none of it is
// an archive of the user's, while the same names elsewhere are.
TEST_F(WorkListTest, TheRunsOwnFilesOfTheStartFolderAreNeverListed) {
  fs::create_directories(program.root() / "ARC");
  // Each of these names a run file at the root of C, the start folder here, so its located path
  // equals that of the bare name.
  const std::string own =
      "C:\\VORNALE.XQ1\r\nC:\\VORNALE.XQ0\r\nC:\\VRNBATCH.BAT\r\nC:\\VORNALE.K1\r\n"
      "C:\\VORNALE.K99\r\nC:\\VORNALE.VRN\r\nC:\\~VRN\r\n";
  struct Case {
    const char* name;
    std::string listing;
    std::string work_list;  // empty: nothing listed, the missing-file notice
  };
  const Case cases[] = {
      {"only the run's files", own, ""},
      {"beside archives and names that are not the run's",
       "C:\\PHOTOS.LZH\r\n" + own +
           "C:\\ARC\\VORNALE.XQ1\r\nC:\\ARC\\VRNBATCH.BAT\r\nC:\\VORNALE.LZH\r\n",
       "C:\\PHOTOS.LZH\r\nC:\\ARC\\VORNALE.XQ1\r\nC:\\ARC\\VRNBATCH.BAT\r\nC:\\VORNALE.LZH\r\n"},
  };
  // Both routes are covered: the one file_spec, and listed_specs with its gathered entries.
  for (bool listed_on_its_own : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (listed_on_its_own ? ", listed on its own" : ""));
      // The bell count runs on through all rounds, so each round compares against its own start.
      const int bells = program.bells();
      state = SessionState{};
      state.file_spec = "/S/B";
      state.recursive_search = true;
      if (listed_on_its_own) {
        // The second spec names a run file exactly. It yields no entry and so counts as absent,
        // even in the round where the first spec finds archives.
        state.listed_specs = {listed("/S", "/S/B", ""), listed("VORNALE.XQ0", "", "")};
        state.listed_specs[0].recursive_search = true;
        state.listed_specs[1].entry = "VORNALE.XQ0";
      }
      prepare(c.listing);
      EXPECT_EQ(state.archive_total, std::count(c.work_list.begin(), c.work_list.end(), '\n'));
      // An empty work list must be deleted, including one that an earlier round left behind.
      EXPECT_EQ(fs::exists(program.root() / "VORNALE.XQ0"), !c.work_list.empty());
      if (!c.work_list.empty()) {
        EXPECT_EQ(work_list(), c.work_list);
      }
      // The condition before the question mark is the whole "or": one bell for an empty list, for
      // an absent spec, or for both together.
      EXPECT_EQ(program.bells() - bells, c.work_list.empty() || listed_on_its_own ? 1 : 0);
    }
  }

  // The default listing names them too, VRNBATCH.BAT with no prefix.
  state = SessionState{};
  state.file_spec = "*.*";
  // With an empty prefix the name is located relative to the current directory, which is how
  // VRNBATCH.BAT is recognised as the run's own.
  prepare(test_support::listing_entry("VRNBATCH.BAT", false, 9) + "\r\n" + test_support::listing_entry("X.LZH", false, 9) + "\r\n");
  EXPECT_EQ(work_list(), "X.LZH\r\n");
}

TEST_F(WorkListTest, SeveralSpecsBeyondTenThousandFilesTakeTheRestInTheNextRound) {
  for (int i = 0; i < 10001; ++i) {
    state.listed_specs.push_back(listed("N", "", ""));
    state.listed_specs.back().entry = "N" + std::to_string(i) + ".LZH";
  }
  prepare("");
  EXPECT_TRUE(program.interpreter().lines.empty());
  EXPECT_EQ(state.archive_total, 10001);
  EXPECT_EQ(state.archives_not_converted, 0);
  EXPECT_TRUE(next_round(""));
  EXPECT_EQ(work_list(), "N10000.LZH\r\n");
  EXPECT_EQ(state.archives_before_round, 10000);
  EXPECT_FALSE(next_round(""));
}

// A listing that could not be written whole is a failure with its file and
// the reason, never a spec that matched nothing.
TEST_F(WorkListTest, AListingThatCannotBeWrittenEndsTheRunAndIsNoMissingFile) {
  for (const bool several : {false, true}) {
    SCOPED_TRACE(several ? "several specs" : "one spec");
    FakePlatform fresh;
    fresh.interpreter().full_targets = {"VORNALE.XQ1"};
    SessionState run;
    run.file_spec = "*.LZH";
    if (several) run.listed_specs = {listed("A", "A\\*.LZH", "A\\"), listed("B", "B\\*.LZH", "B\\")};
    fresh.console().locate(3, 1);
    const platform::ProgramFailure failure = [&] {
      try {
        TriedArchives none;
        prepare_work_list(run, fresh.platform(), none);
      } catch (const platform::ProgramFailure& thrown) {
        return thrown;
      }
      return platform::ProgramFailure{};
    }();
    EXPECT_EQ(failure.message, "Disk full");
    EXPECT_EQ(failure.place, (fresh.root() / "VORNALE.XQ1").string());
    EXPECT_EQ(failure.reason, "No space left on device");
    EXPECT_EQ(fresh.interpreter().lines.size(), 1u);  // the first listing ends it
    EXPECT_EQ(fresh.row_text(3).find("absent"), std::string::npos);
    EXPECT_EQ(fresh.bells(), 0);
    EXPECT_FALSE(fs::exists(fresh.root() / "VORNALE.XQ0"));
    EXPECT_FALSE(fs::exists(fresh.root() / "VORNALE.XQ1"));
  }
}

// A folder the listing could not read is named where the preparation line
// stood (below the missing-file notice when nothing was found), and counts
// as an archive not converted.
TEST_F(WorkListTest, AFolderTheListingCouldNotReadIsNamedAndCountsAsNotConverted) {
  struct Case {
    const char* listing;
    int archives;
    int line_row;  // where the folder's line stands
    std::size_t folders;
    const char* last_line;  // the line after the first
  };
  const Case cases[] = {
      {"C:\\ARC\\PHOTOS.LZH\r\n", 1, 5, 1, ""},
      {"", 0, 4, 1, ""},
      {"C:\\ARC\\PHOTOS.LZH\r\n", 1, 5, 2, "\xFE Dossier non lu: /x/LOCKED (Permission denied)"},
      {"C:\\ARC\\PHOTOS.LZH\r\n", 1, 5, 20, "\xFE et 12 autres dossiers non lus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.archives) + " archives, " + std::to_string(c.folders) + " folders");
    FakePlatform fresh;
    fresh.interpreter().canned_listing = c.listing;
    fresh.interpreter().dir_failed_calls.assign(c.folders, dos::HostFailure{"/x/LOCKED", EACCES});
    SessionState run;
    run.file_spec = "*.LZH /S/B";
    run.recursive_search = true;
    fresh.console().locate(5, 1);
    TriedArchives none;
    prepare_work_list(run, fresh.platform(), none);

    EXPECT_EQ(run.archive_total, c.archives);
    EXPECT_EQ(run.archives_not_converted, 1);
    const std::string line = "\xFE Dossier non lu: /x/LOCKED (Permission denied)";
    EXPECT_EQ(fresh.row_text(c.line_row).substr(0, line.size() + 1), line + " ");
    EXPECT_EQ(fresh.console().screen().cell(c.line_row, 1).attribute, 0x0C);
    const int lines = static_cast<int>(std::min<std::size_t>(c.folders, kUnreadFoldersShown + 1));
    const int last_row = c.line_row + lines - 1;
    if (*c.last_line != '\0') {
      EXPECT_EQ(fresh.row_text(last_row).substr(0, std::strlen(c.last_line)), c.last_line);
    }
    if (c.archives > 0) {
      EXPECT_EQ(run.status_row, last_row + 1);
      EXPECT_EQ(fresh.row_text(last_row + 1).substr(19, 17), "Pr\x82paration... /S");
    }
  }
}

TEST_F(WorkListTest, AFileSpecTooLongForTheCommandLineEndsTheRunBeforeListing) {
  // "DIR " and " >VORNALE.XQ1" add 4 and 13 characters, so 108 gives a line of 125, one too many.
  state.file_spec = std::string(108, 'A');
  try {
    prepare("");
    FAIL() << "no failure";
  } catch (const platform::ProgramFailure& failure) {
    EXPECT_EQ(failure.message, "Illegal function call");
  }
  EXPECT_TRUE(program.interpreter().lines.empty());

  // 107 characters make a line of exactly 124, which still runs.
  state.file_spec = std::string(107, 'A');
  prepare("");
  // The failed attempt left no line behind, so this one belongs to the second call.
  EXPECT_EQ(program.interpreter().lines.size(), 1u);
}

}  // namespace
}  // namespace vornale
