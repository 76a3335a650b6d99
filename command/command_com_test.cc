// COMMAND.COM as the program runs it: /C and its line, the exit code, the
// streams, and the working-directory report through VORNALE_CWD_FD.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/support/test_support.h"

namespace {

namespace fs = std::filesystem;
using test_support::run_process;

// Runs the built COMMAND.COM as a separate process inside WORK, with a temporary folder as drive
// C. Tests adjust env_ before calling run(), which passes it on as it stands.
class CommandCom : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(temp_.path() / "WORK" / "~VRN");
    fs::create_directories(temp_.path() / "BIN");
    // The report descriptor is blank by default; the test of the directory report puts the write
    // end of a pipe there.
    env_ = {{"VORNALE_DRIVES", "C=" + temp_.path().string()},
            {"PATH", (temp_.path() / "BIN").string()},
            {"VORNALE_CWD_FD", ""}};
  }

  test_support::ProcessResult run(std::vector<std::string> args, std::string_view input = {}) {
    return run_process(program_, args, temp_.path() / "WORK", env_, input);
  }

  fs::path program_ = test_support::bin_dir() / "COMMAND.COM";
  test_support::TempDir temp_;
  std::map<std::string, std::string> env_;
};

TEST_F(CommandCom, RunsTheLineAfterSlashC) {
  struct Case {
    std::vector<std::string> args;
    std::string out;
    std::string err;
  } cases[] = {
      {{"/C", "ECHO", "hello", "world"}, "hello world\r\n", ""},
      {{"/c", "ECHO hello"}, "hello\r\n", ""},
      {{"/CECHO", "x"}, "x\r\n", ""},  // "/Cline" glued
      {{"/E:1024", "/C", "ECHO", "x"}, "x\r\n", ""},
      {{"/C", "CD"}, "C:\\WORK\r\n", ""},
      {{"/C", "NOSUCH"}, "", "Bad command or file name\r\n"},
      {{"/C", "DIR", "*.ZIP"}, "", "File not found\r\n"},
  };
  for (const auto& c : cases) {
    auto result = run(c.args);
    // Even an unknown command or a search without matches leaves exit code 0, so only the error
    // text shows the failure.
    EXPECT_EQ(result.exit_code, 0) << c.args.back();
    EXPECT_EQ(result.err, c.err) << c.args.back();
    // DIR's standard output is not compared, so the empty text in its row says nothing about what
    // it prints.
    if (c.args.back() != "*.ZIP") EXPECT_EQ(result.out, c.out) << c.args.back();
  }
}

// PATH as the interpreter finds it in its environment: DOS entries on any
// mapped drive, and host entries, searched in order.
TEST_F(CommandCom, PathInTheEnvironmentMayNameDosFolders) {
  fs::create_directories(temp_.path() / "TOOLS");
  // A shell script can stand in for an .EXE because the system starts it through its first line,
  // once the mode allows running it. The exit code tells which file was found.
  test_support::write_file(temp_.path() / "TOOLS" / "SEVEN.EXE", "#!/bin/sh\nexit 7\n");
  ::chmod((temp_.path() / "TOOLS" / "SEVEN.EXE").c_str(), 0755);
  test_support::write_file(temp_.path() / "BIN" / "EIGHT.EXE", "#!/bin/sh\nexit 8\n");
  ::chmod((temp_.path() / "BIN" / "EIGHT.EXE").c_str(), 0755);
  env_["VORNALE_DRIVES"] = "C=" + temp_.path().string() + ";D=" + (temp_.path() / "TOOLS").string();
  // An unmapped drive and a missing folder come first and must be passed over. SEVEN is then found
  // through D:, and EIGHT only in the host folder after the colon, so both separators are covered.
  env_["PATH"] = "Q:\\BIN;C:\\MISSING;D:\\:" + (temp_.path() / "BIN").string();
  EXPECT_EQ(run({"/C", "SEVEN"}).exit_code, 7);
  EXPECT_EQ(run({"/C", "EIGHT"}).exit_code, 8);
  // PATH prints the text as it was given, with its DOS and host entries untranslated.
  EXPECT_EQ(run({"/C", "PATH"}).out, "PATH=" + env_["PATH"] + "\r\n");
}

TEST_F(CommandCom, ExitCodeIsTheLastProgramsLevel) {
  fs::path tool = temp_.path() / "BIN" / "SEVEN.EXE";
  test_support::write_file(tool, "#!/bin/sh\nexit 7\n");
  ::chmod(tool.c_str(), 0755);
  EXPECT_EQ(run({"/C", "SEVEN"}).exit_code, 7);
  // NOPE does not exist, so SEVEN is not started and the level stays 0 instead of 7.
  EXPECT_EQ(run({"/C", "IF", "EXIST", "NOPE", "SEVEN"}).exit_code, 0);
}

TEST_F(CommandCom, ReportsItsFinalDirectoryAndHidesTheDescriptor) {
  // The tool fails when the report descriptor or its variable reach it.
  fs::path tool = temp_.path() / "BIN" / "PEEK.EXE";
  // The script exits with 2 if it sees the variable and 1 if the descriptor is open in it.
  // REPORT_FD carries the same number under another name, so the script knows which descriptor to
  // look for.
  test_support::write_file(tool,
                           "#!/bin/sh\n[ -z \"$VORNALE_CWD_FD\" ] || exit 2\n"
                           "[ -e /proc/$$/fd/$REPORT_FD ] && exit 1\nexit 0\n");
  ::chmod(tool.c_str(), 0755);
  fs::path batch = temp_.path() / "WORK" / "GO.BAT";
  test_support::write_file(batch, "@ECHO OFF\r\nCD ~VRN\r\nPEEK\r\n");

  // A failed CD still reports the folder it stayed in. GO changes folder inside a batch and then
  // runs PEEK, whose exit code becomes that of the whole run.
  struct Case {
    std::string line;
    fs::path directory;
  } cases[] = {
      {"CD ~VRN", temp_.path() / "WORK" / "~VRN"},
      {"CD \\", temp_.path()},
      {"CD NOPE", temp_.path() / "WORK"},
      {"GO", temp_.path() / "WORK" / "~VRN"},
  };
  for (const auto& c : cases) {
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    env_["VORNALE_CWD_FD"] = std::to_string(report[1]);
    env_["REPORT_FD"] = std::to_string(report[1]);
    auto result = run({"/C", c.line});
    ::close(report[1]);
    // The child has ended and the write end here is closed, so read() returns 0 after the path;
    // with a write end still open it would wait forever.
    std::string reported;
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(report[0], buffer, sizeof buffer)) > 0) reported.append(buffer, got);
    ::close(report[0]);
    // The expected path is made canonical, since the temporary folder may itself be reached
    // through a link.
    EXPECT_EQ(reported, fs::canonical(c.directory).string()) << c.line;
    EXPECT_EQ(result.exit_code, 0) << c.line << result.err;
  }
}

TEST_F(CommandCom, ReadsLinesWithoutSlashC) {
  auto result = run({}, "ECHO hi\nCD ~VRN\nEXIT\nECHO never\n");
  // Input from a pipe is not echoed, so "hi" follows the prompt directly. CD prints nothing, but
  // the next prompt shows the new folder, and EXIT stops before the last line.
  EXPECT_EQ(result.out, "\r\nC:\\WORK>hi\r\n\r\nC:\\WORK>\r\nC:\\WORK\\~VRN>");
  EXPECT_EQ(result.exit_code, 0);
}

TEST_F(CommandCom, ABadDriveMapIsReported) {
  env_["VORNALE_DRIVES"] = "C=relative/path";
  auto result = run({"/C", "ECHO hi"});
  // The drive map is checked before the line runs: ECHO prints nothing and the exit code is 2.
  EXPECT_EQ(result.exit_code, 2);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err, "");
}

}  // namespace
