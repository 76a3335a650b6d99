// Runs that meet another run or what an earlier one left: a start folder
// locked by another run is refused untouched, and the leftovers of a run
// killed midway are cleared by the next run there, even one with nothing to
// convert.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "conversion/conversion_script.h"
#include "conversion/work_folder.h"
#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// What a run converting ONE.LZH has on disk while it packs.
void write_run_in_progress(const fs::path& dir) {
  write_file(dir / "ONE.LZH", Archives::get().one());
  fs::create_directories(dir / "~VRN" / "SUB");
  write_file(dir / "~VRN" / "A.TXT", "extracted");
  write_file(dir / "~VRN" / "SUB" / "B.TXT", "extracted");
  mark_as_temporary(dir);
  write_file(dir / "VRNBATCH.BAT", vornale::conversion_script_text("ONE.LZH", 0));
  write_file(dir / "VORNALE.XQ0", "ONE.LZH\r\n");
}

TEST_F(ConversionEndToEnd, AFolderLockedByAnotherRunIsLeftExactlyAsItIs) {
  write_run_in_progress(drive());
  const Tree before = snapshot(drive());
  // The other run: this test holds the folder's lock as it would.
  const int other_run = ::open(drive().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_EQ(::flock(other_run, LOCK_EX | LOCK_NB), 0);

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter());
  ::close(other_run);

  EXPECT_EQ(result.process.exit_code, 4) << result.process.out;
  EXPECT_EQ(snapshot(drive()), before);
  EXPECT_EQ(result.commands, std::vector<std::string>{"ECHO \x1b[0m"});
  ASSERT_TRUE(result.screen.has_value());
  EXPECT_EQ(result.screen->line(3),
            "\u25a0 Une autre session de VORNALE travaille dans ce dossier: rien n'est chang\u00e9.");
}

// A real first run, held just before its first script runs (its ~VRN made,
// its work files written) until a second run in the same folder has been
// refused; then it goes on and converts every archive whole.
TEST_F(ConversionEndToEnd, ASecondRunWhileTheFirstWorksIsRefusedAndTheFirstEndsWhole) {
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "NEST.LZH", Archives::get().nested());
  const fs::path paused = scratch() / "paused";
  const fs::path go_on = scratch() / "go-on";
  const fs::path comspec = scratch() / "pausing.sh";
  write_file(comspec,
             "#!/bin/sh\n"
             "if [ \"$2\" = VRNBATCH ] && [ ! -e '" + paused.string() + "' ]; then\n"
             "  : > '" + paused.string() + "'\n"
             "  n=0; while [ ! -e '" + go_on.string() + "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
             "fi\n"
             "exec '" + (test_support::bin_dir() / "COMMAND.COM").string() + "' \"$@\"\n");
  fs::permissions(comspec, fs::perms::owner_all);

  RunResult first;
  std::thread first_run([&] { first = run({"*.LZH"}, drive(), comspec); });
  for (int i = 0; i < 600 && !fs::exists(paused); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!fs::exists(paused)) {
    write_file(go_on, "");
    first_run.join();
    FAIL() << "the first run never reached its script: " << first.process.out;
  }
  const Tree during = snapshot(drive());
  EXPECT_TRUE(fs::exists(drive() / "~VRN"));

  const fs::path second_screen = scratch() / "second.txt";
  RunResult second = run({"*.LZH"}, drive(), {}, {{"VORNALE_SCREEN", second_screen.string()}});
  const Tree after_second = snapshot(drive());
  write_file(go_on, "");
  first_run.join();

  EXPECT_EQ(second.process.exit_code, 4) << second.process.out;
  EXPECT_EQ(after_second, during);
  const std::optional<test_support::ScreenDump> screen = test_support::read_screen_dump(second_screen);
  ASSERT_TRUE(screen.has_value());
  EXPECT_EQ(screen->line(3),
            "\u25a0 Une autre session de VORNALE travaille dans ce dossier: rien n'est chang\u00e9.");
  EXPECT_EQ(first.process.exit_code, 0) << first.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "NEST.ZIP", kNestedTree);
  EXPECT_EQ(snapshot(drive()).size(), 2u);
}

// Two runs whose archives have one ZIP: X.LHA by a run started in SUB and
// SUB\X.LZH by a run started in the folder above, both held before their
// first script and let go together, so that their packers meet. Whichever
// packs second adds to what the first put there: the ZIP holds both trees.
TEST_F(ConversionEndToEnd, TwoRunsPackingOneZipFromTwoFoldersLoseNothing) {
  fs::create_directories(drive() / "SUB");
  write_file(drive() / "SUB" / "X.LHA", Archives::get().one());
  write_file(drive() / "SUB" / "X.LZH", Archives::get().nested());
  const fs::path go_on = scratch() / "go-on";
  const fs::path comspec = scratch() / "held.sh";
  write_file(comspec,
             "#!/bin/sh\n"
             "if [ \"$2\" = VRNBATCH ]; then\n"
             "  : > \"$HELD_MARK\"\n"
             "  n=0; while [ ! -e '" + go_on.string() + "' ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done\n"
             "fi\n"
             "exec '" + (test_support::bin_dir() / "COMMAND.COM").string() + "' \"$@\"\n");
  fs::permissions(comspec, fs::perms::owner_all);

  RunResult inner, outer;
  std::thread inner_run([&] {
    inner = run({"X.LHA"}, drive() / "SUB", comspec, {{"HELD_MARK", (scratch() / "inner").string()}});
  });
  std::thread outer_run([&] {
    outer = run({"SUB\\X.LZH"}, drive(), comspec, {{"HELD_MARK", (scratch() / "outer").string()}});
  });
  for (int i = 0; i < 600 && !(fs::exists(scratch() / "inner") && fs::exists(scratch() / "outer")); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  write_file(go_on, "");
  inner_run.join();
  outer_run.join();

  // A run may keep its archive (exit code 3) when the other's packer
  // replaced the ZIP between its own packer and its delete; the archive is
  // then there unchanged, and the next run takes it.
  const struct {
    const RunResult& result;
    fs::path archive;
    std::string original;
    std::string spec;
    fs::path folder;
  } runs[] = {{inner, drive() / "SUB" / "X.LHA", Archives::get().one(), "X.LHA", drive() / "SUB"},
              {outer, drive() / "SUB" / "X.LZH", Archives::get().nested(), "SUB\\X.LZH", drive()}};
  for (const auto& one : runs) {
    const int code = one.result.process.exit_code;
    EXPECT_TRUE(code == 0 || code == 3) << one.result.process.out;
    if (code == 3) {
      EXPECT_TRUE(contains(one.result.process.out + one.result.process.err, "kept")) << one.result.process.out;
      EXPECT_EQ(read_file(one.archive), one.original);
      EXPECT_EQ(run({one.spec}, one.folder).process.exit_code, 0);
    }
  }
  Tree both = kOneTree;
  both.insert(kNestedTree.begin(), kNestedTree.end());
  expect_zip_holds(drive() / "SUB" / "X.ZIP", both);
  EXPECT_FALSE(fs::exists(drive() / "SUB" / "X.LHA"));
  EXPECT_FALSE(fs::exists(drive() / "SUB" / "X.LZH"));
}

// What a run killed while it wrote `name` in the folder `dir` leaves there:
// each work file as the run writes it, some cut short.
std::string left_by_a_killed_run(const std::string& name, const fs::path& dir) {
  const std::string listing = " Volume in drive C has no label\r\n Volume Serial Number is 1234-ABCD\r\n"
                              " Directory of C:\\" + dir.filename().string() + "\r\n\r\nDONE     LZH";
  if (name == "VORNALE.XQ0") return "C:\\" + dir.filename().string() + "\\DONE.LZH\r\n";
  if (name == "VORNALE.K1") return "C:\\" + dir.filename().string() + "\r\n";
  if (name == "VORNALE.VRN") return "~VRN 1234 -\r\n";
  if (name.rfind("VORNALE.K", 0) == 0 || name == "VORNALE.XQ1") return listing;
  return "left\r\n";
}

TEST_F(ConversionEndToEnd, LeftoversOfAKilledRunAreClearedEvenWithNothingToConvert) {
  struct Case {
    const char* name;
    std::vector<std::string> files;  // work files left in the start folder
    bool temporary_tree;             // ~VRN with files two levels deep
    bool older_record = false;       // VORNALE.VRN as older runs wrote it, without the device
  };
  const Case cases[] = {
      {"SCRIPT", {}, false},
      {"LISTS", {"VORNALE.XQ0", "VORNALE.XQ1"}, false},
      {"RECORDS", {"VORNALE.K1", "VORNALE.K2", "VORNALE.K3", "VORNALE.K12"}, false},
      // A packer killed while writing DONE.ZIP again.
      {"PACKER", {"~PK0A1B2.TMP", "~PK12345.TMP.x3Yz9Q"}, false},
      {"TREE", {}, true},
      {"OLDER", {}, true, true},
      // Killed while removing ~VRN after its last archive.
      {"WALK", {"VORNALE.XQ0", "VORNALE.K1", "VORNALE.K2", "VORNALE.K3", "VORNALE.K4"}, true},
      // Killed right after it made ~VRN, before it recorded it.
      {"MADE", {"VORNALE.XQ0"}, false},
      // Killed after ~VRN was removed, before its record was deleted.
      {"REMOVED", {"VORNALE.VRN"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = drive() / c.name;
    fs::create_directory(dir);
    write_file(dir / "DONE.ZIP", "converted before");
    for (const std::string& name : c.files) write_file(dir / name, left_by_a_killed_run(name, dir));
    if (c.name == std::string("MADE")) {
      fs::create_directory(dir / "~VRN");
      write_file(dir / "VORNALE.VRN", "~VRN pending\r\n");
    }
    if (c.name == std::string("SCRIPT")) {
      // Killed while it wrote the script: its start holds the extractor's line.
      const std::string script = vornale::conversion_script_text("DONE.LZH", 0);
      write_file(dir / "VRNBATCH.BAT", script.substr(0, script.find("IF ERRORLEVEL 7")));
    }
    if (c.temporary_tree) {
      fs::create_directories(dir / "~VRN" / "SUB" / "DEEP");
      write_file(dir / "~VRN" / "VORNALE.", "H5WQT\r\n");
      write_file(dir / "~VRN" / "SUB" / "DEEP" / "C.TXT", "c");
      write_file(dir / "~VRN" / "SUB" / ".lha-abc123", "half");  // an extractor killed
      fs::permissions(dir / "~VRN" / "SUB" / "DEEP" / "C.TXT", fs::perms::owner_read);
      mark_as_temporary(dir);
      if (c.older_record) {
        const std::string record = read_file(dir / "VORNALE.VRN");
        write_file(dir / "VORNALE.VRN", record.substr(0, record.rfind(' ')) + "\r\n");
      }
    }

    RunResult result = run({"*.LZH"}, dir);

    EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
    EXPECT_EQ(snapshot(dir), (Tree{{"DONE.ZIP", "converted before"}}));
    EXPECT_TRUE(contains(result.process.out, "absent."));
  }
}

// What is not provably a run's is never touched: the run ends before the
// screen with one line naming it, exit code 2; so does a leftover of a run
// that the next run could not delete.
TEST_F(ConversionEndToEnd, LeftoversNotProvablyARunsAreLeftAloneAndNamed) {
  struct Case {
    const char* name;
    std::string named;  // what the line names
    std::string says;   // and a part of what it says
  };
  const Case cases[] = {
      {"USERVRN", "~vrn", "was not made by a run"},
      {"OTHERMARK", "~VRN", "was not made by a run"},
      {"OTHERDEVICE", "~VRN", "was not made by a run"},
      {"PENDING", "~VRN", "was not made by a run"},
      {"VRNFILE", "~VRN", "is a file, not the temporary folder"},
      {"VRNLINK", "~VRN", "is a link, not the temporary folder"},
      {"SCRIPT", "VRNBATCH.BAT", "is no conversion script"},
      {"SCRIPTDIR", "VRNBATCH.BAT", "is a folder: the run writes its script"},
      {"ZEROK", "VORNALE.K01", "is no work file of a run"},
      {"XQ", "VORNALE.XQ", "is no work file of a run"},
      {"KFOLDER", "VORNALE.K3", "is a folder, not a work file"},
      {"XQLINK", "VORNALE.XQ1", "is a link, not a work file"},
      {"READONLY", "VORNALE.XQ0", "is read-only: remove it"},
      // A user's files under the names of the run's own, in any case.
      {"NOTES", "vornale.xq0", "holds no work file of a run"},
      {"LEVEL", "Vornale.K7", "holds no work file of a run"},
      {"RECORD", "vornale.vrn", "holds no work file of a run"},
      {"ECHOOFF", "vrnbatch.bat", "is no conversion script"},
  };
  write_file(drive() / "ELSEWHERE.TXT", "elsewhere");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path dir = drive() / c.name;
    fs::create_directory(dir);
    write_file(dir / "ONE.LZH", Archives::get().one());
    const std::string name = c.name;
    if (name == "USERVRN") {
      fs::create_directories(dir / "~vrn");
      write_file(dir / "~vrn" / "thesis.doc", "my thesis");
    }
    if (name == "OTHERMARK") {  // the record names another folder
      fs::create_directories(dir / "~VRN");
      write_file(dir / "~VRN" / "MINE.TXT", "mine");
      write_file(dir / "VORNALE.VRN", "~VRN 1 -\r\n");
    }
    if (name == "OTHERDEVICE") {  // its inode and birth time, on another device
      fs::create_directories(dir / "~VRN");
      write_file(dir / "~VRN" / "MINE.TXT", "mine");
      const std::string record = *vornale::work_folder_identity(dir / "~VRN");
      const std::uint64_t device = std::stoull(record.substr(record.rfind(' ') + 1));
      write_file(dir / "VORNALE.VRN", record.substr(0, record.rfind(' ') + 1) + std::to_string(device + 1) + "\r\n");
    }
    if (name == "PENDING") {  // a run that was making ~VRN made none with files in it
      fs::create_directories(dir / "~VRN");
      write_file(dir / "~VRN" / "MINE.TXT", "mine");
      write_file(dir / "VORNALE.VRN", "~VRN pending\r\n");
    }
    if (name == "VRNFILE") write_file(dir / "~VRN", "mine");
    if (name == "VRNLINK") fs::create_directory_symlink(drive(), dir / "~VRN");
    if (name == "SCRIPT") write_file(dir / "VRNBATCH.BAT", "@ECHO OFF\r\nECHO my own batch\r\n");
    if (name == "SCRIPTDIR") fs::create_directories(dir / "VRNBATCH.BAT");
    if (name == "ZEROK") write_file(dir / "VORNALE.K01", "mine");
    if (name == "XQ") write_file(dir / "VORNALE.XQ", "mine");
    if (name == "KFOLDER") {
      fs::create_directories(dir / "VORNALE.K3");
      write_file(dir / "VORNALE.K3" / "MINE.TXT", "mine");
    }
    if (name == "XQLINK") fs::create_symlink(drive() / "ELSEWHERE.TXT", dir / "VORNALE.XQ1");
    if (name == "READONLY") {
      write_file(dir / "VORNALE.XQ0", "ONE.LZH\r\n");
      fs::permissions(dir / "VORNALE.XQ0", fs::perms::owner_read);
    }
    if (name == "NOTES") write_file(dir / "vornale.xq0", "my notes\r\nbuy milk\r\n");
    if (name == "LEVEL") write_file(dir / "Vornale.K7", "k7\n");
    if (name == "RECORD") write_file(dir / "vornale.vrn", "vrn\n");
    if (name == "ECHOOFF") write_file(dir / "vrnbatch.bat", "@ECHO OFF\r\n");
    const Tree before = snapshot(dir);
    const fs::path screen = scratch() / (name + ".screen");

    RunResult result = run({"*.LZH"}, dir, {}, {{"VORNALE_SCREEN", screen.string()}});

    EXPECT_EQ(result.process.exit_code, 2) << result.process.out << result.process.err;
    EXPECT_EQ(result.process.err.rfind("vornale: '" + (dir / c.named).string() + "'", 0), 0u)
        << result.process.err;
    EXPECT_TRUE(contains(result.process.err, c.says)) << result.process.err;
    EXPECT_EQ(std::count(result.process.err.begin(), result.process.err.end(), '\n'), 1);
    EXPECT_FALSE(fs::exists(screen));
    EXPECT_EQ(snapshot(dir), before);
  }
  EXPECT_EQ(read_file(drive() / "ELSEWHERE.TXT"), "elsewhere");
}

// A run's own ~VRN that cannot be removed (here a file in it made
// immutable) is named with the way to remove it; once it can go, the next
// run clears it.
TEST_F(ConversionEndToEnd, ALeftoverThatCannotBeRemovedIsNamedWithTheWayToRemoveIt) {
  const fs::path chattr = find_command("chattr");
  fs::create_directories(drive() / "~VRN" / "SUB");
  write_file(drive() / "~VRN" / "SUB" / "STUCK.TXT", "stuck");
  mark_as_temporary(drive());
  const fs::path stuck = drive() / "~VRN" / "SUB" / "STUCK.TXT";
  if (chattr.empty() || test_support::run_process(chattr, {"+i", stuck.string()}, drive()).exit_code != 0) {
    GTEST_SKIP() << "no immutable files here (chattr +i needs root and a file system that has them)";
  }
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult stopped = run({"*.LZH"}, drive());
  test_support::run_process(chattr, {"-i", stuck.string()}, drive());

  EXPECT_EQ(stopped.process.exit_code, 2) << stopped.process.out;
  const std::string folder = "'" + (drive() / "~VRN").string() + "'";
  std::string screen = stopped.process.out;
  screen.erase(std::remove(screen.begin(), screen.end(), '\n'), screen.end());
  EXPECT_TRUE(contains(screen, folder + ", left by an earlier run, cannot be removed")) << screen;
  EXPECT_TRUE(contains(screen, "chmod -R u+rwx " + folder + " && rm -r " + folder)) << screen;
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());

  RunResult cleared = run({"*.LZH"}, drive());
  EXPECT_EQ(cleared.process.exit_code, 0) << cleared.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ARunAfterAKilledOneConvertsWhatIsLeftAndClearsTheRest) {
  write_run_in_progress(drive());
  write_file(drive() / "VORNALE.K1", "C:\\\r\n");

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(drive() / "ONE.LZH"));
  expect_no_work_files(drive());
}

}  // namespace
}  // namespace conversion_e2e
