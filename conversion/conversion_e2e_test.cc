// Whole conversions: build/bin/vornale in a sandbox drive C, with the
// bundled COMMAND.COM, LHA.EXE and PKZIP.EXE, on archives made by jlha and
// on the corpus of archives from older LHA programs. The ZIP archives are
// checked with Info-ZIP's unzip against the files that went in.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::ProcessResult;
using test_support::read_file;
using test_support::TempDir;
using test_support::write_file;

fs::path find_command(const std::string& name) {
  std::stringstream dirs(std::getenv("PATH") ? std::getenv("PATH") : "");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

std::string pseudo_random_bytes(std::size_t size, unsigned seed) {
  std::string bytes(size, '\0');
  for (char& byte : bytes) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<char>((seed >> 16) % 7 == 0 ? 'A' + (seed >> 8) % 26 : (seed >> 16) & 0xFF);
  }
  return bytes;
}

// The files an archive is made of: relative path -> content.
using Tree = std::map<std::string, std::string>;

const Tree kOneTree = {
    {"A.TXT", "hello\r\n"},
    {"B.BIN", pseudo_random_bytes(20000, 7)},
};
const Tree kNestedTree = {
    {"TOP.TXT", "top\r\n"},
    {"DOCS/X.DOC", pseudo_random_bytes(3000, 11)},
    {"DOCS/IMG/L.PCX", pseudo_random_bytes(5000, 13)},
    {"OLD.BAK/O.TXT", "old\r\n"},
};
// Host names that DOS sees only through aliases.
const Tree kLongNamesTree = {
    {"Mixed.Case", "mixed\r\n"},
    {"long folder name/file one.txt", "one\r\n"},
    {"long folder name/sub dir.x.y/b.txt", pseudo_random_bytes(2000, 17)},
};

// Archives made once for the whole suite, kept in a folder of their own.
class Archives {
 public:
  static Archives& get() {
    static Archives archives;
    return archives;
  }
  bool ready() const { return ready_; }
  std::string one() const { return read_file(dir_.path() / "ONE.LZH"); }
  std::string nested() const { return read_file(dir_.path() / "NEST.LZH"); }
  std::string long_names() const { return read_file(dir_.path() / "LONG.LZH"); }
  // ONE.LZH with bytes of its compressed data changed: its CRC fails.
  std::string corrupt() const {
    std::string bytes = one();
    for (std::size_t i = bytes.size() - 300; i < bytes.size() - 280; ++i) bytes[i] ^= 0x5A;
    return bytes;
  }

 private:
  Archives() {
    fs::path jlha = find_command("jlha");
    if (jlha.empty()) return;
    ready_ = make(jlha, "ONE.LZH", kOneTree) && make(jlha, "NEST.LZH", kNestedTree) &&
             make(jlha, "LONG.LZH", kLongNamesTree);
  }
  bool make(const fs::path& jlha, const std::string& name, const Tree& tree) {
    fs::path source = dir_.path() / (name + ".files");
    std::vector<std::string> args = {"a", (dir_.path() / name).string()};
    for (const auto& [path, content] : tree) {
      fs::create_directories((source / path).parent_path());
      write_file(source / path, content);
      args.push_back(path);
    }
    return test_support::run_process(jlha, args, source).exit_code == 0 &&
           fs::exists(dir_.path() / name);
  }
  TempDir dir_;
  bool ready_ = false;
};

// One run of vornale in a sandbox drive C, with its transcript and screen.
struct RunResult {
  ProcessResult process;
  std::optional<test_support::ScreenDump> screen;
  std::vector<std::string> commands;  // with the recording interpreter
  std::vector<std::string> scripts;   // each VRNBATCH.BAT as it was run
};

class ConversionEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* program : {"vornale", "COMMAND.COM", "LHA.EXE", "PKZIP.EXE"}) {
      if (!fs::exists(test_support::bin_dir() / program)) GTEST_SKIP() << program << " not built";
    }
    if (find_command("unzip").empty()) GTEST_SKIP() << "unzip missing";
  }

  const fs::path& drive() const { return drive_.path(); }

  // A stand-in COMSPEC that notes each line and, for the script, a copy of
  // it, then hands the line to the bundled interpreter. A line listed in
  // `swallow` is noted but not run, as if it had no effect.
  fs::path recording_interpreter(const std::set<std::string>& swallow = {}) {
    fs::path script = scratch_.path() / "record.sh";
    std::string text = "#!/bin/sh\nprintf '%s\\n' \"$2\" >> '" +
                       (scratch_.path() / "commands.log").string() + "'\n";
    text += "if [ \"$2\" = VRNBATCH ]; then n=$(ls '" + (scratch_.path() / "scripts").string() +
            "' | wc -l); cp VRNBATCH.BAT '" + (scratch_.path() / "scripts").string() +
            "'/$n.bat; fi\n";
    for (const std::string& line : swallow) text += "[ \"$2\" = '" + line + "' ] && exit 0\n";
    text += "exec '" + (test_support::bin_dir() / "COMMAND.COM").string() + "' \"$@\"\n";
    write_file(script, text);
    fs::create_directories(scratch_.path() / "scripts");
    fs::permissions(script, fs::perms::owner_all);
    return script;
  }

  RunResult run(const std::vector<std::string>& args, const fs::path& cwd, const fs::path& comspec = {}) {
    RunResult result;
    const fs::path screen = scratch_.path() / "screen.txt";
    result.process = test_support::run_process(
        test_support::bin_dir() / "vornale", args, cwd,
        {{"VORNALE_DRIVES", "C=" + drive().string()},
         {"VORNALE_SCREEN", screen.string()},
         {"COMSPEC", comspec.string()},
         {"TERM", "dumb"}});
    result.screen = test_support::read_screen_dump(screen);
    if (fs::exists(scratch_.path() / "commands.log")) {
      std::stringstream log(read_file(scratch_.path() / "commands.log"));
      for (std::string line; std::getline(log, line);) result.commands.push_back(line);
      for (std::size_t n = 0; fs::exists(scratch_.path() / "scripts" / (std::to_string(n) + ".bat")); ++n) {
        result.scripts.push_back(read_file(scratch_.path() / "scripts" / (std::to_string(n) + ".bat")));
      }
    }
    return result;
  }

  // The ZIP holds exactly `tree` (directory entries aside), byte for byte.
  // Names compare without regard to case, as DOS names do: a DOS packer
  // stores them in capitals.
  void expect_zip_holds(const fs::path& zip, const Tree& tree) {
    SCOPED_TRACE(zip.string());
    ASSERT_TRUE(fs::exists(zip));
    const fs::path unzip = find_command("unzip");
    ProcessResult listing = test_support::run_process(unzip, {"-Z1", zip.string()}, scratch_.path());
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    std::map<std::string, std::string> stored;  // upper-case name -> name in the ZIP
    std::stringstream lines(listing.out);
    for (std::string name; std::getline(lines, name);) {
      if (!name.empty() && name.back() != '/') stored[upper(name)] = name;
    }
    std::set<std::string> names, expected;
    for (const auto& entry : stored) names.insert(entry.first);
    for (const auto& entry : tree) expected.insert(upper(entry.first));
    ASSERT_EQ(names, expected);
    for (const auto& [path, content] : tree) {
      ProcessResult file =
          test_support::run_process(unzip, {"-p", zip.string(), stored[upper(path)]}, scratch_.path());
      EXPECT_EQ(file.out, content) << path;
    }
  }

  static std::string upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), ::toupper);
    return text;
  }

  // No work file of the program is left in `dir`.
  void expect_no_work_files(const fs::path& dir) {
    for (const auto& entry : fs::directory_iterator(dir)) {
      const std::string name = upper(entry.path().filename().string());
      EXPECT_TRUE(name.rfind("VORNALE.", 0) != 0 && name != "VRNBATCH.BAT" && name != "~VRN")
          << "left over: " << entry.path();
    }
  }

  TempDir drive_;
  TempDir scratch_;
};

bool contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

TEST_F(ConversionEndToEnd, ConvertsOneArchiveAndRemovesItAndEveryWorkFile) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "ONE.LZH", Archives::get().one());

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out << result.process.err;
  // At the drive's root the record reads C:\, so two backslashes meet.
  EXPECT_NE(std::find(result.commands.begin(), result.commands.end(), "DIR >C:\\\\VORNALE.K2"),
            result.commands.end());
  EXPECT_NE(std::find(result.commands.begin(), result.commands.end(), "CD C:\\"),
            result.commands.end());
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_FALSE(fs::exists(drive() / "ONE.LZH"));
  expect_no_work_files(drive());
  const std::string& out = result.process.out;
  EXPECT_TRUE(contains(out, "D\u00e9but de la session"));
  EXPECT_TRUE(contains(out, "   1/1  ONE.LZH\n"));
  EXPECT_TRUE(contains(out, "\u25a0 LHA.EXE:"));
  EXPECT_TRUE(contains(out, "\u25a0 PKZIP.EXE:"));
  EXPECT_TRUE(contains(out, "\u25a0 Effacement du .LZH..."));
  EXPECT_TRUE(contains(out, "\u25a0 Effacement du r\u00e9pertoire temporaire... '\n") ||
              contains(out, "\u25a0 Effacement du r\u00e9pertoire temporaire... '\r"))
      << out;
}

TEST_F(ConversionEndToEnd, IssuesTheExactCommandsAndScriptForANestedArchive) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  fs::create_directory(drive() / "WORK");
  write_file(drive() / "WORK" / "NEST.LZH", Archives::get().nested());

  RunResult result = run({"NEST.LZH"}, drive() / "WORK", recording_interpreter());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "WORK" / "NEST.ZIP", kNestedTree);
  EXPECT_FALSE(fs::exists(drive() / "WORK" / "NEST.LZH"));
  expect_no_work_files(drive() / "WORK");
  const std::vector<std::string> expected = {
      "ECHO \x1b[0m",
      "DIR NEST.LZH >VORNALE.XQ1",
      "MD ~VRN >NUL",
      "VRNBATCH",
      "CD >VORNALE.K1",
      "CD ~VRN",
      "DIR >C:\\WORK\\VORNALE.K2",
      "CD DOCS.",
      "DIR >C:\\WORK\\VORNALE.K3",
      "CD IMG.",
      "DIR >C:\\WORK\\VORNALE.K4",
      "CD ..",
      "RD IMG.",
      "CD ..",
      "RD DOCS.",
      "CD OLD.BAK",
      "DIR >C:\\WORK\\VORNALE.K3",
      "CD ..",
      "RD OLD.BAK",
      "CD ..",
      "RD ~VRN",
      "CD C:\\WORK",
      "IF EXIST VORNALE.K?? DEL VORNALE.K??",
      "IF EXIST VORNALE.XQ? DEL VORNALE.XQ?",
  };
  EXPECT_EQ(result.commands, expected);
  ASSERT_EQ(result.scripts.size(), 1u);
  EXPECT_TRUE(contains(result.scripts[0], "\r\nLHA x NEST.LZH ~VRN\\ *.*\r\n"));
  EXPECT_TRUE(contains(result.scripts[0], "\r\nPKZIP -r -p NEST ~VRN\\*.*\r\n"));
  EXPECT_TRUE(contains(result.scripts[0],
                       "\r\nIF ERRORLEVEL 0 IF EXIST NEST.ZIP DEL NEST.LZH\r\n:FIN\r\n"));
  EXPECT_TRUE(contains(result.process.out,
                       "\u25a0 Effacement du r\u00e9pertoire temporaire... ''''\n"));
}

TEST_F(ConversionEndToEnd, KeepsTheArchivesWithSlashN) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "NEST.LZH", Archives::get().nested());

  RunResult result = run({"*.LZH", "/N"}, drive());

  EXPECT_EQ(result.process.exit_code, 0);
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "NEST.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
  EXPECT_EQ(read_file(drive() / "NEST.LZH"), Archives::get().nested());
  EXPECT_FALSE(contains(result.process.out, "Effacement du .LZH"));
  EXPECT_TRUE(contains(result.process.out, "/2  NEST.LZH  /N") ||
              contains(result.process.out, "/2  ONE.LZH  /N"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ConvertsTheArchivesOfEverySubfolderWithSlashS) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  fs::create_directories(drive() / "ARC" / "DEEP" / "ER");
  write_file(drive() / "ARC" / "ONE.LZH", Archives::get().one());
  write_file(drive() / "ARC" / "DEEP" / "ER" / "NEST.LZH", Archives::get().nested());
  write_file(drive() / "ARC" / "DEEP" / "NOTES.TXT", "notes");

  RunResult result = run({"\\ARC\\*.LZH", "/S"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ARC" / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "ARC" / "DEEP" / "ER" / "NEST.ZIP", kNestedTree);
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "ONE.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "DEEP" / "ER" / "NEST.LZH"));
  EXPECT_TRUE(fs::exists(drive() / "ARC" / "DEEP" / "NOTES.TXT"));
  EXPECT_TRUE(contains(result.process.out, "C:\\ARC\\DEEP\\ER\\NEST.LZH"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ARecursiveListingOfEveryNameSkipsFoldersAndSparesOtherFiles) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  fs::create_directories(drive() / "ARC" / "SUB");
  write_file(drive() / "ARC" / "ONE.LZH", Archives::get().one());
  write_file(drive() / "ARC" / "SUB" / "NEST.LZH", Archives::get().nested());
  write_file(drive() / "ARC" / "NOTES.TXT", "not an archive");

  RunResult result = run({"\\ARC\\*.*", "/S"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  EXPECT_TRUE(contains(result.process.out, "\u25a0 Ligne ignor\u00e9e: C:\\ARC\\SUB\n"))
      << result.process.out;
  expect_zip_holds(drive() / "ARC" / "ONE.ZIP", kOneTree);
  expect_zip_holds(drive() / "ARC" / "SUB" / "NEST.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "ARC" / "NOTES.TXT"), "not an archive");
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "NOTES.ZIP"));
  EXPECT_FALSE(fs::exists(drive() / "ARC" / "SUB.ZIP"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ArchivesWhoseToolsFailStayWhileTheGoodOnesAreConverted) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "A1.LZH", Archives::get().one());
  write_file(drive() / "B2.LZH", Archives::get().corrupt());
  write_file(drive() / "C3.LZH", Archives::get().nested());
  // The packer cannot replace a read-only ZIP.
  write_file(drive() / "D4.LZH", Archives::get().one());
  write_file(drive() / "D4.ZIP", "old");
  fs::permissions(drive() / "D4.ZIP", fs::perms::owner_read);

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0);
  EXPECT_EQ(read_file(drive() / "D4.LZH"), Archives::get().one());
  EXPECT_EQ(read_file(drive() / "D4.ZIP"), "old");
  expect_zip_holds(drive() / "A1.ZIP", kOneTree);
  expect_zip_holds(drive() / "C3.ZIP", kNestedTree);
  EXPECT_EQ(read_file(drive() / "B2.LZH"), Archives::get().corrupt());
  EXPECT_FALSE(fs::exists(drive() / "B2.ZIP"));
  EXPECT_FALSE(fs::exists(drive() / "A1.LZH"));
  EXPECT_FALSE(fs::exists(drive() / "C3.LZH"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, AStaleTemporaryDirectoryIsEmptiedBeforeExtracting) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "ONE.LZH", Archives::get().one());
  fs::create_directories(drive() / "~VRN" / "OLD");
  write_file(drive() / "~VRN" / "STALE.TXT", "stale");
  write_file(drive() / "~VRN" / "OLD" / "STALE.TXT", "stale");

  RunResult result = run({"ONE.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ATemporaryNameTakenByAFileEndsTheRunBeforeExtracting) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "~VRN", "mine");

  RunResult result = run({"ONE.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 1);
  EXPECT_TRUE(contains(result.process.out, "Path not found in module VORNALE  at address "));
  EXPECT_FALSE(contains(result.process.out, "LHA.EXE:"));
  EXPECT_EQ(read_file(drive() / "~VRN"), "mine");
  EXPECT_EQ(read_file(drive() / "ONE.LZH"), Archives::get().one());
  EXPECT_FALSE(fs::exists(drive() / "ONE.ZIP"));
}

TEST_F(ConversionEndToEnd, AFailedChangeIntoTheTemporaryDirectoryDeletesNothingOutsideIt) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "ONE.LZH", Archives::get().one());
  write_file(drive() / "KEEP.TXT", "keep");

  RunResult result = run({"*.LZH"}, drive(), recording_interpreter({"CD ~VRN"}));

  EXPECT_EQ(result.process.exit_code, 1);
  EXPECT_TRUE(contains(result.process.out, "Path not found in module VORNALE  at address "))
      << result.process.out;
  EXPECT_EQ(result.commands.back(), "CD ~VRN");
  EXPECT_EQ(read_file(drive() / "KEEP.TXT"), "keep");
  expect_zip_holds(drive() / "ONE.ZIP", kOneTree);
  EXPECT_TRUE(fs::exists(drive() / "VORNALE.XQ0"));
  EXPECT_TRUE(fs::exists(drive() / "~VRN" / "A.TXT"));
  EXPECT_TRUE(fs::exists(drive() / "~VRN" / "B.BIN"));
}

TEST_F(ConversionEndToEnd, ALongHostNameGetsAZipOfTheSameLongName) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  write_file(drive() / "long name.lzh", Archives::get().long_names());

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  expect_zip_holds(drive() / "long name.zip", kLongNamesTree);
  EXPECT_FALSE(fs::exists(drive() / "long name.lzh"));
  // The walk entered both aliased folders.
  EXPECT_TRUE(contains(result.process.out,
                       "\u25a0 Effacement du r\u00e9pertoire temporaire... '''\n"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, ASpecThatMatchesNothingShowsTheNoticeAndConvertsNothing) {
  write_file(drive() / "OTHER.TXT", "x");

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0);
  ASSERT_TRUE(result.screen);
  EXPECT_EQ(result.screen->text(3, 18, 25), "\u2588 Fichier  *.LZH  absent.");
  EXPECT_FALSE(contains(result.process.out, "Fin de session"));
  expect_no_work_files(drive());
}

TEST_F(ConversionEndToEnd, FileSpecsOfEveryShape) {
  if (!Archives::get().ready()) GTEST_SKIP() << "jlha cannot make archives";
  struct Case {
    std::vector<std::string> args;
    bool converted;
    const char* shown;  // a text of the transcript
  };
  const Case cases[] = {
      // A drive without a backslash: the name is looked for in C's current directory.
      {{"C:ONE.LZH"}, true, "ONE.LZH\n"},
      {{"c:\\one.lzh"}, true, "  1/1  C:\\ONE.LZH"},
      {{"O?E.*"}, true, "  1/1  ONE.LZH"},
      // The bare and wide forms hold no listing line of a file.
      {{"*.LZH", "/B"}, false, " Fichier  *.LZH /B  absent."},
      {{"*.LZH", "/W"}, false, " Fichier  *.LZH /W  absent."},
      // 108 characters make a listing command longer than 124.
      {{std::string(108, 'X')}, false, "Illegal function call in module VORNALE  at address "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    for (const auto& entry : fs::directory_iterator(drive())) fs::remove_all(entry.path());
    write_file(drive() / "ONE.LZH", Archives::get().one());

    RunResult result = run(c.args, drive());

    EXPECT_TRUE(contains(result.process.out, c.shown)) << result.process.out;
    EXPECT_EQ(fs::exists(drive() / "ONE.ZIP"), c.converted);
    EXPECT_EQ(fs::exists(drive() / "ONE.LZH"), !c.converted);
    expect_no_work_files(drive());
  }
}

// Every file under `dir` with its content, links as "-> target".
Tree snapshot(const fs::path& dir) {
  Tree tree;
  for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator(); ++it) {
    const std::string name = it->path().lexically_relative(dir).string();
    if (it->is_symlink()) {
      tree[name] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_regular_file()) {
      tree[name] = read_file(it->path());
    } else {
      tree[name + "/"] = "";
    }
  }
  return tree;
}

// Hostile and broken archives: absolute paths, "..", links out of the tree,
// a truncated archive. Whatever the tools make of them, the run ends in
// order and nothing outside the archives' folder changes.
TEST_F(ConversionEndToEnd, HostileArchivesChangeNothingOutsideTheirFolder) {
  const fs::path regression = test_support::corpus_dir() / "regression";
  if (!fs::exists(regression)) GTEST_SKIP() << "no corpus";
  fs::create_directories(drive() / "ETC");
  write_file(drive() / "ETC" / "PASSWD", "root");
  write_file(drive() / "KEEP.TXT", "keep");
  fs::create_directories(drive() / "A" / "B" / "WORK");
  const fs::path work = drive() / "A" / "B" / "WORK";
  const std::vector<std::string> archives = {"abspath", "dotdot", "symlink1", "symlink2",
                                             "symlink3", "truncated", "dir", "badterm"};
  for (const std::string& name : archives) {
    fs::copy_file(regression / (name + ".lzh"), work / (name + ".lzh"));
    fs::permissions(work / (name + ".lzh"), fs::perms::owner_write, fs::perm_options::add);
  }
  const bool absolute_existed = fs::exists("/tmp/absolute_path.txt");
  Tree outside = snapshot(drive());
  for (auto it = outside.begin(); it != outside.end();) {
    it = it->first.rfind("A/B/WORK", 0) == 0 ? outside.erase(it) : std::next(it);
  }

  RunResult result = run({"*.LZH"}, work);

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  Tree after = snapshot(drive());
  for (auto it = after.begin(); it != after.end();) {
    it = it->first.rfind("A/B/WORK", 0) == 0 ? after.erase(it) : std::next(it);
  }
  EXPECT_EQ(after, outside);
  if (!absolute_existed) {
    EXPECT_FALSE(fs::exists("/tmp/absolute_path.txt"));
  }
  // The truncated archive cannot be read whole, so it stays.
  EXPECT_TRUE(fs::exists(work / "truncated.lzh"));
  for (const auto& entry : fs::directory_iterator(work)) {
    EXPECT_FALSE(entry.is_symlink()) << entry.path();
  }
  expect_no_work_files(work);
}

// Archives of older LHA programs, whose files are read back with bsdtar.
TEST_F(ConversionEndToEnd, ConvertsArchivesOfOlderLhaPrograms) {
  const fs::path corpus = test_support::corpus_dir();
  fs::path bsdtar = find_command("bsdtar");
  if (!fs::exists(corpus) || bsdtar.empty()) GTEST_SKIP() << "no corpus or bsdtar";
  const std::vector<std::pair<std::string, std::string>> archives = {
      {"explzh_723/h0_lh5.lzh", "H0LH5"},
      {"explzh_723/h2_subdir.lzh", "H2SUB"},
      {"lh2_222/subdir.lzh", "LH2SUB"},
      {"lha213/lh5.lzh", "LHA213"},
      {"lh2_222/readonly.lzh", "RDONLY"},
  };
  std::map<std::string, Tree> trees;
  for (const auto& [source, name] : archives) {
    if (!fs::exists(corpus / source)) GTEST_SKIP() << source << " missing";
    // The corpus is read-only; a user's archives are not.
    fs::copy_file(corpus / source, drive() / (name + ".LZH"));
    fs::permissions(drive() / (name + ".LZH"), fs::perms::owner_write, fs::perm_options::add);
    fs::path extracted = scratch_.path() / ("x-" + name);
    fs::create_directories(extracted);
    ASSERT_EQ(test_support::run_process(bsdtar, {"-xf", (corpus / source).string()}, extracted).exit_code, 0);
    for (const auto& entry : fs::recursive_directory_iterator(extracted)) {
      if (entry.is_regular_file()) {
        trees[name][entry.path().lexically_relative(extracted).string()] = read_file(entry.path());
      }
    }
  }

  RunResult result = run({"*.LZH"}, drive());

  EXPECT_EQ(result.process.exit_code, 0) << result.process.out;
  for (const auto& [source, name] : archives) {
    expect_zip_holds(drive() / (name + ".ZIP"), trees[name]);
    EXPECT_FALSE(fs::exists(drive() / (name + ".LZH")));
  }
  expect_no_work_files(drive());
}

}  // namespace
