// Whole runs as a Linux user starts them: from any folder, with or without
// VORNALE_DRIVES, with the words the shell hands over.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>

#include "dos/names.h"
#include "tests/support/e2e_sandbox.h"

namespace conversion_e2e {
namespace {

using test_support::read_file;
using test_support::write_file;

// A folder of `levels` folders of eight letters below `top`.
fs::path deep_folder(const fs::path& top, int levels) {
  fs::path deep = top;
  for (int i = 0; i < levels; ++i) deep /= "FOLDER" + std::to_string(10 + i);
  fs::create_directories(deep);
  return deep;
}

TEST_F(ConversionEndToEnd, ADeepStartFolderIsDriveCUnlessTheUsersDrivesMakeItTooDeep) {
  // 12 levels: C:\FOLDER10\...\FOLDER21 takes 110 characters, 3 too many
  // for the deepest level listing's command line.
  const fs::path deep = deep_folder(drive(), 12);
  write_file(deep / "ONE.LZH", Archives::get().one());

  RunResult refused = run({"*.LZH"}, deep);
  EXPECT_EQ(refused.process.exit_code, 2);
  EXPECT_EQ(refused.process.out, "");
  EXPECT_FALSE(refused.screen.has_value());
  EXPECT_EQ(std::count(refused.process.err.begin(), refused.process.err.end(), '\n'), 1);
  EXPECT_TRUE(contains(refused.process.err, "the folder " + deep.string() + " is too deep"))
      << refused.process.err;
  EXPECT_TRUE(contains(refused.process.err, "takes 110 characters, at most 107 fit"));
  EXPECT_TRUE(contains(refused.process.err, "VORNALE_DRIVES=\"C=" + deep.string() + "\""));
  EXPECT_EQ(snapshot(drive()).size(), 13u);  // the folders and ONE.LZH, nothing else

  // Without VORNALE_DRIVES the start folder is C:\, however deep on the host.
  RunResult converted = run({"*.LZH"}, deep, {}, {{"VORNALE_DRIVES", ""}});
  EXPECT_EQ(converted.process.exit_code, 0) << converted.process.err << converted.process.out;
  EXPECT_TRUE(contains(converted.process.out, "Creating ZIP: C:\\ONE.ZIP"));
  expect_zip_holds(deep / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(deep / "ONE.LZH"));
  expect_no_work_files(deep);
}

TEST_F(ConversionEndToEnd, AStartFolderTheUserMayNotWriteToIsNamedAndLeftAlone) {
  const fs::path folder = drive() / "READONLY";
  fs::create_directories(folder);
  write_file(folder / "ONE.LZH", Archives::get().one());
  fs::permissions(drive(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  fs::permissions(folder, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                              fs::perms::group_exec | fs::perms::others_read |
                              fs::perms::others_exec);
  // root may write anywhere: the run is then started as nobody.
  std::vector<std::string> as_user;
  if (::geteuid() == 0) {
    if (!test_support::have_command("setpriv")) GTEST_SKIP() << "no setpriv to drop root";
    as_user = {"--reuid=65534", "--regid=65534", "--clear-groups",
               (test_support::bin_dir() / "vornale").string()};
  }
  for (const bool help : {false, true}) {
    SCOPED_TRACE(help ? "help" : "convert");
    std::vector<std::string> args = as_user;
    if (!help) args.push_back("*.LZH");
    const fs::path program = as_user.empty() ? test_support::bin_dir() / "vornale"
                                             : find_command("setpriv");
    test_support::ProcessResult result = test_support::run_process(
        program, args, folder, {{"VORNALE_DRIVES", ""}, {"COMSPEC", ""}, {"TERM", "dumb"}});
    if (help) {
      // The help changes nothing, so it is shown in any folder.
      EXPECT_EQ(result.exit_code, 0) << result.err;
      continue;
    }
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vornale: the folder " + folder.string() +
                              " cannot be written to (Permission denied): the run keeps its work "
                              "files there; start vornale in a folder you may write to\n");
  }
  EXPECT_EQ(snapshot(folder), (Tree{{"ONE.LZH", Archives::get().one()}}));
  fs::permissions(folder, fs::perms::owner_write, fs::perm_options::add);
}

// A folder inside a run's temporary folder is what that run extracts and
// removes: no run starts there, at any depth, in any case of the name.
TEST_F(ConversionEndToEnd, AStartFolderInsideATemporaryFolderIsRefused) {
  struct Case {
    const char* inside;  // the start folder
    const char* tree;    // the temporary folder it lies in
  };
  for (const Case& c : {Case{"ARC/~VRN", "ARC/~VRN"}, Case{"ARC/~VRN/SUB/DEEP", "ARC/~VRN"},
                        Case{"~vrn/SUB", "~vrn"}}) {
    SCOPED_TRACE(c.inside);
    const fs::path folder = drive() / c.inside;
    fs::create_directories(folder);
    write_file(folder / "ONE.LZH", Archives::get().one());
    const Tree before = snapshot(drive());
    test_support::ProcessResult result = test_support::run_process(
        test_support::bin_dir() / "vornale", {"*.LZH"}, folder,
        {{"VORNALE_DRIVES", ""}, {"COMSPEC", ""}, {"TERM", "dumb"}});
    EXPECT_EQ(result.exit_code, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "vornale: the folder " + folder.string() + " lies in " + (drive() / c.tree).string() +
                              ", a run's temporary folder, whose files that run extracts and removes: "
                              "start vornale in a folder outside it\n");
    EXPECT_EQ(snapshot(drive()), before);
    fs::remove_all(drive() / fs::path(c.inside).begin()->string());
  }
}

// The archives of the table below, relative to the drive: the start folder
// START and a folder OTHER beside it, outside the start folder.
const std::vector<std::string> kArchives = {
    "START/A.LZH",        "START/B.LZH",     "START/my photos 2024.lzh", "START/été.lzh",
    "START/SUB/IN.LZH",   "OTHER/OUT.LZH",   "OTHER/long name.lzh"};

fs::path zip_of(const fs::path& archive) {
  const std::string stem = archive.stem().string();
  const bool upper = archive.extension() == ".LZH";
  return archive.parent_path() / (stem + (upper ? ".ZIP" : ".zip"));
}

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// Argument lists as the shell hands them over, without VORNALE_DRIVES: what
// each converts, and a text the screen shows.
TEST_F(ConversionEndToEnd, WordsAsTheShellGivesThemConvertWhatTheyName) {
  const std::string other = (drive() / "OTHER").string();
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> converted;  // of kArchives
    std::string shown;
    bool kept = false;  // /N: the ZIP is made, the LZH stays
  };
  const Case cases[] = {
      // An unquoted *.LZH, and names given twice or through "./".
      {{"A.LZH", "B.LZH"}, {"START/A.LZH", "START/B.LZH"}, "  2/2  B.LZH"},
      {{"A.LZH", "A.LZH", "./A.LZH"}, {"START/A.LZH"}, "  1/1  A.LZH"},
      {{"my photos 2024.lzh"}, {"START/my photos 2024.lzh"}, "  1/1  MYPHOT~1.LZH"},
      {{"été.lzh"}, {"START/été.lzh"}, "  1/1  "},
      // Typed text in CP437: the screen shows the accents as typed.
      {{"A.LZH", "çà.lzh"}, {"START/A.LZH"}, "█ Fichier  çà.LZH  absent."},
      // A folder means its LZH archives; named twice, or through a link, once.
      {{"SUB"}, {"START/SUB/IN.LZH"}, "  1/1  SUB\\IN.LZH"},
      {{"SUB", "SUB/", "./SUB"}, {"START/SUB/IN.LZH"}, "  1/1  SUB\\IN.LZH"},
      {{other, "../LINK"}, {"OTHER/OUT.LZH", "OTHER/long name.lzh"}, "  2/2  D:\\"},
      // Outside the start folder, through a drive of the run's own.
      {{other + "/OUT.LZH"}, {"OTHER/OUT.LZH"}, "  1/1  D:\\OUT.LZH"},
      {{"../OTHER/long*"}, {"OTHER/long name.lzh"}, "  1/1  D:\\LONGNA~1.LZH"},
      {{"../OTHER/*.lzh", "B.LZH"}, {"OTHER/OUT.LZH", "OTHER/long name.lzh", "START/B.LZH"},
       "  3/3  B.LZH"},
      // Switches before, after, glued, in any case, apply to every spec.
      {{"/N", "A.LZH", "SUB/IN.LZH"}, {"START/A.LZH", "START/SUB/IN.LZH"}, "  2/2  SUB\\IN.LZH", true},
      {{"A.LZH", "B.LZH/n"}, {"START/A.LZH", "START/B.LZH"}, "  2/2  B.LZH  /N", true},
      {{"SUB", "IN.LZH", "/s"}, {"START/SUB/IN.LZH"}, "  1/1  C:\\SUB\\IN.LZH"},
      // A word that names nothing is named; a host path with DOS syntax is DOS.
      {{"A.LZH", other + "/NOPE.LZH"}, {"START/A.LZH"},
       "█ Fichier  " + dos::to_upper_ascii(other) + "/NOPE.LZH  absent."},
      {{other + "\\*.LZH"}, {}, "absent."},
      {{"nope.lzh", "nix.lzh"}, {}, "█ Fichier  NOPE.LZH NIX.LZH  absent."},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += "[" + arg + "] ";
    SCOPED_TRACE(trace);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    for (const std::string& archive : kArchives) {
      fs::create_directories((drive() / archive).parent_path());
      write_file(drive() / archive, Archives::get().one());
    }
    write_file(drive() / "START" / "SUB" / "NOTE.TXT", "note");
    fs::create_directory_symlink("OTHER", drive() / "LINK");

    RunResult result = run(c.args, drive() / "START", {}, {{"VORNALE_DRIVES", ""}});
    const std::string& out = result.process.out;
    EXPECT_EQ(result.process.exit_code, 0) << result.process.err << out;
    EXPECT_TRUE(contains(out, c.shown)) << out;
    EXPECT_EQ(count_of(out, "V O R N A L E"), 1) << out;
    EXPECT_EQ(count_of(out, "Merci d'utiliser"), 1) << out;
    EXPECT_EQ(count_of(out, "Fin de session"), c.converted.empty() ? 0 : 1) << out;
    for (const std::string& archive : kArchives) {
      const bool converted =
          std::find(c.converted.begin(), c.converted.end(), archive) != c.converted.end();
      EXPECT_EQ(fs::exists(zip_of(drive() / archive)), converted) << archive;
      EXPECT_EQ(fs::exists(drive() / archive), !converted || c.kept) << archive;
    }
    EXPECT_EQ(read_file(drive() / "START" / "SUB" / "NOTE.TXT"), "note");
    expect_no_work_files(drive() / "START");
  }
}

// Three specs in one run: each listed on its own (a host file named exactly
// needs no listing), in the order given, and one DOS-form spec alone gives
// the command lines it always gave.
TEST_F(ConversionEndToEnd, SeveralSpecsAreListedInTurnAndOneDosSpecIssuesTheSameLines) {
  const fs::path comspec = recording_interpreter();
  for (const char* name : {"C.LZH", "A.LZH", "B.LZH"}) write_file(drive() / name, Archives::get().one());
  RunResult several = run({"c.lzh", "A.LZH", "*.LZH"}, drive(), comspec);
  EXPECT_EQ(several.process.exit_code, 0) << several.process.err;
  std::vector<std::string> listings, archives;
  for (const std::string& line : several.commands) {
    if (line.rfind("DIR ", 0) == 0 && contains(line, "VORNALE.XQ1")) listings.push_back(line);
  }
  // The second round lists them again and finds nothing left.
  EXPECT_EQ(listings, (std::vector<std::string>{"DIR C.LZH >VORNALE.XQ1", "DIR *.LZH >VORNALE.XQ1",
                                                "DIR C.LZH >VORNALE.XQ1", "DIR *.LZH >VORNALE.XQ1"}));
  for (const std::string& script : several.scripts) {
    const std::size_t at = script.find("LHA x ");
    archives.push_back(script.substr(at + 6, script.find(' ', at + 6) - at - 6));
  }
  EXPECT_EQ(archives, (std::vector<std::string>{"C.LZH", "A.LZH", "B.LZH"}));

  // The one spec, typed in lower case or in capitals: the same lines.
  std::vector<std::vector<std::string>> runs;
  for (const char* spec : {"b.lzh", "B.LZH"}) {
    fs::remove(scratch() / "commands.log");
    fs::remove_all(scratch() / "scripts");
    fs::create_directories(scratch() / "scripts");
    fs::remove(drive() / "B.ZIP");
    write_file(drive() / "B.LZH", Archives::get().one());
    RunResult one = run({spec, "/n"}, drive(), comspec);
    EXPECT_EQ(one.process.exit_code, 0) << one.process.err;
    EXPECT_EQ(one.commands.at(1), "DIR B.LZH >VORNALE.XQ1");
    runs.push_back(one.commands);
  }
  EXPECT_EQ(runs[0], runs[1]);
}

TEST_F(ConversionEndToEnd, AFolderOutsideTheStartFolderIsLockedForTheRun) {
  fs::create_directories(drive() / "START");
  fs::create_directories(drive() / "OTHER");
  write_file(drive() / "OTHER" / "OUT.LZH", Archives::get().one());
  const int held = ::open((drive() / "OTHER").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
  RunResult refused = run({"../OTHER"}, drive() / "START", {}, {{"VORNALE_DRIVES", ""}});
  ::close(held);
  EXPECT_EQ(refused.process.exit_code, 4) << refused.process.out;
  EXPECT_TRUE(fs::exists(drive() / "OTHER" / "OUT.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "OTHER" / "OUT.ZIP"));
}

TEST_F(ConversionEndToEnd, MoreFoldersThanDriveLettersStopBeforeTheScreen) {
  fs::create_directories(drive() / "START");
  std::vector<std::string> args;
  for (int i = 0; i < 24; ++i) {
    const fs::path folder = drive() / ("F" + std::to_string(i));
    fs::create_directories(folder);
    args.push_back(folder.string());
  }
  RunResult refused = run(args, drive() / "START", {}, {{"VORNALE_DRIVES", ""}});
  EXPECT_EQ(refused.process.exit_code, 2);
  EXPECT_EQ(refused.process.out, "");
  EXPECT_EQ(refused.process.err, "vornale: the folder " + (drive() / "F23").string() +
                                     " needs a drive of its own, and every letter from D: to Z: is taken; start vornale in a "
                                     "folder that holds these folders (their parent folder), or name fewer folders in one run\n");
  EXPECT_EQ(snapshot(drive() / "START").size(), 0u);
}

}  // namespace
}  // namespace conversion_e2e
