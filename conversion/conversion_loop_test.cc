#include "conversion/conversion_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "conversion/conversion_script.h"
#include "conversion/work_folder.h"
#include "tests/support/fake_platform.h"
#include "platform/failure.h"
#include "process/stop_request.h"

namespace vornale {
namespace {

namespace fs = std::filesystem;
using test_support::read_file;
using test_support::FakePlatform;
using test_support::write_file;

class ConversionLoopTest : public ::testing::Test {
 protected:
  // The start directory is C:\WORK, holding the work list and one archive.
  void SetUp() override {
    work = program.root() / "WORK";
    fs::create_directory(work);
    write_file(work / "ALLO.LZH", "archive");
    write_file(work / "KEEP.TXT", "keep");
    ASSERT_EQ(program.view().change_directory("WORK"), dos::Error::none);
    // The opening header starts on this row, so the rows the tests expect (6 for the first
    // progress line, 8 for the removal notice) all move with it.
    state.status_row = 3;
    // The script stands in for the tools: it extracts a small tree.
    program.interpreter().on_script = [this] {
      // A failed ASSERT here leaves only the hook, not the test; the run then goes on with nothing
      // extracted.
      ASSERT_TRUE(fs::is_directory(work / "~VRN"));
      // The list is taken before the hook extracts its own files, so it holds what ~VRN contained
      // when the latest script started.
      files_seen_by_script.clear();
      for (const auto& entry : fs::recursive_directory_iterator(work / "~VRN")) {
        files_seen_by_script.push_back(entry.path().lexically_relative(work).string());
      }
      // One file at each of two levels makes the removal go down into SUB and come back up before
      // it can remove ~VRN.
      fs::create_directories(work / "~VRN" / "SUB");
      write_file(work / "~VRN" / "A.TXT", "a");
      write_file(work / "~VRN" / "SUB" / "B.TXT", "b");
    };
  }

  // As a round hands it over: `tried` holds the work list's lines.
  void convert(const std::string& work_list, int total) {
    write_file(work / "VORNALE.XQ0", work_list);
    state.archive_total = total;
    tried = TriedArchives{};
    for (std::size_t start = 0, end; (end = work_list.find("\r\n", start)) != std::string::npos; start = end + 2)
      tried.add(nullptr, work_list.substr(start, end - start));
    result = convert_archives(state, program.platform(), tried);
  }

  // Gives the message of the failure that ended the run, or an empty string when the run came to
  // its end. Any other exception passes through and fails the test.
  std::string failure_of_convert(const std::string& work_list, int total) {
    try {
      convert(work_list, total);
    } catch (const platform::ProgramFailure& failure) {
      return failure.message;
    }
    return "";
  }

  // Rows and columns count from 1 while substr counts from 0: column 20 here is the character at
  // index 19 of row_text.
  int attribute(int row, int column) {
    return program.console().screen().cell(row, column).attribute;
  }

  // The first screen row holding `text`, or 0.
  int row_holding(const std::string& text) {
    for (int row = 1; row <= 25; ++row) {
      if (program.row_text(row).find(text) != std::string::npos) return row;
    }
    return 0;
  }

  // VORNALE.K1 to K3 are the listings that a tree of two levels needs: one for the start
  // directory, one for ~VRN and one for SUB. A deeper tree would need further names here.
  void expect_no_work_files_left() {
    for (const char* name : {"VRNBATCH.BAT", "VORNALE.K1", "VORNALE.K2", "VORNALE.K3", "~VRN"}) {
      EXPECT_FALSE(fs::exists(work / name)) << name;
    }
  }

  FakePlatform program;
  SessionState state;
  ConversionResult result;
  TriedArchives tried;
  // The host path of the start directory. The hook and the helpers read it at each call, so a test
  // that moves the run elsewhere must set it too.
  fs::path work;
  std::vector<std::string> files_seen_by_script;
};

// What the run of one archive sends to the interpreter with the fixture's tree. K1 takes the start
// directory, and each level entered gets the next number. A directory is left with CD .. before
// its RD, and the listings go last, once the run is back in the start directory.
const std::vector<std::string> kOneArchiveCommands = {
    "MD ~VRN >NUL",
    "VRNBATCH",
    "CD >VORNALE.K1",
    "CD ~VRN",
    "DIR >C:\\WORK\\VORNALE.K2",
    "CD SUB.",
    "DIR >C:\\WORK\\VORNALE.K3",
    "CD ..",
    "RD SUB.",
    "CD ..",
    "RD ~VRN",
    "CD C:\\WORK",
    "IF EXIST VORNALE.K?? DEL VORNALE.K??",
};

TEST_F(ConversionLoopTest, ConvertsOneArchiveWithTheExactCommandSequence) {
  convert("ALLO.LZH\r\n", 1);

  EXPECT_EQ(program.interpreter().lines, kOneArchiveCommands);
  ASSERT_EQ(program.interpreter().scripts.size(), 1u);
  // The loop deletes VRNBATCH.BAT after its run, so the text is compared with the copy the
  // interpreter took when it ran.
  EXPECT_EQ(program.interpreter().scripts[0], conversion_script_text("ALLO.LZH", 0));
  EXPECT_TRUE(files_seen_by_script.empty());
  expect_no_work_files_left();
  EXPECT_TRUE(fs::exists(work / "KEEP.TXT"));
  EXPECT_EQ(program.view().current_directory(), "C:\\WORK");

  // Header on rows 3 and 4, an empty row 5, the progress line on row 6, the
  // removal notice with one apostrophe per directory on row 8.
  EXPECT_EQ(program.row_text(3), std::string(19, ' ') + "D\x82" "but de la session" +
                                     std::string(80 - 19 - 19, ' '));
  EXPECT_EQ(attribute(3, 20), 0x0B);
  EXPECT_EQ(program.row_text(4).substr(19, 39), "ACTIVITES EN COURS: NE PAS INTERROMPRE!");
  EXPECT_EQ(attribute(4, 20), 0x8C);
  EXPECT_EQ(program.row_text(6).substr(19, 16), "  1/1  ALLO.LZH ");
  EXPECT_EQ(program.row_text(8), "\xFE Effacement du r\x82pertoire temporaire... ''" +
                                     std::string(80 - 43, ' '));
  EXPECT_EQ(attribute(8, 1), 0x07);
  // The notice stands on row 8, and the two empty lines printed after each archive bring the
  // cursor to row 10.
  EXPECT_EQ(program.console().screen().raw_cursor_row(), 10);
}

TEST_F(ConversionLoopTest, CountsTheArchivesItsScriptLeftUnconverted) {
  enum class Script { converts, fails, packs_but_keeps };
  struct Case {
    int keep_archives;
    bool older_zip;  // a ZIP of that name before the run
    Script script;
    int not_converted;
  };
  // An older ZIP with a failing script counts as not converted, so the ZIP's mere presence proves
  // nothing. With keep_archives 0 the archive must be gone as well, which is why packs_but_keeps
  // counts 1; with keep_archives 1 a new ZIP is enough.
  const Case cases[] = {
      {0, false, Script::converts, 0},        {0, false, Script::fails, 1},
      {0, false, Script::packs_but_keeps, 1}, {0, true, Script::fails, 1},
      {1, false, Script::converts, 0},        {1, true, Script::converts, 0},
      {1, false, Script::fails, 1},           {1, true, Script::fails, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "keep " << c.keep_archives << " older " << c.older_zip
                                    << " script " << static_cast<int>(c.script));
    // A converting round deletes the archive and leaves a ZIP, so both are put back to the case's
    // starting point.
    write_file(work / "ALLO.LZH", "archive");
    fs::remove(work / "ALLO.ZIP");
    if (c.older_zip) write_file(work / "ALLO.ZIP", "older");
    // The packer writes a new file and renames it over the old one.
    program.interpreter().on_script = [&] {
      if (c.script == Script::fails) return;
      write_file(work / "ALLO.TMP", "zip");
      fs::rename(work / "ALLO.TMP", work / "ALLO.ZIP");
      if (c.script == Script::converts && c.keep_archives == 0) fs::remove(work / "ALLO.LZH");
    };
    state = SessionState{};
    state.status_row = 3;
    state.keep_archives = c.keep_archives;
    // convert_archives returns with the work list still open, so it is closed before the next
    // round writes and opens it again.
    program.platform().files.close_all();
    convert("ALLO.LZH\r\n", 1);
    EXPECT_EQ(result.not_converted, c.not_converted);
  }
}

// A stop signal ends the loop where it finds it: the archive whose script
// it cut short is kept and named, nothing more runs for it or after it,
// and the archives after it (lines that name none aside) are counted as
// never begun. The run's files are the caller's to clear.
TEST_F(ConversionLoopTest, AStopEndsTheLoopAndCountsWhatItNeverBegan) {
  struct Case {
    const char* what;
    bool before_the_loop;
    int found;  // archive_total: more than the work list holds when later rounds have more
    int scripts_run, not_converted, not_started;
    const char* interrupted;
  };
  const Case cases[] = {
      {"during the second script", false, 5, 2, 1, 2, "B.LZH"},
      {"before the first archive", true, 5, 0, 0, 4, ""},
      {"during the second script, with archives for a later round", false, 12, 2, 1, 9, "B.LZH"},
  };
  write_file(work / "B.LZH", "archive");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int scripts = 0;
    program.interpreter().on_script = [&] {
      if (++scripts == 2) process::request_stop(SIGTERM);
      if (scripts == 1) {
        write_file(work / "ALLO.ZIP", "zip");
        fs::remove(work / "ALLO.LZH");
      }
    };
    write_file(work / "ALLO.LZH", "archive");
    program.interpreter().lines.clear();
    program.platform().files.close_all();
    state.kept_archives = KeptArchives{};
    if (c.before_the_loop) process::request_stop(SIGHUP);
    convert("ALLO.LZH\r\nB.LZH\r\nC:\\EXPORT\r\nC.LZH\r\nD.LZH\r\n", c.found);
    process::forget_stop();

    EXPECT_EQ(result.stopped_by_signal, c.before_the_loop ? SIGHUP : SIGTERM);
    EXPECT_EQ(result.not_converted, c.not_converted);
    EXPECT_EQ(result.archives_not_started, c.not_started);
    // The archive cut short is kept as interrupted, its name as on the host.
    std::vector<std::string> kept;
    state.kept_archives.for_each([&](std::string_view host_path, std::string_view reason) {
      kept.push_back(fs::path(host_path).filename().string() + ": " + std::string(reason));
    });
    EXPECT_EQ(kept, c.interrupted[0] != '\0' ? std::vector<std::string>{std::string(c.interrupted) + ": interrupted"}
                                             : std::vector<std::string>{});
    // Nothing runs after the script the stop cut short.
    const std::vector<std::string>& lines = program.interpreter().lines;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "VRNBATCH"), c.scripts_run);
    if (c.scripts_run > 0) {
      EXPECT_EQ(lines.back(), "VRNBATCH");
    }
    EXPECT_TRUE(fs::exists(work / "B.LZH"));
  }
}

TEST_F(ConversionLoopTest, SkipsALineThatNamesNoArchiveAndKeepsCountingPlaces) {
  convert("C:\\EXPORT\r\nC:\\EXPORT\\ALLO.LZH\r\n", 5);

  // Nothing is made for the first line.
  EXPECT_EQ(program.interpreter().lines.front(), "MD ~VRN >NUL");
  EXPECT_EQ(program.interpreter().scripts.size(), 1u);
  // The literal is split after \x82 because the "e" that follows is a hexadecimal digit and would
  // be read as part of the escape.
  EXPECT_EQ(program.row_text(6).substr(0, 28), "\xFE Ligne ignor\x82" "e: C:\\EXPORT  ");
}

// The archive is the first one converted but shows 2/5, because the skipped folder line took place
// 1.
TEST_F(ConversionLoopTest, ProgressLineCellsForTheSecondOfFiveWithKeptArchives) {
  state.keep_archives = 1;
  convert("C:\\EXPORT\r\nC:\\EXPORT\\ALLO.LZH\r\n", 5);

  const int row = 8;  // below the skipped line and its empty row
  std::string text = program.row_text(row);
  EXPECT_EQ(text.substr(0, 18), std::string(18, '\xDB'));
  EXPECT_EQ(text.substr(18, 30), "   2/5  C:\\EXPORT\\ALLO.LZH  /N");
  EXPECT_EQ(text.substr(48, 31), std::string(31, ' '));
  struct Span {
    int first, last, attribute;
  };
  // The spans join without a gap from column 1 to 79: the path fills columns 27 to 44 and "/N"
  // columns 47 and 48. Column 80 is checked apart, as it keeps the plain attribute.
  for (const Span& span : {Span{1, 18, 0x19}, Span{19, 19, 0x0F}, Span{20, 22, 0x1B},
                           Span{23, 26, 0x13}, Span{27, 46, 0x1F}, Span{47, 48, 0x19},
                           Span{49, 79, 0x17}}) {
    for (int column = span.first; column <= span.last; ++column) {
      EXPECT_EQ(attribute(row, column), span.attribute) << "column " << column;
    }
  }
  EXPECT_EQ(attribute(row, 80), 0x07);
  // The script was written without the packer's tests and the delete.
  EXPECT_EQ(program.interpreter().scripts[0].find("DEL "), std::string::npos);
}

TEST_F(ConversionLoopTest, ShowsOnlyTheLastFortyCharactersOfALongPath) {
  // The path has 58 characters, so the first 18 ("C:\" and 15 of the D's) are cut. The 49 cells
  // compared are 7 for the count, 40 of path and 2 spaces.
  const std::string path = "C:\\" + std::string(30, 'D') + "\\" + std::string(20, 'E') + ".LZH";
  convert(path + "\r\n", 1);
  EXPECT_EQ(program.row_text(6).substr(19, 49), "  1/1  " + path.substr(path.size() - 40) +
                                                    "  ");
}

TEST_F(ConversionLoopTest, EmptiesAStaleTemporaryDirectoryBeforeTheScriptRuns) {
  fs::create_directories(work / "~VRN" / "OLD");
  write_file(work / "~VRN" / "STALE.TXT", "stale");
  write_file(work / "~VRN" / "OLD" / "STALE2.TXT", "stale");
  write_file(work / kTemporaryMark, *work_folder_identity(work / "~VRN") + "\r\n");

  convert("ALLO.LZH\r\n", 1);

  EXPECT_TRUE(files_seen_by_script.empty());
  std::vector<std::string> expected = {
      "CD >VORNALE.K1", "CD ~VRN", "DIR >C:\\WORK\\VORNALE.K2", "CD OLD.",
      "DIR >C:\\WORK\\VORNALE.K3", "CD ..", "RD OLD.", "CD ..", "CD C:\\WORK",
      "IF EXIST VORNALE.K?? DEL VORNALE.K??"};
  expected.insert(expected.end(), kOneArchiveCommands.begin(), kOneArchiveCommands.end());
  EXPECT_EQ(program.interpreter().lines, expected);
  expect_no_work_files_left();
}

TEST_F(ConversionLoopTest, ATemporaryNameNotTheRunsEndsTheRunBeforeExtractingAndIsLeftAlone) {
  // The link made below points to the drive's root, so a walk that followed it would reach this
  // file.
  write_file(program.root() / "ELSEWHERE.TXT", "x");
  for (const char* kind : {"link", "file", "folder the run did not make"}) {
    SCOPED_TRACE(kind);
    // For a link, remove_all takes away the link itself and leaves its target alone.
    fs::remove_all(work / "~VRN");
    if (kind == std::string("link")) {
      fs::create_directory_symlink(program.root(), work / "~VRN");
    } else if (kind == std::string("file")) {
      write_file(work / "~VRN", "not a directory");
    } else {
      fs::create_directories(work / "~VRN");
      write_file(work / "~VRN" / "THESIS.DOC", "mine");
    }
    program.interpreter().lines.clear();
    program.platform().files.close_all();

    EXPECT_EQ(failure_of_convert("ALLO.LZH\r\n", 1), "Path not found");
    // Not even MD was sent: the name is refused before the first command.
    EXPECT_TRUE(program.interpreter().lines.empty());
    EXPECT_TRUE(fs::exists(work / "ALLO.LZH"));
    EXPECT_TRUE(fs::exists(program.root() / "ELSEWHERE.TXT"));
    if (kind == std::string("folder the run did not make")) {
      EXPECT_EQ(read_file(work / "~VRN" / "THESIS.DOC"), "mine");
    }
  }
}

TEST_F(ConversionLoopTest, AChangeIntoTheTemporaryDirectoryThatFailedDeletesNothing) {
  program.interpreter().refuse_cd = {"~VRN"};

  EXPECT_EQ(failure_of_convert("ALLO.LZH\r\n", 1), "Path not found");

  // Nothing follows the refused change, neither a listing nor an RD, since these would act on the
  // start directory. VORNALE.K1 therefore stays too.
  EXPECT_EQ(program.interpreter().lines.back(), "CD ~VRN");
  for (const char* name : {"ALLO.LZH", "KEEP.TXT", "VORNALE.XQ0", "VORNALE.K1"}) {
    EXPECT_TRUE(fs::exists(work / name)) << name;
  }
  // The marker was written before the change was tried.
  auto marker = program.view().locate("~VRN\\VORNALE.");
  ASSERT_TRUE(marker.ok() && marker.value.exists);
  EXPECT_EQ(read_file(marker.value.host_path), "H5WQT\r\n");
  EXPECT_TRUE(fs::exists(work / "~VRN" / "SUB" / "B.TXT"));
}

TEST_F(ConversionLoopTest, AStartDirectoryTooDeepForTheLevelListingsEndsTheRunFirst) {
  // "DIR >" + start directory + "\VORNALE.K99", the deepest level's listing,
  // fits 124 characters for a start directory of 107 characters, not for one
  // of 110.
  for (std::size_t last_name : {5u, 8u}) {
    SCOPED_TRACE(last_name);
    fs::path deep = program.root() / std::string(last_name, 'L');
    std::string dos = "C:\\" + std::string(last_name, 'L');
    // Each turn adds 9 characters to "C:\" and the first name: 3 + 5 + 99 is 107, 3 + 8 + 99 is
    // 110. With 17 more for the command, these give 124 and 127.
    for (int i = 0; i < 11; ++i) {
      deep /= "DDDDDDDD";
      dos += "\\DDDDDDDD";
    }
    fs::create_directories(deep);
    write_file(deep / "ALLO.LZH", "archive");
    ASSERT_EQ(program.view().change_directory(dos), dos::Error::none);
    work = deep;
    program.interpreter().lines.clear();
    program.platform().files.close_all();

    const std::string failure = failure_of_convert("ALLO.LZH\r\n", 1);
    if (dos.size() == 107) {
      EXPECT_EQ(failure, "");
      expect_no_work_files_left();
    } else {
      ASSERT_EQ(dos.size(), 110u);
      EXPECT_EQ(failure, "Illegal function call");
      EXPECT_TRUE(program.interpreter().lines.empty());
      EXPECT_FALSE(fs::exists(deep / "~VRN"));
      EXPECT_TRUE(fs::exists(deep / "ALLO.LZH"));
    }
  }
}

// The ZIP an archive's script left in place is the run's: no later round
// may take it for an archive, even under a spec that matches it.
TEST_F(ConversionLoopTest, TheZipInPlaceAfterAScriptIsNotedAsTried) {
  program.interpreter().on_script = [this] { write_file(work / "ALLO.ZIP", "zip"); };
  convert("ALLO.LZH\r\nKEEP.TXT\r\n", 2);
  ArchiveIdentity zip;
  ASSERT_TRUE(archive_identity((work / "ALLO.ZIP").string(), zip));
  EXPECT_TRUE(tried.contains(&zip, "C:\\WORK\\ALLO.ZIP"));
  ArchiveIdentity text;
  ASSERT_TRUE(archive_identity((work / "KEEP.TXT").string(), text));
  EXPECT_FALSE(tried.contains(&text, "KEEP.TXT"));  // no ZIP of its own was made
  EXPECT_EQ(tried.taken(), 2u);                      // a ZIP counts as no archive
}

// A round after the first numbers its archives after those of the rounds
// before it, shows no second header, and converts its whole work list.
TEST_F(ConversionLoopTest, ALaterRoundCountsOnFromTheEarlierRoundsWithoutAHeader) {
  state.archives_before_round = 10000;
  std::string list;
  for (int i = 0; i < 10000; ++i) list += "NODOT\r\n";
  convert(list + "ALLO.LZH\r\n", 20001);
  EXPECT_EQ(program.interpreter().scripts.size(), 1u);
  EXPECT_FALSE(fs::exists(work / "~VRN"));
  EXPECT_NE(row_holding("  20001/20001  ALLO.LZH  "), 0);
  EXPECT_EQ(row_holding("D\x82" "but de la session"), 0);
}

// The counter's digits past ten come off the path, so that the line, /N
// included, ends by column 78.
TEST_F(ConversionLoopTest, ALongCounterShortensThePathToFitTheLine) {
  const std::string path = "C:\\" + std::string(30, 'D') + "\\" + std::string(20, 'E') + ".LZH";
  struct Case {
    int before, total;
    std::string counter;
    std::size_t shown;  // characters of the path on the line
  };
  for (const Case& c : {Case{0, 9, "1/9", 40}, Case{99998, 99999, "99999/99999", 40},
                        Case{99999, 100000, "100000/100000", 38}, Case{0, 123456, "1/123456", 40},
                        Case{1233455, 1234567, "1233456/1234567", 36}}) {
    SCOPED_TRACE(c.counter);
    program.console().clear_window();
    state.archives_before_round = c.before;
    state.keep_archives = 1;
    program.platform().files.close_all();
    convert(path + "\r\n", c.total);
    const std::string expected = "  " + c.counter + "  " + path.substr(path.size() - c.shown) + "  /N";
    const int row = row_holding(expected);
    ASSERT_NE(row, 0);
    EXPECT_EQ(program.row_text(row).find(expected), 19u);
    EXPECT_LE(19 + expected.size(), 78u);
  }
}

}  // namespace
}  // namespace vornale
